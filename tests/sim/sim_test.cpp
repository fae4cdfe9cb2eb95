// The work allocation with its shrinking retry, start-up in its kinds, the seeds,
// the rate sample and the brain pass's display modes and skip rule.
#include <gtest/gtest.h>

#include "being/being.h"
#include "control/control.h"
#include "sim/sim.h"
#include "util/error.h"
#include "util/io.h"

#include <algorithm>

namespace {
// The hook receives only the size asked for, so the limit it compares with lives out here; a test
// sets it before it installs the hook.
size_t available;
bool limited(size_t size) { return size <= available; }

// Each test gets a fresh world; `sim` is a reference into `w`, so it follows every start made on
// that world.
class World : public ::testing::Test {
 protected:
  world w;
  sim_record& sim = w.sim;
};
}  // namespace

TEST_F(World, FullAllocation) {
  control_init(&w, control_start::first, 305419896);
  ASSERT_NE(w.offbuffer, nullptr);
  // The default request of 10485760 bytes leaves 9961452 after the 524308 before the slots;
  // divided by 65576 that gives 151 whole slots, and 151 / 4 = 37 beings start.
  EXPECT_EQ(sim.max_beings, 151u);
  EXPECT_EQ(sim.number_beings, 37u);
  EXPECT_EQ(sim.selected_being, 0);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(sim.land), w.offbuffer + 327680);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(sim.weather), w.offbuffer + 393232);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(sim.beings), w.offbuffer + 524308);
  EXPECT_EQ(draw_pointer(&w, 0), w.offbuffer);
  EXPECT_EQ(draw_pointer(&w, 1), w.offbuffer + 262144);
  EXPECT_EQ(draw_pointer(&w, 2), nullptr);
  // The brain blocks follow the whole slot array, not each record: 40 bytes for each of the 151
  // slots first, then 65536 bytes a block in slot order.
  for (uint32_t k = 0; k < sim.max_beings; k++)
    ASSERT_EQ(being_brain(&w, &sim.beings[k]), w.offbuffer + 524308 + 40 * 151 + 65536 * k);
}

TEST_F(World, ShrinkingRetry) {
  // 10485760, 7864320 and 5898240 are refused and 4423680 is granted: (4423680 - 524308) / 65576 =
  // 59 slots, of which 59 / 4 = 14 are alive.
  available = 5000000;
  w.new_hook = limited;
  control_init(&w, control_start::first, 305419896);
  ASSERT_NE(w.offbuffer, nullptr);
  EXPECT_EQ(sim.max_beings, 59u);
  EXPECT_EQ(sim.number_beings, 14u);
}

TEST_F(World, NoMemoryNoWorld) {
  // With nothing available the retry ends after 4423680, since the next size, 3317760, is below
  // the least. The failed start still stores its seed as the real time and counts no error.
  available = 0;
  w.new_hook = limited;
  control_init(&w, control_start::first, 77);
  EXPECT_EQ(w.offbuffer, nullptr);
  EXPECT_EQ(w.offbuffer, nullptr);
  EXPECT_EQ(draw_pointer(&w, 0), nullptr);
  EXPECT_EQ(sim.max_beings, 0u);
  EXPECT_EQ(sim.real_time, 77u);
  EXPECT_EQ(w.errors.number_errors, 0);
}

TEST_F(World, GeneticsFromSeeds) {
  struct row {
    uint32_t seed;
    uint16_t g0, g1;
  };
  const row rows[] = {{305419896, 30818, 24303}, {1, 257, 10497}, {4294967295u, 65320, 65515}, {2147483648u, 0, 0}};
  // The first start makes the allocation that `sim.land` points into; the starts in the loop then
  // only change the seed.
  control_init(&w, control_start::first, 1);
  for (const row& r : rows) {
    control_init(&w, control_start::new_island, r.seed);
    EXPECT_EQ(sim.land->genetics[0], r.g0) << r.seed;
    EXPECT_EQ(sim.land->genetics[1], r.g1) << r.seed;
    EXPECT_EQ(sim.land->time, 0);
    EXPECT_EQ(sim.real_time, r.seed);
    EXPECT_EQ(sim.sample_time, r.seed);
  }
}

TEST_F(World, FileRestartKeepsClockAndBeings) {
  control_init(&w, control_start::first, 305419896);
  // The product wraps modulo 2^32, which is well defined for unsigned values; every cycle gets the
  // same ticks, while the land clock still moves one minute a cycle, to 50.
  for (int i = 0; i < 50; i++) control_advance(&w, 0, 305419896u * 60u);
  sim.land->genetics[0] = 4660;  // as a loaded file would leave them
  sim.land->genetics[1] = 22136;
  sim.land->day = 12;
  const uint32_t beings = sim.number_beings;
  // A copy, not a reference, because the restart works on the same slots.
  const being_record first = sim.beings[0];
  sim.selected_being = 3;
  control_init(&w, control_start::loaded, 0);
  EXPECT_EQ(sim.real_time, 0u);
  EXPECT_EQ(sim.sample_time, 0u);
  EXPECT_EQ(sim.land->time, 50);
  EXPECT_EQ(sim.land->day, 12);
  EXPECT_EQ(land_map(sim.land)[0], 107);  // the island of the loaded seeds
  EXPECT_EQ(sim.number_beings, beings);
  EXPECT_EQ(sim.beings[0].x, first.x);
  EXPECT_EQ(sim.selected_being, 0);
  const uint8_t* brain = being_brain(&w, &sim.beings[0]);
  // The beings survive a loaded start but their brain blocks do not: the first being's block must
  // be all zero.
  for (uint32_t i = 0; i < BRAIN_BYTES; i++) ASSERT_EQ(brain[i], 0);
}

