// The census the front ends report, on a hand-made population whose sexes, energies
// and state flags are set on purpose.
#include <gtest/gtest.h>

#include <cstring>

#include "control/census.h"
#include "control/control.h"
#include "sim/sim.h"

TEST(Census, CountsSexesEnergyAndEveryStateFlag) {
  world w;
  being_record beings[4];
  std::memset(beings, 0, sizeof beings);
  const struct {
    uint16_t id_number;
    uint16_t energy;
    uint8_t state;
  } cases[4] = {
      {0x0003, 100, BEING_STATE_ASLEEP},                                             // female, asleep
      {0x1237, 200, BEING_STATE_AWAKE | BEING_STATE_HUNGRY | BEING_STATE_EATING},    // female
      {0x0002, 300, BEING_STATE_AWAKE | BEING_STATE_SWIMMING | BEING_STATE_MOVING},  // male (gene 0 is 2)
      {0x0001, 400, BEING_STATE_AWAKE | BEING_STATE_SPEAKING},                       // male
  };
  for (int i = 0; i < 4; i++) {
    beings[i].id_number = cases[i].id_number;
    beings[i].energy = cases[i].energy;
    beings[i].state = cases[i].state;
  }
  w.sim.beings = beings;
  w.sim.number_beings = 3;  // the fourth slot is not alive and must not count
  const control_counts c = control_census(&w);
  EXPECT_EQ(c.beings, 3u);
  EXPECT_EQ(c.females, 2u);
  EXPECT_EQ(c.males, 1u);
  EXPECT_EQ(c.energy, 600u);
  EXPECT_EQ(c.awake, 2u);
  EXPECT_EQ(c.hungry, 1u);
  EXPECT_EQ(c.swimming, 1u);
  EXPECT_EQ(c.eating, 1u);
  EXPECT_EQ(c.speaking, 0u);
}

TEST(Census, NoWorldCountsNothing) {
  world w;
  w.sim.beings = nullptr;
  w.sim.number_beings = 5;
  const control_counts c = control_census(&w);
  EXPECT_EQ(c.beings, 0u);
  EXPECT_EQ(c.energy, 0u);
}

// Read without its brain code a being is the same reading with the code left empty;
// after a few hours of running some brains have a code (a brain of zeros has none).
TEST(Census, ABeingReadWithoutItsBrainCodeIsOtherwiseTheSame) {
  control_world w(control_new());
  control_init(w.get(), control_start::first, 305419896);
  for (int k = 0; k < 300; k++) control_advance(w.get(), 0, 0);
  ASSERT_GT(control_population(w.get()), 0u);
  uint32_t coded = 0;
  for (uint32_t slot = 0; slot < control_population(w.get()); slot++) {
    control_being full{};
    control_being brief{};
    ASSERT_TRUE(control_being_of(w.get(), slot, &full));
    ASSERT_TRUE(control_being_of(w.get(), slot, &brief, false));
    coded += full.brain_code[0] != 0;
    EXPECT_EQ(brief.brain_code[0], 0) << slot;
    EXPECT_EQ(brief.slot, full.slot);
    EXPECT_EQ(brief.x, full.x);
    EXPECT_EQ(brief.y, full.y);
    EXPECT_EQ(brief.facing, full.facing);
    EXPECT_EQ(brief.speed, full.speed);
    EXPECT_EQ(brief.energy, full.energy);
    EXPECT_EQ(brief.identity, full.identity);
    EXPECT_EQ(brief.female, full.female);
    EXPECT_EQ(brief.age_days, full.age_days);
    EXPECT_EQ(brief.awake, full.awake);
    EXPECT_EQ(brief.state, full.state);
    EXPECT_EQ(std::memcmp(brief.genes, full.genes, sizeof full.genes), 0) << slot;
  }
  EXPECT_GT(coded, 0u);
  control_being none{};
  EXPECT_FALSE(control_being_of(w.get(), control_population(w.get()), &none, false));
}
