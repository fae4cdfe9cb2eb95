// A world for the benchmarks: started from a fixed seed and, when asked, filled to a
// given population by the program's own creation of fresh beings; and the count of
// heap requests that the benchmarks report.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>

#include "being/being.h"
#include "control/control.h"
#include "sim/sim.h"
#include "util/io.h"

namespace bench {

constexpr uint32_t BENCH_SEED = 305419896;

// Counts the requests of world w (its hook) from now on.
void watch(world* w);

// Starts w with its requests counted and adds fresh beings (as start-up does) until
// `beings` live, at most the 150 the default work allocation allows unless `capacity`
// asks for more slots.
inline void fill(world* w, uint32_t beings, uint32_t capacity = 0) {
  watch(w);
  control_capacity_request(w, capacity);
  control_init(w, control_start::first, BENCH_SEED);
  sim_record& sim = w->sim;
  uint16_t draw[2] = {0x1234, 0x5678};
  while (sim.number_beings < beings && sim.number_beings + 1 < sim.max_beings) {
    const int32_t d = io_random(draw);
    being_init(&sim, 0, d ? -d : -65536);
  }
}

// Heap requests so far (operator new and io_new) and the bytes they asked for.
uint64_t requests();
uint64_t requested_bytes();

// Reports the heap requests made since `before` per iteration as counter `name`; call
// it straight after the timed loop, ahead of the other counters, whose own map entries
// the library allocates (the count is taken before this counter's entry is made).
inline void per_iteration(benchmark::State& state, const char* name, uint64_t before) {
  state.counters[name] =
      benchmark::Counter(static_cast<double>(requests() - before), benchmark::Counter::kAvgIterations);
}

}  // namespace bench