TEST_F(World, RateSampleWindow) {
  control_init(&w, control_start::first, 1000);
  struct row {
    uint32_t real_time;
    bool closes;
  };
  // The rows depend on their order, as each closing moves the start of the window. From 1000, a
  // difference of 600 keeps it open and 601 closes it; 1600 after 1601 closes it too and becomes
  // the new start, so 2200 is again exactly 600 away.
  const row rows[] = {{1600, false}, {1601, true}, {1600, true} /* backwards */, {2200, false}, {2201, true}};
  for (const row& r : rows) {
    const uint32_t before = sim.sample_time;
    sim.real_time = r.real_time;
    sim.cycle_count = 5;
    sim_time(&sim);
    if (r.closes) {
      EXPECT_EQ(sim.sample_time, r.real_time);
      // The call adds the population to the count before it decides, so a closing sample holds 5
      // plus the beings, and the count starts again from zero.
      EXPECT_EQ(sim.sample_cycles, 5 + sim.number_beings);
      EXPECT_EQ(sim.cycle_count, 0u);
    } else {
      EXPECT_EQ(sim.sample_time, before);
      EXPECT_EQ(sim.cycle_count, 5 + sim.number_beings);
    }
  }
}

TEST_F(World, BrainDisplayModes) {
  control_init(&w, control_start::first, 305419896);
  being_record& b = sim.beings[0];
  // An awake being and a sleeping one: noon, then the middle of the night on land.
  struct row {
    uint8_t mode;
    uint16_t time;
    uint16_t own[6];
    bool stepped;
    uint16_t w, s, m;
  };
  // The first three of `own` are the awake triple, the last three the sleeping one. Mode 3 passes
  // the triple as it is, and 0, 1024, 0 there means no step. Mode 1 gives 0, 500 and (146 * 5) >>
  // 3 = 91; mode 2 gives (171 * 9) >> 3 = 192, 82 and 0. In the last row (65535 * 9) >> 3 = 73726,
  // less 65536, is 8190.
  const row rows[] = {
      {1, 720, {171, 0, 146, 86, 501, 73}, true, 0, 500, 91},  {2, 720, {171, 0, 146, 86, 501, 73}, true, 192, 82, 0},
      {3, 720, {171, 0, 146, 86, 501, 73}, true, 171, 0, 146}, {3, 720, {0, 1024, 0, 0, 0, 0}, false, 0, 1024, 0},
      {2, 720, {0, 1024, 0, 0, 0, 0}, true, 0, 82, 0},         {1, 720, {0, 1024, 0, 0, 0, 0}, true, 0, 500, 0},
      {2, 720, {65535, 0, 0, 0, 0, 0}, true, 8190, 82, 0},  // 73726 kept to 16 bits
  };
  for (const row& r : rows) {
    control_brain_mode(&w, r.mode);
    sim.land->time = r.time;
    b.speed = 5;  // a moving being is awake
    for (int k = 0; k < 6; k++) b.brain_state[k] = r.own[k];
    uint16_t t[3];
    EXPECT_EQ(sim_brain_coefficients(&w, 0, t), r.stepped);
    EXPECT_EQ(t[0], r.w);
    EXPECT_EQ(t[1], r.s);
    EXPECT_EQ(t[2], r.m);
  }
}

