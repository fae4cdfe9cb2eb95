// The brain: the plain step of one cube, the lockstep step of eight on every path the
// processor runs, and the threaded brain pass over 150 brains. Each reports the time
// per cell, the processor's family and model, the lane benchmarks the ratio of the
// plain step's time to theirs measured side by side in the same run, and the pass its
// memory traffic beside the copy bandwidth of its threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench_copy.h"
#include "brain/brain.h"
#include "brain/brain_lanes.h"

namespace {

constexpr uint16_t AWAKE[3] = {171, 0, 146};

std::vector<uint8_t> noisy_blocks(uint32_t count) {
  std::vector<uint8_t> blocks(static_cast<size_t>(count) * BRAIN_BYTES);
  uint32_t x = 2463534242u;
  for (uint8_t& b : blocks) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x >> 24);
  }
  return blocks;
}

// Seconds per cell, printed with its prefix (for example "0.9n" for 0.9 ns), and the
// processor, so that figures copied from a run carry it.
void per_cell(benchmark::State& state, uint32_t brains) {
  state.counters["time_per_cell"] =
      benchmark::Counter(static_cast<double>(brains) * BRAIN_CUBE,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  uint32_t family = 0, model = 0;
  brain_lanes_processor(&family, &model);
  state.counters["family"] = family;
  state.counters["model"] = model;
}

// Sixteen noisy brains (what one call takes at most), all with the awake triple, 64 KiB
// apart as in the work allocation, and a working space. Each step turns the blocks'
// halves round, as the world does.
struct brain_group {
  std::vector<uint8_t> blocks = noisy_blocks(BRAIN_LANES_MOST);
  std::vector<uint8_t> scratch = std::vector<uint8_t>(BRAIN_LANES_SCRATCH);
  uint8_t* halves[2][BRAIN_LANES_MOST];
  uint16_t triples[BRAIN_LANES_MOST][3];
  brain_path path = brain_lanes_best();
  uint32_t side = 0;
  brain_group() {
    for (uint32_t k = 0; k < BRAIN_LANES_MOST; k++) {
      halves[0][k] = blocks.data() + k * BRAIN_BYTES;
      halves[1][k] = halves[0][k] + BRAIN_CUBE;
      for (int c = 0; c < 3; c++) triples[k][c] = AWAKE[c];
    }
  }
  void lanes() {
    brain_lanes_cycle(path, halves[side], halves[1 - side], triples, BRAIN_LANES_MOST, scratch.data());
    side = 1 - side;
  }
  void plain() {
    for (uint32_t k = 0; k < BRAIN_LANES_MOST; k++) brain_cycle(halves[side][k], halves[1 - side][k], triples[k]);
    side = 1 - side;
  }
};

// The plain step's time over the lanes' for the same brains, taken in turns so that
// both see the same load on the machine: the median of nine turns.
double plain_over_lanes(brain_group& g) {
  using clock = std::chrono::steady_clock;
  std::vector<double> ratios;
  for (int turn = 0; turn < 9; turn++) {
    const auto t0 = clock::now();
    g.plain();
    const auto t1 = clock::now();
    g.lanes();
    const auto t2 = clock::now();
    ratios.push_back(std::chrono::duration<double>(t1 - t0).count() / std::chrono::duration<double>(t2 - t1).count());
  }
  std::nth_element(ratios.begin(), ratios.begin() + 4, ratios.end());
  return ratios[4];
}

void BM_brain_cycle(benchmark::State& state) {
  std::vector<uint8_t> block = noisy_blocks(1);
  uint32_t side = 0;
  for (auto _ : state) {
    brain_cycle(block.data() + BRAIN_CUBE * side, block.data() + BRAIN_CUBE * (1 - side), AWAKE);
    side = 1 - side;
    benchmark::ClobberMemory();
  }
  per_cell(state, 1);
}
BENCHMARK(BM_brain_cycle);

// The lockstep step of sixteen brains (two groups) on the path given as the argument
// (its order in brain_path; the label names it).
void BM_brain_lanes(benchmark::State& state) {
  const brain_path path = static_cast<brain_path>(state.range(0));
  if (!brain_lanes_supports(path)) {
    state.SkipWithError("this processor lacks the path");
    return;
  }
  state.SetLabel(brain_lanes_name(path));
  brain_group g;
  g.path = path;
  for (auto _ : state) {
    g.lanes();
    benchmark::ClobberMemory();
  }
  per_cell(state, BRAIN_LANES_MOST);
  state.counters["plain_over_lanes"] = plain_over_lanes(g);
}
BENCHMARK(BM_brain_lanes)->DenseRange(1, BRAIN_PATHS - 1);

// The brain pass at 150 beings; the arguments are the number of threads and the path
// (BRAIN_PATHS: the one chosen for this processor).
void BM_brain_pass_150(benchmark::State& state) {
  constexpr uint32_t count = 150;
  const uint32_t wanted = static_cast<uint32_t>(state.range(1));
  const brain_path path = wanted < BRAIN_PATHS ? static_cast<brain_path>(wanted) : brain_lanes_best();
  world w;
  if (!brain_lanes_use(&w, path)) {
    state.SkipWithError("this processor lacks the path");
    return;
  }
  state.SetLabel(brain_lanes_name(path));
  std::vector<uint8_t> blocks = noisy_blocks(count);
  std::vector<uint8_t*> halves[2];
  std::vector<uint16_t> triples;
  for (uint32_t k = 0; k < count; k++) {
    halves[0].push_back(blocks.data() + k * BRAIN_BYTES);
    halves[1].push_back(halves[0].back() + BRAIN_CUBE);
    triples.insert(triples.end(), AWAKE, AWAKE + 3);
  }
  brain_threads(&w, static_cast<uint32_t>(state.range(0)));
  uint32_t side = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    brain_batch(&w, halves[side].data(), halves[1 - side].data(),
                reinterpret_cast<const uint16_t(*)[3]>(triples.data()), nullptr, count);
    side = 1 - side;
    benchmark::ClobberMemory();
  }
  const double seconds = bench::since(start);
  per_cell(state, count);
  bench::traffic(state, &w, count, seconds);
}
BENCHMARK(BM_brain_pass_150)
    ->ArgsProduct({{1, 2, 3, 4, 8}, {BRAIN_PATHS}})
    ->ArgsProduct({{1}, benchmark::CreateDenseRange(0, BRAIN_PATHS - 1, 1)})
    ->UseRealTime();

}  // namespace
