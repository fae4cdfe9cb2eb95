// Allele selection, the genes of an offspring, new beings at random dry places, children
// with the sex steered by the census, the capacity rule and the newborn's brain fields.
#include "being_world.h"

TEST(BeingSelection, PureGenesDrawNothingMixedGenesDrawTwice) {
  uint16_t g[2] = {1, 2};
  EXPECT_EQ(being_selection(0, g), 0);
  EXPECT_EQ(being_selection(3, g), 1);
  EXPECT_EQ(g[0], 1);
  EXPECT_EQ(g[1], 2);
  // From (1, 2) the draws are 2, 53290, 53291, 47166: 2 >> 10 is even, 53291 >> 14 is odd.
  EXPECT_EQ(being_selection(2, g), 0);
  EXPECT_EQ(being_selection(1, g), 1);  // a value of 1 behaves like 2
  EXPECT_EQ(g[0], 47166);
  EXPECT_EQ(g[1], 3);
}

TEST(BeingGenetics, CombinesAllelesGeneByGene) {
  uint16_t g[2] = {1, 2};
  EXPECT_EQ(being_genetics(0xFFFF, 0x0000, g), 0xAAAA);  // one allele of each: value 2
  EXPECT_EQ(being_genetics(0xFFFF, 0xFFFF, g), 0xFFFF);
  EXPECT_EQ(being_genetics(0x0000, 0x0000, g), 0x0000);
  EXPECT_EQ(g[0], 1);  // pure genes draw nothing
  // Gene 0 of value 2 in both: alleles 0 (second word, drawn first) and 1 make 2.
  EXPECT_EQ(being_genetics(0xFFFE, 0x0002, g), 0xAAAA);
  EXPECT_EQ(g[0], 47166);
}

// New beings on the island of the seeds (30818, 24303), the first three of its start-up.
struct new_being {
  int32_t code;
  uint16_t x, y;
  uint8_t facing;
  uint16_t id_number, seed0, seed1;
};
constexpr new_being FIRST_THREE[] = {
    {-25024, 11260, 8104, 154, 10922, 33441, 12939},
    {-39967, 5564, 9620, 86, 41890, 24444, 43468},
    {-44287, 7776, 7288, 189, 747, 13334, 35586},
};

TEST_F(BeingWorld, NewBeingsOnTheSeedIsland) {
  ASSERT_EQ(sim.land->genetics[0], 30818);
  ASSERT_EQ(sim.land->genetics[1], 24303);
  sim.land->time = 0;
  sim.land->day = 0;
  for (const new_being& e : FIRST_THREE) {
    uint32_t slot = sim.number_beings;
    EXPECT_EQ(being_init(&sim, 0, e.code), 0);
    ASSERT_EQ(sim.number_beings, slot + 1);
    const being_record& b = sim.beings[slot];
    EXPECT_EQ(b.x, e.x);
    EXPECT_EQ(b.y, e.y);
    EXPECT_EQ(b.facing, e.facing);
    EXPECT_EQ(b.id_number, e.id_number);
    EXPECT_EQ(b.seed[0], e.seed0);
    EXPECT_EQ(b.seed[1], e.seed1);
    EXPECT_EQ(b.energy, 3855);
    EXPECT_EQ(b.speed, 0);
    EXPECT_EQ(b.date_of_birth, 0);
    EXPECT_GE(land_height(sim.land, b.x >> 6, b.y >> 6), 128);
    const uint16_t brain_default[6] = {171, 0, 146, 86, 501, 73};
    for (int i = 0; i < 6; i++) EXPECT_EQ(b.brain_state[i], brain_default[i]);
  }
  // The first being's place is the first dry one among the places drawn after the
  // three discarded draws: the two before it are water.
  uint16_t g[2] = {25024, 58483};
  for (int i = 0; i < 3; i++) reference_random(g);
  uint16_t places[3][2];
  for (auto& p : places) {
    p[0] = static_cast<uint16_t>((reference_random(g) & 4095) * 4);
    p[1] = static_cast<uint16_t>((reference_random(g) & 4095) * 4);
  }
  EXPECT_LT(land_height(sim.land, places[0][0] >> 6, places[0][1] >> 6), 128);
  EXPECT_LT(land_height(sim.land, places[1][0] >> 6, places[1][1] >> 6), 128);
  EXPECT_EQ(places[2][0], 11260);
  EXPECT_EQ(places[2][1], 8104);
}

TEST_F(BeingWorld, StartUpSeedsTheSameFirstThree) {
  sim_init(&w, sim_start::new_island, WORLD_SEED, SIM_LAND_OFFSET, SIM_SCRATCH_OFFSET);
  ASSERT_EQ(sim.number_beings, sim.max_beings / 4);
  for (uint32_t i = 0; i < 3; i++) {
    EXPECT_EQ(sim.beings[i].x, FIRST_THREE[i].x);
    EXPECT_EQ(sim.beings[i].y, FIRST_THREE[i].y);
    EXPECT_EQ(sim.beings[i].facing, FIRST_THREE[i].facing);
    EXPECT_EQ(sim.beings[i].id_number, FIRST_THREE[i].id_number);
    EXPECT_EQ(sim.beings[i].seed[0], FIRST_THREE[i].seed0);
    EXPECT_EQ(sim.beings[i].seed[1], FIRST_THREE[i].seed1);
  }
}

