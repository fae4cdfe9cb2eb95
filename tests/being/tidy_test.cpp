// Movement and its energy cost, sleeping, old age at midnight, the census ratio,
// and the removal of the dead with the selection and the brain references.
#include "being_world.h"

TEST_F(BeingWorld, StepAndEnergyCost) {
  // Level land at 200 except column 101 of row 100, which the table sets.
  struct row {
    uint8_t ahead;  // height of cell (101, 100)
    uint8_t speed;
    uint8_t here;  // height of the being's own cell (100, 100)
    uint16_t cost;
  };
  const row rows[] = {
      {200, 0, 200, 1},   {60, 0, 60, 2},      // at rest: land, water
      {200, 17, 200, 6},  {200, 39, 200, 31},  // level land
      {230, 17, 200, 14},                      // 30 up: k = (512 + 262) * 17 / 80 = 164
      {170, 17, 200, 2},                       // 30 down: k = (512 - 262) * 17 / 80 = 53
  };
  for (const row& r : rows) {
    SetUp();
    fill(200);
    cell(100, 100, r.here);
    cell(100, 101, r.here);
    cell(101, 100, r.ahead);
    place(6400, at(100), 0, MALE, 3000, r.speed);
    being_tidy(&sim);
    EXPECT_EQ(sim.beings[0].energy, 3000 - r.cost) << int(r.ahead) << " speed " << int(r.speed);
    EXPECT_EQ(sim.beings[0].x, 6400 + ((840 * r.speed) >> 9));
    EXPECT_EQ(sim.beings[0].y, at(100));
  }
}

TEST_F(BeingWorld, StepWrapsAndIsChargedAtTheUnwrappedCell) {
  fill(200);
  for (int32_t r = 0; r < 256; r++) {
    cell(0, r, 100);
    cell(1, r, 100);
  }
  // 16380 + (840 * 39 >> 9) = 16443: stored as 0, charged at column 256 & 255 = 0,
  // which is water: (((249 * 249) >> 9) + 9) >> 2 = 32.
  place(16380, at(100), 0, MALE, 1000, 39);
  place(at(100), 10, 192, MALE, 1000, 39);  // 10 - 64 is below 0: stored as 16383
  being_tidy(&sim);
  EXPECT_EQ(sim.beings[0].x, 0);
  EXPECT_EQ(sim.beings[0].energy, 1000 - 32);
  EXPECT_EQ(sim.beings[1].y, 16383);
}

TEST_F(BeingWorld, SleepersPayOneAndStay) {
  fill(200);
  sim.land->time = 100;
  place(at(100), at(100), 0, MALE, 2000, 0);
  being_tidy(&sim);
  EXPECT_EQ(sim.beings[0].energy, 1999);
  EXPECT_EQ(sim.beings[0].x, at(100));
}

TEST_F(BeingWorld, LastUnitOfEnergy) {
  fill(200);
  place(at(100), at(100), 0, FEMALE, 1);
  place(at(110), at(100), 0, MALE, 2);
  being_tidy(&sim);
  EXPECT_EQ(sim.beings[0].energy, 0);
  EXPECT_EQ(sim.beings[1].energy, 1);
  EXPECT_EQ(sim.ratio_female, 0u);  // the dead female is not counted
  EXPECT_EQ(sim.ratio_male, 1u);
  being_remove(&w);
  ASSERT_EQ(sim.number_beings, 1u);
  EXPECT_EQ(sim.beings[0].id_number, MALE);
}

TEST_F(BeingWorld, OldAgeAtMidnight) {
  // At time 0 the beings sleep on land and pay 1; a draw below years - 29 costs 2560.
  // A generator (5, w) draws w first.
  struct row {
    uint16_t time, day, date_of_birth;
    uint16_t seed1;
    uint16_t energy, after;
    bool drawn;
  };
  const row rows[] = {
      {0, 10920, 0, 0, 3000, 439, true},     // 30 years, draw 0
      {0, 10920, 0, 1, 3000, 2999, true},    // 30 years, draw 1
      {0, 10920, 0, 0, 2000, 0, true},       // dies of it
      {0, 10919, 0, 0, 3000, 2999, false},   // 29 years: no draw
      {1, 10920, 0, 0, 3000, 2999, false},   // not midnight
      {0, 10, 36000, 0, 3000, 2999, false},  // across a century: 2 years
      {0, 10, 25490, 0, 3000, 439, true},    // -70 + 100 = 30 years
      {0, 21840, 0, 30, 3000, 439, true},    // 60 years: draws below 31 kill
      {0, 21840, 0, 31, 3000, 2999, true},
  };
  for (const row& r : rows) {
    SetUp();
    fill(200);
    sim.land->time = r.time;
    sim.land->day = r.day;
    being_record& b = place(at(100), at(100), 0, MALE, r.energy);
    b.date_of_birth = r.date_of_birth;
    b.seed[0] = 5;
    b.seed[1] = r.seed1;
    being_tidy(&sim);
    EXPECT_EQ(b.energy, r.after) << "day " << r.day << " born " << r.date_of_birth;
    EXPECT_EQ(b.seed[0], r.drawn ? r.seed1 : 5);
  }
}

