// The lockstep and threaded brain steps against the plain step: the same bytes for
// every lane count, for extreme triples, at any alignment, for any number of threads,
// without the lanes' working space and with two worlds stepping at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "brain/brain.h"
#include "brain/brain_lanes.h"
#include "util/io.h"

namespace {

// Brains with noisy cubes and a spread of triples, from the defaults to the extremes.
struct brain_set {
  std::vector<std::vector<uint8_t>> blocks;
  std::vector<uint8_t*> pointers;
  std::vector<std::array<uint16_t, 3>> triples;

  // Narrow triples fit the 16-bit multiplies (up to their edge: w and s + m 32767);
  // the wide ones need 32-bit lanes, from just past that edge to the extremes.
  explicit brain_set(uint32_t count, bool wide = false) {
    static constexpr uint16_t narrow[][3] = {{171, 0, 146}, {86, 501, 73}, {0, 1024, 0},     {0, 0, 1024},
                                             {128, 0, 0},   {1, 2, 3},     {32767, 0, 32767}, {0, 16384, 16383}};
    static constexpr uint16_t broad[][3] = {{171, 0, 146},    {32768, 0, 0}, {65535, 65535, 65535}, {0, 16384, 16384},
                                            {40000, 3, 65535}, {1, 2, 3},     {0, 32768, 0},         {86, 501, 73}};
    const auto& picks = wide ? broad : narrow;
    uint32_t x = 2463534242u;
    for (uint32_t k = 0; k < count; k++) {
      std::vector<uint8_t> block(BRAIN_BYTES);
      for (uint8_t& b : block) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x >> 24);
      }
      blocks.push_back(block);
      triples.push_back({picks[k % 8][0], picks[k % 8][1], picks[k % 8][2]});
    }
    for (auto& block : blocks) pointers.push_back(block.data());
  }
  const uint16_t (*coefficients() const)[3] { return reinterpret_cast<const uint16_t(*)[3]>(triples.data()); }
  // The plain step on every brain, twice, as the reference.
  std::vector<std::vector<uint8_t>> reference() const {
    std::vector<std::vector<uint8_t>> out = blocks;
    for (uint32_t k = 0; k < out.size(); k++)
      for (int n = 0; n < 2; n++) brain_cycle(out[k].data(), triples[k].data());
    return out;
  }
};

}  // namespace

TEST(BrainLanes, MatchesThePlainStepForEveryLaneCount) {
  if (!brain_lanes_available()) GTEST_SKIP() << "no vector lanes on this processor";
  std::vector<uint8_t> scratch(BRAIN_LANES_SCRATCH);
  for (uint32_t count : {1u, 3u, 8u}) {
    for (bool wide : {false, true}) {
      brain_set set(count, wide);
      const auto expected = set.reference();
      for (int n = 0; n < 2; n++) brain_lanes_cycle(set.pointers.data(), set.coefficients(), count, scratch.data());
      for (uint32_t k = 0; k < count; k++)
        ASSERT_EQ(set.blocks[k], expected[k]) << count << " lanes, wide " << wide << ", brain " << k;
      for (uint32_t i = BRAIN_LANES_ZEROS; i < BRAIN_LANES_SCRATCH; i++) ASSERT_EQ(scratch[i], 0);
    }
  }
}

// The runs follow the cache lines of the rows: brains 64 KiB apart, as in the work
// allocation, at every kind of offset from a line, with full and partial groups.
TEST(BrainLanes, MatchesThePlainStepAtAnyAlignment) {
  if (!brain_lanes_available()) GTEST_SKIP() << "no vector lanes on this processor";
  std::vector<uint8_t> scratch(BRAIN_LANES_SCRATCH);
  const brain_set noise(BRAIN_LANES);
  const auto expected = noise.reference();
  std::vector<uint8_t> region(BRAIN_BYTES * BRAIN_LANES + 64);
  for (uint32_t offset : {0u, 1u, 8u, 31u, 32u, 44u, 60u, 63u}) {
    for (uint32_t count : {5u, 8u}) {
      uint8_t* at = region.data() + ((0u - reinterpret_cast<uintptr_t>(region.data())) & 63) + offset;
      uint8_t* brains[BRAIN_LANES];
      for (uint32_t k = 0; k < count; k++) {
        brains[k] = at + k * BRAIN_BYTES;
        std::copy(noise.blocks[k].begin(), noise.blocks[k].end(), brains[k]);
      }
      for (int n = 0; n < 2; n++) brain_lanes_cycle(brains, noise.coefficients(), count, scratch.data());
      for (uint32_t k = 0; k < count; k++)
        ASSERT_TRUE(std::equal(expected[k].begin(), expected[k].end(), brains[k]))
            << "offset " << offset << ", " << count << " lanes, brain " << k;
      for (uint32_t i = BRAIN_LANES_ZEROS; i < BRAIN_LANES_SCRATCH; i++) ASSERT_EQ(scratch[i], 0);
    }
  }
}