TEST_F(BeingWorld, AllWaterKeepsTheTwentiethPlace) {
  fill(60);
  being_init(&sim, 0, -1234);
  uint16_t g[2] = {1234, 58483};
  for (int i = 0; i < 3; i++) reference_random(g);
  uint16_t x = 0, y = 0;
  for (int place = 0; place < 20; place++) {
    x = static_cast<uint16_t>((reference_random(g) & 4095) * 4);
    y = static_cast<uint16_t>((reference_random(g) & 4095) * 4);
  }
  EXPECT_EQ(sim.beings[0].x, x);
  EXPECT_EQ(sim.beings[0].y, y);
}

TEST_F(BeingWorld, CodeMinus65536IsSeedWordZero) {
  being_init(&sim, 0, -65536);
  being_init(&sim, 0, INT32_MIN);  // also seed word 0, without overflow
  ASSERT_EQ(sim.number_beings, 2u);
  EXPECT_EQ(sim.beings[0].x, sim.beings[1].x);
  EXPECT_EQ(sim.beings[0].seed[0], sim.beings[1].seed[0]);
  EXPECT_EQ(sim.beings[0].seed[1], sim.beings[1].seed[1]);
}

TEST_F(BeingWorld, OneSlotStaysFree) {
  ASSERT_EQ(sim.max_beings, 151u);
  for (int i = 1; i <= 200; i++) being_init(&sim, 0, -i);
  EXPECT_EQ(sim.number_beings, 150u);
  being_init(&sim, 0, 0);  // a child is refused too
  EXPECT_EQ(sim.number_beings, 150u);
}

TEST_F(BeingWorld, SlotWithoutBrainGetsNoCoefficients) {
  sim.beings[0].brain = 0;
  being_init(&sim, 0, -7);
  for (uint16_t v : sim.beings[0].brain_state) EXPECT_EQ(v, 0);
  EXPECT_EQ(sim.beings[0].brain, 0u);
}

// The draws of a child's path, spelled out step by step.
struct child_draws {
  uint16_t r;          // the draw that steers the sex
  uint16_t mother[2];  // the mother's generator afterwards
  uint16_t child[2];   // the child's generator
};
static child_draws reference_child(const uint16_t mother_seed[2], uint16_t father, uint16_t time) {
  child_draws d;
  uint16_t g[2] = {mother_seed[0], mother_seed[1]};
  for (int i = 0; i < 3; i++) reference_random(g);
  g[1] = father;
  for (int i = 0; i < 2; i++) reference_random(g);
  g[1] = time;
  for (int i = 0; i < 4; i++) reference_random(g);
  d.r = reference_random(g);
  d.mother[0] = g[0];
  d.mother[1] = g[1];
  for (int i = 0; i < 3; i++) reference_random(g);
  d.child[0] = g[0];
  d.child[1] = g[1];
  return d;
}

TEST_F(BeingWorld, ChildTakesMothersPlaceAndAdvancesHerGenerator) {
  // Pure genes in both parents: the genes cost no draws and are 0xAAAA.
  being_record& mother = place(5000, 6000, 77, 0xFFFF, 1000, 20);
  mother.seed[0] = 111;
  mother.seed[1] = 222;
  sim.land->time = 700;
  sim.land->day = 4321;
  const uint16_t start[2] = {111, 222};
  child_draws d = reference_child(start, 0, 700);

  being_init(&sim, 0, 0);  // a father with id_number 0 passes code 0: a child
  ASSERT_EQ(sim.number_beings, 2u);
  const being_record& child = sim.beings[1];
  EXPECT_EQ(child.x, 5000);
  EXPECT_EQ(child.y, 6000);
  EXPECT_EQ(child.facing, 77);
  EXPECT_EQ(child.id_number, 0xAAAA);
  EXPECT_EQ(child.energy, 3855);
  EXPECT_EQ(child.speed, 0);
  EXPECT_EQ(child.date_of_birth, 4321);
  EXPECT_EQ(child.seed[0], d.child[0]);
  EXPECT_EQ(child.seed[1], d.child[1]);
  EXPECT_EQ(mother.seed[0], d.mother[0]);
  EXPECT_EQ(mother.seed[1], d.mother[1]);
  EXPECT_EQ(mother.energy, 1000);
}

TEST_F(BeingWorld, CensusSteersTheChildsSex) {
  struct ratio {
    uint32_t rf, rm;
  };
  const ratio ratios[] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}, {1, 2}, {2, 1}, {3, 7}};
  bool seen_q_zero = false, seen_q_other = false;
  for (const ratio& c : ratios) {
    for (uint16_t father : {uint16_t(0x0000), uint16_t(0xFFFF)}) {  // inherited male, female
      for (uint16_t time = 0; time < 12; time++) {
        SetUp();
        being_record& mother = place(5000, 6000, 0, 0xFFFF);
        mother.seed[0] = 4660;
        mother.seed[1] = 22136;
        sim.land->time = time;
        sim.ratio_female = c.rf;
        sim.ratio_male = c.rm;
        const uint16_t start[2] = {4660, 22136};
        const uint16_t r = reference_child(start, father, time).r;
        uint16_t sex = father ? 3 : 2;
        if (c.rf != c.rm) {
          uint32_t q = (r >> 2) % (c.rf + c.rm);
          if (c.rf + c.rm > 1) (q == 0 ? seen_q_zero : seen_q_other) = true;
          sex = (c.rf < c.rm) == (q != 0) ? 3 : 2;
        }
        being_init(&sim, 0, father);
        ASSERT_EQ(sim.number_beings, 2u);
        EXPECT_EQ(sim.beings[1].id_number & 3, sex) << c.rf << ":" << c.rm << " time " << time;
        EXPECT_EQ(sim.beings[1].id_number >> 2, (father ? 0xFFFF : 0xAAAA) >> 2);
      }
    }
  }
  EXPECT_TRUE(seen_q_zero);
  EXPECT_TRUE(seen_q_other);
}
