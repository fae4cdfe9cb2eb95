// The beings under non-default parameters: every lever moves the rule it names by the
// amount worked out by hand, and nothing else. Each test puts the defaults back.
#include "being_world.h"

namespace {

class BeingParams : public BeingWorld {
 protected:
  void SetUp() override {
    BeingWorld::SetUp();
    sim.params = sim_params{};
  }
  void TearDown() override { sim.params = sim_params{}; }
};

}  // namespace

TEST_F(BeingParams, MealAndFullEnergy) {
  struct row {
    int32_t meal, full;
    uint16_t energy, after;
  };
  const row rows[] = {
      {240, 3840, 3800, 4040},   // the defaults
      {100, 3840, 3800, 3900},   // a smaller meal
      {240, 3000, 3500, 3500},   // full sooner: not hungry at 3500
      {240, 4000, 3900, 4140},   // eats on past 3840
      {1023, 4096, 4095, 5118},  // the largest reachable energy stays below 5120
  };
  for (const row& r : rows) {
    SetUp();
    sim.params.meal_energy = r.meal;
    sim.params.full_energy = r.full;
    fill(200);
    place(at(100), at(100), 0, MALE, r.energy);
    being_cycle(&w, 0);
    EXPECT_EQ(sim.beings[0].energy, r.after) << "meal " << r.meal << " full " << r.full;
  }
}

TEST_F(BeingParams, HungerAndDaytimeDecideWhoIsAwake) {
  struct row {
    uint16_t time;
    uint16_t energy;
    int32_t hunger, day_start, day_end;
    uint8_t level;
  };
  const row rows[] = {
      {0, 1280, 1280, 352, 1183, 0},    // fed at night: asleep
      {0, 1280, 1281, 352, 1183, 1},    // the same being counts as hungry with a higher threshold
      {0, 0, 0, 352, 1183, 0},          // a threshold of 0: nobody is hungry
      {351, 2000, 1280, 300, 1183, 2},  // an earlier morning
      {352, 2000, 1280, 400, 1183, 0},  // a later one
      {1184, 2000, 1280, 352, 1200, 2},
      {600, 2000, 1280, 700, 500, 0},  // a window that ends before it starts has no day
  };
  for (const row& r : rows) {
    SetUp();
    sim.params.hunger_energy = r.hunger;
    sim.params.day_start = r.day_start;
    sim.params.day_end = r.day_end;
    fill(200);
    sim.land->time = r.time;
    place(at(20), at(10), 0, MALE, r.energy, 0);
    EXPECT_EQ(being_awake(&sim, 0), r.level) << "time " << r.time << " hunger " << r.hunger;
  }
}

TEST_F(BeingParams, SleepAndMovementCosts) {
  // Level land at 200 (a pool at 60 in cell (50, 50)); a being facing 0. The cost is
  // (((k * k) >> 9) + base) >> 2 with k = 512 * speed / divisor on level ground.
  struct row {
    int32_t sleep, land, water, divisor;
    uint16_t time;
    int32_t column;
    uint8_t speed;
    uint16_t cost;
  };
  const row rows[] = {
      {7, 5, 9, 80, 100, 100, 0, 7},     // asleep at night: the sleep cost
      {1, 5, 9, 80, 600, 100, 17, 6},    // k = 108: (22 + 5) >> 2
      {1, 21, 9, 80, 600, 100, 17, 10},  // (22 + 21) >> 2
      {1, 5, 9, 40, 600, 100, 17, 24},   // k = 217: (91 + 5) >> 2
      {1, 5, 9, 1000, 600, 100, 39, 1},  // k = 19: (0 + 5) >> 2
      {1, 5, 17, 80, 600, 50, 0, 4},     // at rest in water: (0 + 17) >> 2
  };
  for (const row& r : rows) {
    SetUp();
    sim.params.sleep_cost = r.sleep;
    sim.params.move_cost_land = r.land;
    sim.params.move_cost_water = r.water;
    sim.params.move_speed_divisor = r.divisor;
    fill(200);
    for (int32_t c = 40; c < 60; c++) {
      for (int32_t rw = 45; rw < 55; rw++) cell(c, rw, 60);
    }
    sim.land->time = r.time;
    place(at(r.column), at(50), 0, MALE, 3000, r.speed);
    being_tidy(&sim);
    EXPECT_EQ(sim.beings[0].energy, 3000 - r.cost) << "divisor " << r.divisor << " speed " << int(r.speed);
  }
}

