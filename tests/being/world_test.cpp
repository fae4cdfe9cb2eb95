// Small worlds built by hand and run through whole cycles of the beings: a couple
// meeting and a child born, a swimmer climbing out, and records such as a loaded file
// may hold (positions above 16383, speed above 39, energy above 4079).
#include "being_world.h"

// A female and a male on level land walk towards each other along x. Their steps
// at speeds 1 .. 5 are 1, 3, 4, 6, 8 (facing 0) and 2, 4, 5, 7, 9 (facing 128, the
// shifts floor): 49 units apart, they stand on the same spot after five cycles.
TEST_F(BeingWorld, CoupleMeetsSpeaksAndHasAChildAfterDayThirty) {
  for (uint16_t day : {30, 31}) {
    SetUp();
    fill(200);
    sim.land->day = day;
    being_record& female = place(8000, 8000, 0, FEMALE);
    being_record& male = place(8049, 8000, 128, MALE);
    for (int cycle = 1; cycle <= 5; cycle++) {
      beings_cycle();
      EXPECT_EQ(female.speak, 1);
      EXPECT_EQ(male.speak, 1);
      EXPECT_EQ(sim.speaking, 1);
      EXPECT_EQ(female.speed, cycle);
    }
    ASSERT_EQ(female.x, 8022);
    ASSERT_EQ(male.x, 8022);
    EXPECT_EQ(female.y, 8000);
    EXPECT_EQ(male.y, 8000);
    EXPECT_EQ(sim.number_beings, 2u);

    beings_cycle();
    if (day == 30) {
      EXPECT_EQ(sim.number_beings, 2u) << "day 30 is not yet past the thirty days";
      EXPECT_EQ(female.state & BEING_STATE_REPRODUCING, 0);
      continue;
    }
    ASSERT_EQ(sim.number_beings, 3u);
    EXPECT_EQ(female.state & BEING_STATE_REPRODUCING, BEING_STATE_REPRODUCING);
    const being_record& child = sim.beings[2];
    // Born at the meeting place with the mother's heading, the child has its first
    // cycle in the same pass and takes a first step of one unit.
    EXPECT_EQ(child.speed, 1);
    EXPECT_EQ(child.x, 8023);
    EXPECT_EQ(child.y, 8000);
    EXPECT_EQ(child.facing, 0);
    EXPECT_EQ(child.date_of_birth, 31);
    EXPECT_EQ(female.x, 8022 + ((840 * 6) >> 9));
    EXPECT_GT(child.energy, 3800);
    EXPECT_NE(child.brain, 0u);
    // Gene by gene the child has one allele from each parent: the father's genes
    // are 0, 2 or 3 and the mother's sex gene is 3, so the sex gene is 2 or 3.
    EXPECT_GE(child.id_number & 3, 2);
  }
}

// Heights rise with the column: the island's shore is column 128. A being swimming
// at column 100 heading away from the land turns round and climbs out.
TEST_F(BeingWorld, SwimmerTurnsUphillAndReachesLand) {
  for (int32_t c = 0; c < 256; c++) {
    for (int32_t r = 0; r < 256; r++) cell(c, r, static_cast<uint8_t>(c));
  }
  being_record& swimmer = place(at(100), at(100), 128, MALE);
  bool swam = false;
  int cycles = 0;
  while (land_height(sim.land, swimmer.x >> 6, swimmer.y >> 6) < 128 && cycles < 600) {
    beings_cycle();
    swam |= (swimmer.state & BEING_STATE_SWIMMING) != 0;
    cycles++;
  }
  EXPECT_TRUE(swam);
  EXPECT_LT(cycles, 600) << "still in the water at column " << (swimmer.x >> 6);
  EXPECT_GE(swimmer.x >> 6, 128);
  EXPECT_EQ(sim.number_beings, 1u);
}

TEST_F(BeingWorld, RecordsFromALoadedFileStayInsideTheArrays) {
  fill(200);
  for (int32_t c = 0; c < 256; c += 7) cell(c, c, 60);
  being_record& odd = place(65535, 65535, 37, FEMALE, 65535, 255);
  place(16384, 40000, 200, MALE, 4080, 40);
  place(0, 0, 90, MALE, 3000, 39);
  odd.date_of_birth = 65535;
  sim.land->day = 100;
  for (uint16_t time : {600, 100, 0}) {  // day, night, midnight
    sim.land->time = time;
    for (uint32_t i = 0; i < sim.number_beings; i++) {
      being_awake(&sim, i);
      being_cycle(&w, i);
      for (uint32_t j = 0; j < sim.number_beings; j++) {
        being_los(&sim, i, sim.beings[j].x, sim.beings[j].y);
      }
    }
    being_tidy(&sim);
    being_remove(&w);
  }
  for (uint32_t i = 0; i < sim.number_beings; i++) {
    if (sim.beings[i].speed != 0) {
      EXPECT_LE(sim.beings[i].x, 16383);
    }
  }
  // Slots outside the array are refused rather than read.
  EXPECT_EQ(being_los(&sim, sim.max_beings, 0, 0), 0);
  EXPECT_EQ(being_awake(&sim, 0xFFFFFFFFu), 0);
  being_cycle(&w, sim.max_beings);
}

// The start-up population on the real island, old enough to breed, lives two days
// of behaviour, movement and removal; every record stays within its ranges.
TEST_F(BeingWorld, StartUpPopulationLivesTwoDays) {
  sim_init(&w, sim_start::new_island, WORLD_SEED, SIM_LAND_OFFSET, SIM_SCRATCH_OFFSET);
  sim.land->day = 100;
  uint32_t births = 0, sleepers_at_night = 0, sleepers_by_day = 0;
  for (int cycle = 0; cycle < 2 * 1440; cycle++) {
    land_cycle(&sim);
    uint32_t before = sim.number_beings;
    sim_being(&w);
    for (uint32_t i = before; i < sim.number_beings; i++) {
      EXPECT_EQ(sim.beings[i].date_of_birth, sim.land->day);
    }
    bool day = (sim.land->time >> 5) >= 11 && (sim.land->time >> 5) <= 36;
    for (uint32_t i = 0; i < sim.number_beings; i++) {
      const being_record& b = sim.beings[i];
      births += (b.state & BEING_STATE_REPRODUCING) != 0;
      (day ? sleepers_by_day : sleepers_at_night) += b.state == BEING_STATE_ASLEEP;
    }
    being_tidy(&sim);
    being_remove(&w);
    ASSERT_GT(sim.number_beings, 0u);
    ASSERT_LT(sim.number_beings, sim.max_beings);
    ASSERT_LT(static_cast<uint32_t>(sim.selected_being), sim.number_beings);
    for (uint32_t i = 0; i < sim.number_beings; i++) {
      const being_record& b = sim.beings[i];
      ASSERT_LE(b.x, 16383);
      ASSERT_LE(b.y, 16383);
      ASSERT_LE(b.speed, 39);
      ASSERT_GT(b.energy, 0);
      ASSERT_LE(b.energy, 4079);
    }
  }
  EXPECT_GT(births, 0u);
  EXPECT_EQ(sim.number_beings, 37u + births);
  EXPECT_GT(sleepers_at_night, 0u);
  EXPECT_EQ(sleepers_by_day, 0u);
}
