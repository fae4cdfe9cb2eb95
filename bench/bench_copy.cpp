// The machine's copy bandwidth on the threads of a world's pool, and the memory traffic
// of a brain pass beside it, so that a brain-pass figure shows how near the memory's
// limit it runs on the machine and the threads it was measured on.
#include "bench_copy.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "brain/brain.h"
#include "util/io.h"

namespace {

// Two buffers of 128 MiB each, four times the largest third-level cache measured here,
// so that every copy comes from memory and goes back to it; touched once before use.
// They come from io_new, as a large world's brains do, so that both are on the same
// size of pages.
constexpr size_t COPY_BYTES = size_t{128} << 20;

struct copy_job {
  uint8_t* from;
  uint8_t* to;
  uint32_t parts;
};

// Participant p copies its own stretch of the buffers, cut on 4 KiB pages.
void copy_part(void* context, uint32_t participant, uint64_t*) {
  const copy_job& job = *static_cast<const copy_job*>(context);
  const size_t share = (COPY_BYTES / job.parts) & ~size_t{4095};
  const size_t first = share * participant;
  const size_t length = participant + 1 == job.parts ? COPY_BYTES - first : share;
  std::memcpy(job.to + first, job.from + first, length);
}

// A buffer of COPY_BYTES filled with `value`, kept for the life of the process.
uint8_t* copy_buffer(uint8_t value) {
  auto* block = static_cast<uint8_t*>(io_new(nullptr, COPY_BYTES));
  if (block == nullptr) std::abort();
  std::memset(block, value, COPY_BYTES);
  return block;
}

}  // namespace

double bench::copy_bandwidth(world* w) {
  static uint8_t* const from = copy_buffer(1);
  static uint8_t* const to = copy_buffer(2);
  copy_job job{from, to, brain_participants(w)};
  double best = 0;
  for (int turn = 0; turn < 6; turn++) {  // the first turn warms the pages and the threads
    const auto t0 = std::chrono::steady_clock::now();
    brain_spread(w, copy_part, &job, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (turn > 0) best = std::max(best, 2.0 * COPY_BYTES / seconds);
  }
  return best;
}

void bench::traffic(benchmark::State& state, world* w, uint64_t brains, double seconds) {
  const double moved = static_cast<double>(state.iterations()) * static_cast<double>(brains) * BENCH_BRAIN_TRAFFIC;
  const double traffic = seconds > 0 ? moved / seconds : 0;
  const double copy = bench::copy_bandwidth(w);
  state.counters["traffic_GBps"] = traffic / 1e9;
  state.counters["copy_GBps"] = copy / 1e9;
  state.counters["of_copy"] = copy > 0 ? traffic / copy : 0;
}
