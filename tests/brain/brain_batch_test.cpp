// The lockstep and threaded brain steps against the plain step: the same bytes on
// every path the processor can run, for every lane count, for extreme triples, at any
// alignment, for any number of threads, without the lanes' working space and with two
// worlds stepping at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "brain/brain.h"
#include "brain/brain_lanes.h"
#include "brain/brain_pool.h"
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
    static constexpr uint16_t narrow[][3] = {{171, 0, 146}, {86, 501, 73}, {0, 1024, 0},      {0, 0, 1024},
                                             {128, 0, 0},   {1, 2, 3},     {32767, 0, 32767}, {0, 16384, 16383}};
    static constexpr uint16_t broad[][3] = {{171, 0, 146},     {32768, 0, 0}, {65535, 65535, 65535}, {0, 16384, 16384},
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
  // The cubes of half h of every block: two steps go from half 0 to half 1 and back, so
  // that the blocks end with their current cubes first again.
  std::vector<uint8_t*> half(uint32_t h) const {
    std::vector<uint8_t*> out;
    for (uint8_t* p : pointers) out.push_back(p + BRAIN_CUBE * h);
    return out;
  }
  // The plain step on every brain, twice, as the reference.
  std::vector<std::vector<uint8_t>> reference() const {
    std::vector<std::vector<uint8_t>> out = blocks;
    for (uint32_t k = 0; k < out.size(); k++)
      for (uint32_t n = 0; n < 2; n++)
        brain_cycle(out[k].data() + BRAIN_CUBE * n, out[k].data() + BRAIN_CUBE * (1 - n), triples[k].data());
    return out;
  }
};

// Two steps of brains given by block on a lane path: from the first halves, then back.
void lanes_twice(brain_path path, uint8_t* const* blocks, const uint16_t (*coefficients)[3], uint32_t count,
                 uint8_t* scratch) {
  uint8_t* halves[2][BRAIN_LANES_MOST];
  for (uint32_t k = 0; k < count; k++) {
    halves[0][k] = blocks[k];
    halves[1][k] = blocks[k] + BRAIN_CUBE;
  }
  for (uint32_t n = 0; n < 2; n++) brain_lanes_cycle(path, halves[n], halves[1 - n], coefficients, count, scratch);
}

// Two batches likewise.
void batch_twice(world* w, const brain_set& set, uint32_t count) {
  const std::vector<uint8_t*> halves[2] = {set.half(0), set.half(1)};
  for (uint32_t n = 0; n < 2; n++)
    brain_batch(w, halves[n].data(), halves[1 - n].data(), set.coefficients(), nullptr, count);
}

// Every path this processor runs.
std::vector<brain_path> paths() {
  std::vector<brain_path> out;
  for (uint32_t p = 0; p < BRAIN_PATHS; p++)
    if (brain_lanes_supports(static_cast<brain_path>(p))) out.push_back(static_cast<brain_path>(p));
  return out;
}

}  // namespace

TEST(BrainLanes, MatchesThePlainStepForEveryLaneCount) {
  std::vector<uint8_t> scratch(BRAIN_LANES_SCRATCH);
  for (const brain_path path : paths()) {
    for (uint32_t count : {1u, 3u, 4u, 5u, 8u, 9u, 12u, 16u}) {
      for (bool wide : {false, true}) {
        brain_set set(count, wide);
        const auto expected = set.reference();
        lanes_twice(path, set.pointers.data(), set.coefficients(), count, scratch.data());
        for (uint32_t k = 0; k < count; k++)
          ASSERT_EQ(set.blocks[k], expected[k])
              << brain_lanes_name(path) << ", " << count << " lanes, wide " << wide << ", brain " << k;
        for (uint32_t i = BRAIN_LANES_ZEROS; i < BRAIN_LANES_SCRATCH; i++) ASSERT_EQ(scratch[i], 0);
      }
    }
  }
}