// The single cell at the end of the block spreads through the ring the same way in a
// lane as in the plain step.
TEST(BrainLanes, RingWrapInALane) {
  if (!brain_lanes_available()) GTEST_SKIP() << "no vector lanes on this processor";
  std::vector<uint8_t> scratch(BRAIN_LANES_SCRATCH);
  std::vector<uint8_t> lane(BRAIN_BYTES), plain(BRAIN_BYTES);
  lane[32767] = plain[32767] = 64;
  const uint16_t triple[1][3] = {{128, 0, 0}};
  uint8_t* brains[1] = {lane.data()};
  brain_lanes_cycle(brains, triple, 1, scratch.data());
  brain_cycle(plain.data(), triple[0]);
  EXPECT_EQ(lane, plain);
  EXPECT_EQ(lane[0], 8);
  EXPECT_EQ(lane[32767], 6);
}

TEST(BrainBatch, SameBytesForAnyNumberOfThreads) {
  brain_set reference_set(37);
  const auto expected = reference_set.reference();
  world w;
  for (uint32_t threads : {1u, 3u, 8u}) {
    brain_threads(&w, threads);
    brain_set set(37);
    for (int n = 0; n < 2; n++) brain_batch(&w, set.pointers.data(), set.coefficients(), 37);
    for (uint32_t k = 0; k < 37; k++) ASSERT_EQ(set.blocks[k], expected[k]) << threads << " threads, brain " << k;
  }
}

// Without working space (refused here by the world's allocation hook, as a processor
// without the lanes never asks for it) every thread takes the plain step: the same bytes.
namespace {
std::atomic<uint32_t> refused_scratch{0};
}  // namespace

TEST(BrainBatch, PlainStepWithoutWorkingSpace) {
  brain_set reference_set(37);
  const auto expected = reference_set.reference();
  world w;
  refused_scratch = 0;
  w.new_hook = [](size_t size) {
    if (size != BRAIN_LANES_SCRATCH) return true;
    refused_scratch++;
    return false;
  };
  brain_threads(&w, 3);  // the pool is made at the first batch, through the hook
  brain_set set(37);
  for (int n = 0; n < 2; n++) brain_batch(&w, set.pointers.data(), set.coefficients(), 37);
  for (uint32_t k = 0; k < 37; k++) ASSERT_EQ(set.blocks[k], expected[k]) << "brain " << k;
  EXPECT_EQ(refused_scratch, brain_lanes_available() ? 3u : 0u);  // one block for each thread
}

// Two worlds share no pool: stepped at once from two threads, each with threads of
// its own, they give the same bytes as when one runs after the other.
TEST(BrainBatch, TwoWorldsAtOnceMatchOneAfterTheOther) {
  constexpr uint32_t count = 37;
  constexpr int steps = 20;
  auto run = [](world& w, brain_set& set) {
    for (int n = 0; n < steps; n++) brain_batch(&w, set.pointers.data(), set.coefficients(), count);
  };
  brain_set first_alone(count, false), second_alone(count, true);
  {
    world a, b;
    brain_threads(&a, 3);
    brain_threads(&b, 4);
    run(a, first_alone);
    run(b, second_alone);
  }
  brain_set first(count, false), second(count, true);
  world a, b;
  brain_threads(&a, 3);
  brain_threads(&b, 4);
  std::latch start(2);
  std::thread one([&] {
    start.arrive_and_wait();
    run(a, first);
  });
  std::thread two([&] {
    start.arrive_and_wait();
    run(b, second);
  });
  one.join();
  two.join();
  for (uint32_t k = 0; k < count; k++) {
    ASSERT_EQ(first.blocks[k], first_alone.blocks[k]) << "first world, brain " << k;
    ASSERT_EQ(second.blocks[k], second_alone.blocks[k]) << "second world, brain " << k;
  }
}
