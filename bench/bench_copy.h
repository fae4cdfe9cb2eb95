// The memory traffic of a brain pass and the copy bandwidth of the threads it ran on,
// measured in the same run (bench_copy.cpp).
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "brain/brain.h"
#include "record/world.h"

namespace bench {

// What one brain step moves: it reads the current and the previous cube and writes the
// new one over the previous.
constexpr double BENCH_BRAIN_TRAFFIC = 3.0 * BRAIN_CUBE;

// Bytes a second that memcpy moves (read and written, counted once each) between two
// buffers far larger than the caches, spread over the participants of w's pool as
// the brain pass is: the best of five turns.
double copy_bandwidth(world* w);

// Reports, after the timed loop of `seconds` (wall clock), the traffic of `brains`
// brain steps an iteration as traffic_GBps, the copy bandwidth of w's threads measured
// now as copy_GBps, and their ratio as of_copy.
void traffic(benchmark::State& state, world* w, uint64_t brains, double seconds);

// Seconds of wall clock since `start`.
inline double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