// The processors that split 256-bit operations take the 128-bit form; family 26 with
// AVX-512 the 512-bit form; the rest with AVX2 (family 26 without AVX-512 and family 25
// with it among them) the 256-bit form; without AVX2 the plain one.
TEST(BrainLanes, PathChosenByProcessor) {
  struct row {
    bool avx2, avx512;
    uint32_t family, model;
    brain_path path;
  };
  for (const row r :
       {row{false, false, 23, 1, brain_path::plain}, row{false, false, 25, 1, brain_path::plain},
        row{true, false, 23, 0x01, brain_path::folded_128}, row{true, false, 23, 0x18, brain_path::folded_128},
        row{true, false, 23, 0x2F, brain_path::folded_128}, row{true, false, 24, 0x00, brain_path::folded_128},
        row{true, false, 23, 0x31, brain_path::weighed_256}, row{true, false, 25, 0x01, brain_path::weighed_256},
        row{true, true, 25, 0x11, brain_path::weighed_256}, row{true, false, 6, 0x55, brain_path::weighed_256},
        row{true, true, 26, 0x02, brain_path::weighed_512}, row{true, false, 26, 0x02, brain_path::weighed_256}})
    EXPECT_EQ(brain_lanes_for(r.avx2, r.avx512, r.family, r.model), r.path) << r.family << " " << r.model;
    // A WebAssembly build has its one lane form, whatever runs it; elsewhere the lanes
    // come with AVX2 and the WebAssembly form is never taken.
#ifdef __wasm_simd128__
  EXPECT_EQ(brain_lanes_best(), brain_path::simd_128);
  EXPECT_FALSE(brain_lanes_supports(brain_path::weighed_256));
#else
  EXPECT_EQ(brain_lanes_supports(brain_path::weighed_256), brain_lanes_available());
  EXPECT_FALSE(brain_lanes_supports(brain_path::simd_128));
#endif
  EXPECT_TRUE(brain_lanes_supports(brain_path::plain));
}

// The cut of a batch, worked by hand: 150 brains are 19 groups of eight (the last of
// six), which one thread takes in 19 turns. With a small group at 0.6875 of a big one
// (704 / 1024): two threads end at 10 turns uncut, at 9.69 with the last six brains in
// two groups of four; three threads at 7 uncut, at 6.69 so; four threads at 5 either way
// (18 big ones leave two threads at 4 + 0.69 and two at 5), so the groups stay whole;
// eight threads at 3 uncut, at 2.69 with 16 big groups and the last 22 brains in six
// small ones. Small groups that cost a whole big one are never worth a cut.
TEST(BrainBatch, CutOfABatch) {
  struct row {
    uint32_t count, threads, size, small, ratio, bigs;
  };
  for (const row r :
       {row{150, 1, 8, 4, 704, 19}, row{150, 2, 8, 4, 704, 18}, row{150, 3, 8, 4, 704, 18}, row{150, 4, 8, 4, 704, 19},
        row{150, 8, 8, 4, 704, 16}, row{150, 8, 8, 4, 1024, 19}, row{150, 2, 8, 4, 1024, 19}, row{37, 8, 8, 4, 704, 5},
        row{37, 8, 8, 8, 704, 5}, row{8, 4, 8, 4, 704, 1}, row{0, 4, 8, 4, 704, 0}, row{150, 8, 1, 1, 1024, 150}})
    EXPECT_EQ(brain_plan(r.count, r.threads, r.size, r.small, r.ratio), r.bigs)
        << r.count << " brains, " << r.threads << " threads, groups " << r.size << "/" << r.small << ", ratio "
        << r.ratio;
}

// The runs follow the cache lines of the rows: brains 64 KiB apart, as in the work
// allocation, at every kind of offset from a line, with full and partial groups.
TEST(BrainLanes, MatchesThePlainStepAtAnyAlignment) {
  std::vector<uint8_t> scratch(BRAIN_LANES_SCRATCH);
  const brain_set noise(BRAIN_LANES_MOST);
  const auto expected = noise.reference();
  std::vector<uint8_t> region(BRAIN_BYTES * BRAIN_LANES_MOST + 64);
  for (const brain_path path : paths()) {
    for (uint32_t offset : {0u, 1u, 8u, 31u, 32u, 44u, 60u, 63u}) {
      for (uint32_t count : {5u, 8u, 13u, 16u}) {
        uint8_t* at = region.data() + ((0u - reinterpret_cast<uintptr_t>(region.data())) & 63) + offset;
        uint8_t* brains[BRAIN_LANES_MOST];
        for (uint32_t k = 0; k < count; k++) {
          brains[k] = at + k * BRAIN_BYTES;
          std::copy(noise.blocks[k].begin(), noise.blocks[k].end(), brains[k]);
        }
        lanes_twice(path, brains, noise.coefficients(), count, scratch.data());
        for (uint32_t k = 0; k < count; k++)
          ASSERT_TRUE(std::equal(expected[k].begin(), expected[k].end(), brains[k]))
              << brain_lanes_name(path) << ", offset " << offset << ", " << count << " lanes, brain " << k;
        for (uint32_t i = BRAIN_LANES_ZEROS; i < BRAIN_LANES_SCRATCH; i++) ASSERT_EQ(scratch[i], 0);
      }
    }
  }
}