TEST_F(World, SleepingTripleAndSkippedBeingsDrawNothing) {
  control_init(&w, control_start::first, 305419896);
  // Two beings are enough: one that the skip rule passes over and one without a brain.
  sim.number_beings = 2;
  for (uint32_t i = 0; i < 2; i++) {
    being_record& b = sim.beings[i];
    b.speed = 0;
    b.energy = 3000;
    b.x = b.y = 0;
  }
  // Find a land cell so that the beings can sleep at night.
  uint32_t cell = 0;
  while (land_map(sim.land)[cell] < 128) cell++;
  // The low eight bits of the cell are its column and the rest its row, 64 position units to a
  // cell: cell 259 is column 3, row 1, so x = 192 and y = 64.
  for (uint32_t i = 0; i < 2; i++) {
    sim.beings[i].x = static_cast<uint16_t>((cell & 255) << 6);
    sim.beings[i].y = static_cast<uint16_t>((cell >> 8) << 6);
  }
  sim.land->time = 100;
  // The rest of the test reads the sleeping triple, so it means nothing unless being 0 really
  // sleeps.
  ASSERT_EQ(being_awake(&sim, 0), 0);
  uint16_t t[3];
  control_brain_mode(&w, 1);
  EXPECT_TRUE(sim_brain_coefficients(&w, 0, t));
  EXPECT_EQ(t[2], 45);  // (73 * 5) >> 3 from the sleeping triple
  control_brain_mode(&w, 3);
  // Only the sleeping triple becomes 0, 1024, 0, which mode 3 does not step; being 0 must then
  // leave its seed untouched.
  for (int k = 0; k < 3; k++) sim.beings[0].brain_state[3 + k] = k == 1 ? 1024 : 0;
  sim.beings[1].brain = 0;  // no brain block: one draw, no step
  for (int k = 0; k < 6; k++) sim.beings[1].brain_state[k] = 0;
  const being_record skipped = sim.beings[0];
  // The expected seed is made by one draw on a copy, taken before the brain pass changes the
  // being's own.
  uint16_t brainless_seed[2] = {sim.beings[1].seed[0], sim.beings[1].seed[1]};
  io_random(brainless_seed);
  sim_brain(&w);
  EXPECT_EQ(sim.beings[0].seed[0], skipped.seed[0]);
  EXPECT_EQ(sim.beings[0].seed[1], skipped.seed[1]);
  EXPECT_EQ(sim.beings[1].seed[0], brainless_seed[0]);
  EXPECT_EQ(sim.beings[1].seed[1], brainless_seed[1]);
}

// A night and a morning of the real world: beings sleep on land at night paying one
// unit a cycle without moving, wake at minute 352 and walk and pay for their steps.
TEST_F(World, NightAndMorning) {
  control_init(&w, control_start::first, 305419896);
  const uint32_t start = 305419896;
  uint32_t k = 0;
  // `k` is shared by all the calls, so the clock carries on between them: cycles 0 to 119 use
  // `start`, 120 to 239 use `start + 1`.
  auto advance = [&](uint32_t cycles) {
    for (uint32_t i = 0; i < cycles; i++, k++) control_advance(&w, 0, (start + k / 120) * 60u);
  };
  advance(300);
  ASSERT_EQ(sim.land->time, 300);
  uint32_t asleep = 0;
  for (uint32_t i = 0; i < sim.number_beings; i++) asleep += sim.beings[i].state == BEING_STATE_ASLEEP;
  EXPECT_GT(asleep, sim.number_beings / 2);

  // 151 is the default number of slots, so the array holds any population of this world.
  being_record before[151];
  const uint32_t n = sim.number_beings;
  for (uint32_t i = 0; i < n; i++) before[i] = sim.beings[i];
  advance(1);
  // Beings are compared by slot, which needs a cycle without a change in their number.
  ASSERT_EQ(sim.number_beings, n);
  for (uint32_t i = 0; i < n; i++) {
    // A being that wakes or falls asleep in this cycle does not follow the sleeper's rule, so it
    // is left out.
    if (before[i].state != BEING_STATE_ASLEEP || sim.beings[i].state != BEING_STATE_ASLEEP) continue;
    EXPECT_EQ(sim.beings[i].energy, before[i].energy - 1) << i;
    EXPECT_EQ(sim.beings[i].x, before[i].x) << i;
    EXPECT_EQ(sim.beings[i].y, before[i].y) << i;
  }

  // 300 + 1 + 52 = 353, one minute past the waking minute.
  advance(52);  // minute 353: day has come
  ASSERT_EQ(sim.land->time, 353);
  uint32_t awake = 0;
  for (uint32_t i = 0; i < sim.number_beings; i++) awake += (sim.beings[i].state & BEING_STATE_AWAKE) != 0;
  EXPECT_EQ(awake, sim.number_beings);

  for (uint32_t i = 0; i < sim.number_beings; i++) before[i] = sim.beings[i];
  advance(200);
  uint32_t moved = 0, changed = 0;
  for (uint32_t i = 0; i < std::min(n, sim.number_beings); i++) {
    moved += sim.beings[i].x != before[i].x || sim.beings[i].y != before[i].y;
    changed += sim.beings[i].energy != before[i].energy;
  }
  // A majority is asked for, not everyone: with 37 beings, 37 / 2 = 18, so at least 19 must have
  // moved.
  EXPECT_GT(moved, sim.number_beings / 2);
  EXPECT_GT(changed, sim.number_beings / 2);
}

TEST_F(World, CycleAllocatesNothing) {
  control_init(&w, control_start::first, 305419896);
  // Static, because a lambda without captures can use it; it is set to zero by hand since it
  // outlives a single run of the test.
  static uint32_t requests;
  requests = 0;
  // Installed after the start, so that the start's own requests are not counted; it grants
  // everything and only counts.
  w.new_hook = [](size_t) {
    requests++;
    return true;
  };
  for (uint32_t k = 0; k < 200; k++) control_advance(&w, 0, 1000u + k);
  EXPECT_EQ(requests, 0u);
}
