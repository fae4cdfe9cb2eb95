// The census the front ends report, on a hand-made population whose sexes, energies
// and state flags are set on purpose.
#include <gtest/gtest.h>

#include <cstring>

#include "control/census.h"
#include "core/sim.h"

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
