// The brain pass gives the same world whatever the number of threads: the saved file
// and every byte of the brain region after a short run agree. The pool's other tasks
// (brain_spread) run once on every participant, each with room of its own for the
// world's slots, also after a start with more slots; while a batch is in flight they run
// on the caller alone.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <set>
#include <vector>

#include "brain/brain.h"
#include "control/control.h"
#include "files/file.h"

namespace {

struct run_result {
  std::vector<uint8_t> file;
  std::vector<uint8_t> brains;
};

run_result run_with_threads(uint32_t threads) {
  world w;
  brain_threads(&w, threads);
  control_init(&w, control_start::first, 305419896);
  for (uint32_t k = 0; k < 20; k++) control_advance(&w, 0, 305419896u * 60u + k / 120 * 60);
  run_result out;
  int32_t length = 0;
  uint8_t* file = file_out(&w, &length);
  out.file.assign(file, file + length);
  io_free(file);
  const uint8_t* region = reinterpret_cast<const uint8_t*>(w.sim.beings + w.sim.max_beings);
  out.brains.assign(region, region + static_cast<size_t>(w.sim.max_beings) * BRAIN_BYTES);
  return out;
}

}  // namespace

TEST(BrainThreads, SameWorldWithOneOrSeveralThreads) {
  const run_result one = run_with_threads(1);
  const run_result several = run_with_threads(4);
  ASSERT_FALSE(one.file.empty());
  EXPECT_EQ(one.file, several.file);
  EXPECT_TRUE(one.brains == several.brains);
}

// Each participant fills its whole room (the sanitizers see any overrun) and notes
// itself; the caller's room is the one it hands over.
TEST(BrainThreads, SpreadRunsOncePerParticipantWithRoomOfItsOwn) {
  struct notes {
    uint32_t slots;
    std::atomic<uint32_t> runs[4];
    uint64_t* rooms[4];
  };
  world w;
  brain_threads(&w, 4);
  std::vector<uint64_t> own;
  for (const uint32_t capacity : {200u, 2000u}) {  // the second start has more slots than the pool was made for
    w.capacity_request = capacity;
    control_init(&w, control_start::first, 305419896);
    ASSERT_EQ(w.sim.max_beings, capacity);
    own.assign(capacity, 7);  // participant 0 writes its number, 0, over these
    notes n{capacity, {}, {}};
    const uint32_t participants = brain_spread(
        &w,
        [](void* context, uint32_t participant, uint64_t* words) {
          notes& seen = *static_cast<notes*>(context);
          for (uint32_t k = 0; k < seen.slots; k++) words[k] = participant;
          seen.rooms[participant] = words;
          seen.runs[participant].fetch_add(1);
        },
        &n, own.data());
    ASSERT_EQ(participants, brain_participants(&w));
    ASSERT_GE(participants, 1u);
    std::set<uint64_t*> rooms;
    for (uint32_t p = 0; p < participants; p++) {
      EXPECT_EQ(n.runs[p].load(), 1u) << p;
      rooms.insert(n.rooms[p]);
    }
    EXPECT_EQ(rooms.size(), participants);
    EXPECT_EQ(n.rooms[0], own.data());
    EXPECT_EQ(own[capacity - 1], 0u);
  }
}

// A batch handed to the pool leaves the caller free: a task spread meanwhile runs on
// the caller alone, and the finish leaves every brain as the plain step does. A
// finish with nothing in flight changes nothing.
TEST(BrainThreads, ABatchInFlightLeavesTheCallerFree) {
  constexpr uint32_t brains = 40;
  std::vector<std::vector<uint8_t>> blocks(brains, std::vector<uint8_t>(BRAIN_BYTES));
  uint32_t x = 2463534242u;
  for (auto& block : blocks) {
    for (uint8_t& b : block) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      b = static_cast<uint8_t>(x >> 24);
    }
  }
  std::vector<std::vector<uint8_t>> expected = blocks;
  const uint16_t triple[3] = {171, 0, 146};
  for (auto& block : expected) brain_cycle(block.data(), block.data() + BRAIN_CUBE, triple);

  world w;
  brain_threads(&w, 4);
  control_init(&w, control_start::first, 305419896);
  std::vector<uint8_t*> current, previous;
  std::vector<std::array<uint16_t, 3>> triples(brains, {triple[0], triple[1], triple[2]});
  for (auto& block : blocks) {
    current.push_back(block.data());
    previous.push_back(block.data() + BRAIN_CUBE);
  }
  const auto* coefficients = reinterpret_cast<const uint16_t(*)[3]>(triples.data());
  brain_batch_start(&w, current.data(), previous.data(), coefficients, nullptr, brains);
  std::atomic<uint32_t> runs[4] = {};
  const uint32_t participants = brain_spread(
      &w,
      [](void* context, uint32_t participant, uint64_t*) {
        static_cast<std::atomic<uint32_t>*>(context)[participant].fetch_add(1);
      },
      runs, nullptr);
  EXPECT_EQ(participants, 1u);
  EXPECT_EQ(brain_participants(&w), 1u);
  brain_batch_finish(&w);
  EXPECT_EQ(runs[0].load(), 1u);
  for (uint32_t p = 1; p < 4; p++) EXPECT_EQ(runs[p].load(), 0u) << p;
  EXPECT_GT(brain_participants(&w), 1u);  // the pool is whole again
  brain_batch_finish(&w);
  EXPECT_TRUE(blocks == expected);
}