TEST_F(BeingWorld, CensusRatio) {
  struct row {
    uint32_t females, males;
    uint32_t rf, rm;
  };
  const row rows[] = {{7, 3, 2, 1}, {3, 7, 1, 2}, {5, 3, 1, 1}, {0, 0, 1, 1}, {0, 4, 0, 1},
                      {4, 0, 1, 0}, {2, 2, 1, 1}, {9, 2, 4, 1}, {2, 9, 1, 4}};
  for (const row& r : rows) {
    SetUp();
    fill(200);
    for (uint32_t i = 0; i < r.females; i++) place(at(10 + i), at(10), 0, FEMALE);
    for (uint32_t i = 0; i < r.males; i++) place(at(10 + i), at(20), 0, MALE);
    place(at(50), at(50), 0, FEMALE, 1);  // dies in this step: not counted
    sim.ratio_female = 77;
    being_tidy(&sim);
    EXPECT_EQ(sim.ratio_female, r.rf) << r.females << ":" << r.males;
    EXPECT_EQ(sim.ratio_male, r.rm) << r.females << ":" << r.males;
  }
}

TEST_F(BeingWorld, RemovalCompactsAndTheSelectionFollows) {
  fill(200);
  for (uint16_t i = 0; i < 6; i++)
    place(at(10 + i), at(10), 0, static_cast<uint16_t>(100 + i), i == 1 || i == 3 ? 0 : 500);
  sim.selected_being = 5;
  being_remove(&w);
  ASSERT_EQ(sim.number_beings, 4u);
  EXPECT_EQ(sim.selected_being, 3);
  const uint16_t ids[] = {100, 102, 104, 105};
  const uint32_t refs[] = {brains()[0], brains()[2], brains()[4], brains()[5]};
  for (uint32_t j = 0; j < 4; j++) {
    EXPECT_EQ(sim.beings[j].id_number, ids[j]);
    EXPECT_EQ(sim.beings[j].brain, refs[j]);  // each brain travels with its being
  }
  EXPECT_EQ(sim.beings[4].brain, 0u);  // slots moved out of hold no brain
  EXPECT_EQ(sim.beings[5].brain, 0u);
  EXPECT_EQ(w.errors.number_errors, 0);
  // A being born into a freed tail slot has no brain and no coefficients.
  being_init(&sim, 0, -99);
  EXPECT_EQ(sim.beings[4].brain, 0u);
  for (uint16_t v : sim.beings[4].brain_state) EXPECT_EQ(v, 0);
}

TEST_F(BeingWorld, DeadLastSlotKeepsItsBlockForTheNextBorn) {
  fill(200);
  place(at(10), at(10), 0, MALE, 500);
  place(at(11), at(10), 0, MALE, 0);
  w.offbuffer[brains()[1] + 1234] = 99;
  being_remove(&w);
  ASSERT_EQ(sim.number_beings, 1u);
  EXPECT_EQ(sim.beings[1].brain, brains()[1]);
  being_init(&sim, 0, -99);
  EXPECT_EQ(sim.beings[1].brain, brains()[1]);
  EXPECT_EQ(sim.beings[1].brain_state[0], 171);
  EXPECT_EQ(w.offbuffer[brains()[1] + 1234], 99);  // inherited uncleared
}

TEST_F(BeingWorld, SelectionFallsBackToSlotZero) {
  for (int32_t selected : {1, -1, 7}) {
    SetUp();
    place(at(10), at(10), 0, MALE, 500);
    place(at(11), at(10), 0, MALE, 0);
    place(at(12), at(10), 0, MALE, 500);
    sim.selected_being = selected;
    being_remove(&w);
    EXPECT_EQ(sim.selected_being, 0) << selected;
  }
}

TEST_F(BeingWorld, LastDeathIsReportedOnce) {
  place(at(10), at(10), 0, MALE, 0);
  place(at(11), at(10), 0, FEMALE, 0);
  sim.selected_being = 1;
  being_remove(&w);
  EXPECT_EQ(sim.number_beings, 0u);
  EXPECT_EQ(sim.selected_being, -1);
  ASSERT_EQ(w.errors.number_errors, 1);
  EXPECT_STREQ(w.errors.error_array[0], "No Apes remain start new run");
  being_tidy(&sim);
  being_remove(&w);
  EXPECT_EQ(sim.selected_being, -1);
  EXPECT_EQ(w.errors.number_errors, 1);
}