// Sixteen brains in one call: two groups of eight on the eight-lane forms, one of
// sixteen on the 512-bit form. Each group takes the multiplies its own triples need
// (16-bit or 32-bit, in all four pairings of two groups), and rows of the second eight
// that are not aligned as the first eight's are stepped alike. Every form gives the
// plain step's bytes.
TEST(BrainLanes, TwoGroupsOfAnyKindsAndAlignments) {
  std::vector<uint8_t> scratch(BRAIN_LANES_SCRATCH);
  const brain_set narrow(BRAIN_LANES_MOST, false), wide(BRAIN_LANES_MOST, true);
  const auto narrow_after = narrow.reference(), wide_after = wide.reference();
  std::vector<uint8_t> region(BRAIN_BYTES * BRAIN_LANES_MOST + 128);
  uint8_t* base = region.data() + ((0u - reinterpret_cast<uintptr_t>(region.data())) & 63);
  for (const brain_path path : paths()) {
    for (const bool wide_first : {false, true}) {
      for (const bool wide_second : {false, true}) {
        for (const uint32_t shift : {0u, 1u, 40u}) {  // of the second group's rows from the first's
          uint8_t* brains[BRAIN_LANES_MOST];
          uint16_t triples[BRAIN_LANES_MOST][3];
          std::vector<std::vector<uint8_t>> expected;
          for (uint32_t k = 0; k < BRAIN_LANES_MOST; k++) {
            const bool is_wide = k < BRAIN_LANES ? wide_first : wide_second;
            const brain_set& from = is_wide ? wide : narrow;
            brains[k] = base + k * BRAIN_BYTES + (k < BRAIN_LANES ? 0 : shift);
            std::copy(from.blocks[k].begin(), from.blocks[k].end(), brains[k]);
            std::copy(from.triples[k].begin(), from.triples[k].end(), triples[k]);
            expected.push_back(is_wide ? wide_after[k] : narrow_after[k]);
          }
          lanes_twice(path, brains, triples, BRAIN_LANES_MOST, scratch.data());
          for (uint32_t k = 0; k < BRAIN_LANES_MOST; k++)
            ASSERT_TRUE(std::equal(expected[k].begin(), expected[k].end(), brains[k]))
                << brain_lanes_name(path) << ", wide " << wide_first << "/" << wide_second << ", shift " << shift
                << ", brain " << k;
          for (uint32_t i = BRAIN_LANES_ZEROS; i < BRAIN_LANES_SCRATCH; i++) ASSERT_EQ(scratch[i], 0);
        }
      }
    }
  }
}

// The single cell at the end of the block spreads through the ring the same way in a
// lane as in the plain step.
TEST(BrainLanes, RingWrapInALane) {
  std::vector<uint8_t> scratch(BRAIN_LANES_SCRATCH);
  for (const brain_path path : paths()) {
    std::vector<uint8_t> lane(BRAIN_BYTES), plain(BRAIN_BYTES);
    lane[32767] = plain[32767] = 64;
    const uint16_t triple[1][3] = {{128, 0, 0}};
    uint8_t* current[1] = {lane.data()};
    uint8_t* previous[1] = {lane.data() + BRAIN_CUBE};
    brain_lanes_cycle(path, current, previous, triple, 1, scratch.data());
    brain_cycle(plain.data(), plain.data() + BRAIN_CUBE, triple[0]);
    EXPECT_EQ(lane, plain) << brain_lanes_name(path);
    EXPECT_EQ(lane[BRAIN_CUBE + 0], 8) << brain_lanes_name(path);  // the new cube, over the previous one
    EXPECT_EQ(lane[BRAIN_CUBE + 32767], 6) << brain_lanes_name(path);
    EXPECT_EQ(lane[32767], 64) << brain_lanes_name(path);  // the cube before, untouched
  }
}

// A count that ends in a short group, and the 150 of a full world, on every path and
// for 1, 2, 3, 4 and 8 threads.
TEST(BrainBatch, SameBytesForAnyNumberOfThreads) {
  for (const uint32_t count : {37u, 150u}) {
    brain_set reference_set(count);
    const auto expected = reference_set.reference();
    for (const brain_path path : paths()) {
      world w;
      ASSERT_TRUE(brain_lanes_use(&w, path));
      for (uint32_t threads : {1u, 2u, 3u, 4u, 8u}) {
        brain_threads(&w, threads);
        brain_set set(count);
        batch_twice(&w, set, count);
        for (uint32_t k = 0; k < count; k++)
          ASSERT_EQ(set.blocks[k], expected[k])
              << brain_lanes_name(path) << ", " << count << " brains, " << threads << " threads, brain " << k;
      }
    }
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
  batch_twice(&w, set, 37);
  for (uint32_t k = 0; k < 37; k++) ASSERT_EQ(set.blocks[k], expected[k]) << "brain " << k;
  EXPECT_EQ(refused_scratch, brain_lanes_available() ? 3u : 0u);  // one block for each thread
}

// Two worlds share no pool: stepped at once from two threads, each with threads of
// its own, they give the same bytes as when one runs after the other.
TEST(BrainBatch, TwoWorldsAtOnceMatchOneAfterTheOther) {
  constexpr uint32_t count = 37;
  constexpr int steps = 20;
  auto run = [](world& w, brain_set& set) {
    for (int n = 0; n < steps / 2; n++) batch_twice(&w, set, count);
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
