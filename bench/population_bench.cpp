// The cost of a cycle as the population grows: 37, 150, 500, 1,500 and 5,000 beings,
// each in a world of the default capacity or of one slot more than its beings. A whole
// cycle on 1, 4 and 8 threads, the desktop app's tick (a cycle and a frame), the
// behaviour pass alone (in slot order and spread over 1, 2 and 8 threads), and the brain
// pass alone with its memory traffic beside the copy bandwidth of its threads, each
// reported as time per being-cycle.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench_copy.h"
#include "bench_world.h"
#include "brain/brain.h"
#include "control/control.h"
#include "draw/draw.h"

namespace {

// The default world holds 150 beings; a larger population gets one slot more than it.
void population_world(world* w, uint32_t beings, uint32_t threads) {
  brain_threads(w, threads);
  bench::fill(w, beings, beings < 151 ? 0 : beings + 1);
  w->sim.land->time = 480;  // by day, so that the beings are awake and look for partners
}

// Seconds per being-cycle, printed with its prefix (for example "2.1u" for 2.1 us).
void per_being(benchmark::State& state, uint32_t beings) {
  state.counters["per_being"] =
      benchmark::Counter(beings, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Arguments: population, threads of the brain pass.
void BM_population_cycle(benchmark::State& state) {
  world w;
  const uint32_t beings = static_cast<uint32_t>(state.range(0));
  population_world(&w, beings, static_cast<uint32_t>(state.range(1)));
  const uint64_t before = bench::requests();
  for (auto _ : state) sim_cycle(&w);
  bench::per_iteration(state, "allocs_per_cycle", before);
  per_being(state, beings);
  state.counters["beings"] = w.sim.number_beings;
  state.counters["cycles_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_population_cycle)
    ->ArgsProduct({{37, 150, 500, 1500, 5000}, {1, 4, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One tick of the desktop app at 1x: a cycle and a frame of both views with being 0
// selected. Arguments: population, threads, and the order (0 the cycle, then the whole
// frame; 1 as control_simulate runs them, the frame but its brain view drawn while the
// brains are stepped).
void BM_population_tick(benchmark::State& state) {
  world w;
  const uint32_t beings = static_cast<uint32_t>(state.range(0));
  population_world(&w, beings, static_cast<uint32_t>(state.range(1)));
  w.sim.selected_being = 0;
  const bool overlapped = state.range(2) == 1;
  const uint64_t before = bench::requests();
  for (auto _ : state) {
    if (overlapped) {
      control_simulate(&w, 1, 0, 0);
    } else {
      sim_cycle(&w);
      draw_cycle(&w, 1);
    }
  }
  bench::per_iteration(state, "allocs_per_tick", before);
  state.counters["beings"] = w.sim.number_beings;
}
BENCHMARK(BM_population_tick)
    ->ArgsProduct({{150, 1500, 5000}, {2, 4, 8}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The behaviour pass alone; arguments: population, threads, and how the pass runs (0
// in slot order on the caller's thread, as before it could spread; 1 the automatic
// mode, spread from 400 beings on where there are threads). The beings are all born on
// day 0, too young to breed, so the population stays as it is from one pass to the
// next.
void BM_population_behaviour(benchmark::State& state) {
  world w;
  const uint32_t beings = static_cast<uint32_t>(state.range(0));
  population_world(&w, beings, static_cast<uint32_t>(state.range(1)));
  w.being_pass = state.range(2) == 0 ? sim_being_pass::ordered : sim_being_pass::automatic;
  const uint64_t before = bench::requests();
  for (auto _ : state) sim_being(&w);
  bench::per_iteration(state, "allocs", before);
  per_being(state, beings);
  state.counters["beings"] = w.sim.number_beings;
}
BENCHMARK(BM_population_behaviour)
    ->ArgsProduct({{37, 150, 500, 1500, 5000}, {1, 2, 8}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The brain pass alone (stimuli and steps); arguments: population, threads.
void BM_population_brain(benchmark::State& state) {
  world w;
  const uint32_t beings = static_cast<uint32_t>(state.range(0));
  population_world(&w, beings, static_cast<uint32_t>(state.range(1)));
  uint64_t stepped = 0;  // brains the pass steps: those with a block and a triple not skipped
  for (uint32_t i = 0; i < w.sim.number_beings; i++) {
    uint16_t triple[3];
    stepped += sim_brain_coefficients(&w, i, triple) && being_brain(&w, &w.sim.beings[i]) != nullptr;
  }
  const uint64_t before = bench::requests();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) sim_brain(&w);
  const double seconds = bench::since(start);
  bench::per_iteration(state, "allocs", before);
  per_being(state, beings);
  bench::traffic(state, &w, stepped, seconds);
}
BENCHMARK(BM_population_brain)
    ->ArgsProduct({{37, 150, 500, 1500, 5000}, {1, 4, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
