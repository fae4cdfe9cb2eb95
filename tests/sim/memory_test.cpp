// Memory of a running world: a start takes the one work allocation, the notes beside
// its slots, the cycle's working space and the brain pool's fixed working space, and
// from then on neither a cycle nor a frame asks for memory, at the largest population
// of the default world and of a larger one, with or without a loaded script or a
// listener, on one thread or several.
#include <gtest/gtest.h>

#include <string>

#include "being/being.h"
#include "brain/brain.h"
#include "brain/brain_lanes.h"
#include "control/control.h"
#include "count_new.h"
#include "script/sketch.h"
#include "sim/sim.h"

namespace {

// Fills the started world with fresh beings up to the work allocation's limit, by day.
void crowd(world* w) {
  sim_record& sim = w->sim;
  uint16_t draw[2] = {0x1234, 0x5678};
  while (sim.number_beings + 1 < sim.max_beings) {
    const int32_t d = io_random(draw);
    being_init(&sim, 0, d ? -d : -65536);
  }
  sim.land->time = 480;
}

}  // namespace

// The work allocation, the notes, the cycle's working space for its 151 slots, one
// working space per pool participant where the vector lanes run, the partner search's
// room for each worker of the spread behaviour pass, and a little bookkeeping for the
// pool's threads.
TEST(Memory, StartTakesTheWorkAllocationAndThePoolSpace) {
  constexpr uint32_t threads = 4;
  world w;
  brain_threads(&w, threads);
  count_reset();
  count_watch_blocks(&w);
  control_init(&w, control_start::first, 305419896);
  w.new_hook = nullptr;
  ASSERT_NE(w.offbuffer, nullptr);
  const uint64_t spaces = brain_lanes_available() ? threads : 0;
  EXPECT_EQ(count_blocks, 3 + spaces + (threads - 1));  // the allocation, the notes, the working space, the pools
  EXPECT_EQ(count_block_bytes, SIM_WORK_SIZE + sizeof(being_note) * w.sim.max_beings + sim_space_bytes(151) +
                                   spaces * BRAIN_LANES_SCRATCH + (threads - 1) * sizeof(uint64_t) * 151);
  EXPECT_EQ(sim_space_bytes(151), 151u * 99 + 257 * 4);  // 99 bytes a slot, 16 x 16 cells and the end
  EXPECT_LT(count_new_bytes, 4096u);
}

TEST(Memory, CyclesAndFramesAskForNothing) {
  const std::string script =
      "function(being){ if (energy < 2000) { speed = 0; } if (energy > 1999) { speed = 10;"
      " facing = facing + 1; } }";
  struct row {
    uint32_t threads;
    bool scripted;
    bool listened;
    uint32_t capacity;  // 0 the default 151 slots
  };
  uint64_t heard = 0;
  for (const row r : {row{1, false, false, 0}, row{4, false, false, 0}, row{4, true, false, 0}, row{2, false, true, 0},
                      row{4, false, false, 1500}}) {
    world w;
    brain_threads(&w, r.threads);
    w.capacity_request = r.capacity;
    control_init(&w, control_start::first, 305419896);
    crowd(&w);
    if (r.scripted) {
      std::string text = script;
      ASSERT_EQ(sim_interpret(&w, reinterpret_cast<uint8_t*>(text.data()), static_cast<int32_t>(text.size())), 0);
    }
    w.sim.selected_being = 0;
    if (r.listened) {
      w.listener = [](void* context, const sim_event*) { ++*static_cast<uint64_t*>(context); };
      w.listener_context = &heard;
    }
    count_reset();
    count_watch_blocks(&w);
    for (uint32_t k = 0; k < 40; k++) control_simulate(&w, k & 1, k % 10 == 9, 60u * k);
    w.new_hook = nullptr;
    EXPECT_GT(w.sim.number_beings, 140u);
    EXPECT_EQ(count_blocks, 0u) << r.threads << " threads, script " << r.scripted << ", capacity " << r.capacity;
    EXPECT_EQ(count_news, 0u) << r.threads << " threads, script " << r.scripted << ", capacity " << r.capacity;
    if (r.scripted) {
      EXPECT_NE(w.interpret, nullptr);  // the script ran every cycle, it did not fail
    }
    if (r.listened) {
      EXPECT_GT(heard, 0u);  // the meetings of a crowd by day
    }
  }
}
