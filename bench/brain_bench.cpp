// The brain: the plain step of one cube, the lockstep step of eight, and the threaded
// brain pass over 150 brains. Each reports the time per cell.
#include <benchmark/benchmark.h>

#include <vector>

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

// Seconds per cell, printed with its prefix (for example "0.9n" for 0.9 ns).
void per_cell(benchmark::State& state, uint32_t brains) {
  state.counters["time_per_cell"] = benchmark::Counter(static_cast<double>(brains) * BRAIN_CUBE,
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

void BM_brain_cycle(benchmark::State& state) {
  std::vector<uint8_t> block = noisy_blocks(1);
  for (auto _ : state) {
    brain_cycle(block.data(), AWAKE);
    benchmark::ClobberMemory();
  }
  per_cell(state, 1);
}
BENCHMARK(BM_brain_cycle);

void BM_brain_lanes(benchmark::State& state) {
  if (!brain_lanes_available()) {
    state.SkipWithError("no vector lanes on this processor");
    return;
  }
  std::vector<uint8_t> blocks = noisy_blocks(BRAIN_LANES);
  std::vector<uint8_t> scratch(BRAIN_LANES_SCRATCH);
  uint8_t* brains[BRAIN_LANES];
  uint16_t triples[BRAIN_LANES][3];
  for (uint32_t k = 0; k < BRAIN_LANES; k++) {
    brains[k] = blocks.data() + k * BRAIN_BYTES;
    for (int c = 0; c < 3; c++) triples[k][c] = AWAKE[c];
  }
  for (auto _ : state) {
    brain_lanes_cycle(brains, triples, BRAIN_LANES, scratch.data());
    benchmark::ClobberMemory();
  }
  per_cell(state, BRAIN_LANES);
}
BENCHMARK(BM_brain_lanes);

// The brain pass at 150 beings; the argument is the number of threads.
void BM_brain_pass_150(benchmark::State& state) {
  constexpr uint32_t count = 150;
  std::vector<uint8_t> blocks = noisy_blocks(count);
  std::vector<uint8_t*> brains;
  std::vector<uint16_t> triples;
  for (uint32_t k = 0; k < count; k++) {
    brains.push_back(blocks.data() + k * BRAIN_BYTES);
    triples.insert(triples.end(), AWAKE, AWAKE + 3);
  }
  world w;
  brain_threads(&w, static_cast<uint32_t>(state.range(0)));
  for (auto _ : state) {
    brain_batch(&w, brains.data(), reinterpret_cast<const uint16_t(*)[3]>(triples.data()), count);
    benchmark::ClobberMemory();
  }
  per_cell(state, count);
}
BENCHMARK(BM_brain_pass_150)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

}  // namespace