TEST_F(BeingParams, OldAgeStrikesFromItsAgeWithItsLoss) {
  // A being 20 years old at midnight whose generator draws 0 first (the draw is the
  // state's second word): struck whenever its age is the old age or more.
  struct row {
    int32_t old_age, loss;
    uint16_t after;
  };
  const row rows[] = {{30, 2560, 3000}, {21, 2560, 3000}, {20, 2560, 440}, {20, 1000, 2000}, {1, 2999, 1}};
  for (const row& r : rows) {
    SetUp();
    sim.params.old_age = r.old_age;
    sim.params.old_age_loss = r.loss;
    sim.params.sleep_cost = 0;
    fill(200);
    sim.land->time = 0;
    sim.land->day = 20 * 364;
    being_record& b = place(at(100), at(100), 0, MALE, 3000, 0);
    b.seed[0] = 5;
    b.seed[1] = 0;
    being_tidy(&sim);
    EXPECT_EQ(sim.beings[0].energy, r.after) << "old age " << r.old_age << " loss " << r.loss;
  }
}

TEST_F(BeingParams, SpeedLimitsOnLandAndInWater) {
  fill(200);
  cell(50, 50, 60);
  sim.params.land_speed_max = 10;
  sim.params.water_speed = 3;
  place(at(100), at(100), 0, MALE, 3900, 12);  // level land gives 17, held to 10: falls to 10
  place(at(100), at(120), 0, MALE, 3900, 9);   // below the limit: rises by 1
  place(at(50), at(50), 0, MALE, 3900, 0);     // fed and awake in water: rises towards 3
  place(at(50), at(50), 0, MALE, 3900, 8);     // falls by at most 3 towards 3
  for (uint32_t i = 0; i < 4; i++) being_cycle(&w, i);
  EXPECT_EQ(sim.beings[0].speed, 10);
  EXPECT_EQ(sim.beings[1].speed, 10);
  EXPECT_EQ(sim.beings[2].speed, 1);
  EXPECT_EQ(sim.beings[3].speed, 5);
}

TEST_F(BeingParams, ConceptionAgeAndDistance) {
  struct row {
    int32_t age, distance;
    uint16_t dx, day;
    bool child;
  };
  const row rows[] = {
      {30, 2, 1, 31, true}, {30, 2, 2, 31, false},  // the defaults: 4 is too far
      {30, 4, 2, 31, true}, {100, 2, 0, 100, false}, {100, 2, 0, 101, true}, {0, 0, 0, 1, true}, {0, 0, 1, 1, false},
  };
  for (const row& r : rows) {
    SetUp();
    sim.params.conceive_age = r.age;
    sim.params.conceive_distance = r.distance;
    fill(150);
    sim.land->day = r.day;
    place(at(100), at(100), 9, FEMALE);
    place(static_cast<uint16_t>(at(100) + r.dx), at(100), 0, 0xAAAA);
    being_cycle(&w, 0);
    EXPECT_EQ(sim.number_beings, r.child ? 3u : 2u) << "age " << r.age << " distance " << r.distance << " dx " << r.dx;
  }
}

TEST_F(BeingParams, NewbornsTakeTheBirthEnergyAndBrainWeights) {
  sim.params.birth_energy = 1000;
  sim.params.brain_awake_neighbour = 1;
  sim.params.brain_awake_self = 2;
  sim.params.brain_awake_change = 3;
  sim.params.brain_asleep_neighbour = 4;
  sim.params.brain_asleep_self = 5;
  sim.params.brain_asleep_change = 65535;
  being_init(&sim, 0, -25024);
  ASSERT_EQ(sim.number_beings, 1u);
  EXPECT_EQ(sim.beings[0].energy, 1000);
  const uint16_t expected[6] = {1, 2, 3, 4, 5, 65535};
  for (int k = 0; k < 6; k++) EXPECT_EQ(sim.beings[0].brain_state[k], expected[k]) << k;
  // The same code places the being where it always does: the parameters move no draw.
  EXPECT_EQ(sim.beings[0].x, 11260);
  EXPECT_EQ(sim.beings[0].y, 8104);
}
