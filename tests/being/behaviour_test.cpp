// Waking and sleeping, the behaviour cycle (eating, speed, partner search, turning
// uphill, wobble, flags), the line of sight and the control layer's moves.
#include "being_world.h"

#include "util/io.h"

TEST_F(BeingWorld, AwakeLevels) {
  fill(200);
  cell(10, 10, 60);
  struct row {
    uint16_t time;
    int32_t column;
    uint16_t energy;
    uint8_t speed;
    uint8_t level;
  };
  const row rows[] = {
      {351, 20, 2000, 0, 0}, {352, 20, 2000, 0, 2}, {1183, 20, 2000, 0, 2}, {1184, 20, 2000, 0, 0},
      {0, 10, 2000, 0, 2},   {0, 20, 1279, 0, 1},   {0, 20, 1280, 0, 0},    {0, 20, 2000, 1, 1},
  };
  for (const row& r : rows) {
    SetUp();
    fill(200);
    cell(10, 10, 60);
    sim.land->time = r.time;
    place(at(r.column), at(10), 0, MALE, r.energy, r.speed);
    EXPECT_EQ(being_awake(&sim, 0), r.level) << "time " << r.time << " column " << r.column;
  }
}

TEST_F(BeingWorld, StandingStillOnLandEatsUpTo3840) {
  struct row {
    uint16_t energy;
    uint16_t after;
    uint8_t state;
  };
  const row rows[] = {
      {3800, 4040, BEING_STATE_AWAKE | BEING_STATE_HUNGRY | BEING_STATE_EATING},
      {3839, 4079, BEING_STATE_AWAKE | BEING_STATE_HUNGRY | BEING_STATE_EATING},
      {3840, 3840, BEING_STATE_AWAKE},
  };
  for (const row& r : rows) {
    SetUp();
    fill(200);
    place(at(100), at(100), 0, MALE, r.energy);
    being_cycle(&w, 0);
    EXPECT_EQ(sim.beings[0].energy, r.after);
    EXPECT_EQ(sim.beings[0].state, r.state);
  }
}

TEST_F(BeingWorld, SpeedFollowsTheSlope) {
  // A step down between columns 100 and 101, facing along increasing x: a step of 30
  // gives a slope speed of ((30 * 840 >> 5) / 3 + 280) >> 4 = 33; a step of 60 gives
  // 50, clamped to 39; level ground gives 17.
  struct row {
    uint8_t step;
    uint8_t speed, after;
  };
  const row rows[] = {{0, 0, 1},    {0, 17, 17},  {0, 39, 36},  {30, 32, 33},
                      {30, 33, 33}, {30, 36, 33}, {60, 38, 39}, {60, 39, 39}};
  for (const row& r : rows) {
    SetUp();
    fill(250);
    for (int32_t c = 101; c < 256; c++) {
      for (int32_t rw = 0; rw < 256; rw++) cell(c, rw, static_cast<uint8_t>(250 - r.step));
    }
    place(at(100), at(100), 0, MALE, 3900, r.speed);
    being_cycle(&w, 0);
    EXPECT_EQ(sim.beings[0].speed, r.after) << "step " << int(r.step) << " speed " << int(r.speed);
  }
}

TEST_F(BeingWorld, HungryOrDrowsyBeingsSlowDown) {
  fill(200);
  cell(50, 50, 60);
  place(at(100), at(100), 0, MALE, 1000, 5);  // hungry on land: target 0
  place(at(50), at(50), 0, MALE, 1000, 0);    // hungry in water: target 1000 >> 7 = 7
  place(at(50), at(50), 0, MALE, 1000, 9);    // above that target: falls by at most 3
  for (uint32_t i = 0; i < 3; i++) being_cycle(&w, i);
  sim.land->time = 100;                       // night
  place(at(110), at(100), 0, MALE, 2000, 2);  // awake at night on land: target 0
  being_cycle(&w, 3);
  EXPECT_EQ(sim.beings[0].speed, 2);
  EXPECT_EQ(sim.beings[1].speed, 1);
  EXPECT_EQ(sim.beings[2].speed, 7);
  EXPECT_EQ(sim.beings[3].speed, 0);
  EXPECT_EQ(sim.beings[1].state, BEING_STATE_AWAKE | BEING_STATE_HUNGRY | BEING_STATE_SWIMMING);
  EXPECT_EQ(sim.beings[2].energy, 1000);  // no eating in water
}

TEST_F(BeingWorld, PartnerSearchTakesTheNearestVisibleOfTheOtherSex) {
  fill(150);
  being_record& me = place(at(100), at(100), 0, FEMALE);
  place(at(104), at(100), 0, FEMALE);  // same sex: ignored
  place(at(98), at(100), 0, MALE);     // nearer but behind her
  place(at(110), at(100), 0, MALE);    // visible, farther
  place(at(106), at(103), 0, 0);       // visible, nearest ahead; gene 0 is male too
  being_cycle(&w, 0);
  // Turned towards slot 4, six cells along and three across: at most 7 steps.
  EXPECT_EQ(me.facing, io_turn_towards(6 * 64, 3 * 64, 0, 3));
  EXPECT_EQ(me.speak, 1);
  EXPECT_EQ(sim.speaking, 1);
  EXPECT_EQ(me.state & BEING_STATE_SPEAKING, BEING_STATE_SPEAKING);

  // Hidden behind a hill the nearest ahead loses to the next one, which lies
  // off to the side (so the turn tells which one was chosen).
  SetUp();
  fill(150);
  cell(103, 100, 220);
  place(at(100), at(100), 0, FEMALE);
  place(at(106), at(100), 0, MALE);
  place(at(100), at(110), 0, MALE);  // abeam: visible
  being_cycle(&w, 0);
  EXPECT_EQ(sim.beings[0].facing, io_turn_towards(0, 640, 0, 3));
  EXPECT_EQ(sim.beings[0].speak, 1);
}

TEST_F(BeingWorld, EquallyNearCandidatesGoToTheLowerSlot) {
  fill(150);
  place(at(100), at(100), 0, MALE);
  place(at(100), at(105), 0, FEMALE);
  place(at(100), at(95), 0, FEMALE);  // both abeam, at the same distance
  being_cycle(&w, 0);
  EXPECT_EQ(sim.beings[0].facing, io_turn_towards(0, 320, 0, 3));
}

TEST_F(BeingWorld, NoPartnerMeansSilence) {
  fill(150);
  being_record& me = place(at(100), at(100), 0, FEMALE);
  me.speak = 1;
  place(at(102), at(100), 0, FEMALE);  // two females never pair
  being_cycle(&w, 0);
  EXPECT_EQ(me.speak, 0);
  EXPECT_EQ(sim.speaking, 0);
  EXPECT_EQ(me.state & BEING_STATE_SPEAKING, 0);

  // Sex genes 2 and 0 differ, so two males of those genes do speak to each other.
  SetUp();
  fill(150);
  place(at(100), at(100), 0, MALE);
  place(at(102), at(100), 0, 0);
  being_cycle(&w, 0);
  EXPECT_EQ(sim.beings[0].speak, 1);
}

TEST_F(BeingWorld, ConceptionNeedsClosenessAndAge) {
  struct row {
    uint16_t dx, dy;
    uint16_t day, date_of_birth;
    bool child;
  };
  const row rows[] = {
      {1, 1, 31, 0, true},  {0, 0, 31, 0, true},       {2, 0, 31, 0, false},
      {0, 0, 30, 0, false}, {0, 0, 100, 36000, false}, {1, 0, 20000, 19000, true},
  };
  for (const row& r : rows) {
    SetUp();
    fill(150);
    sim.land->day = r.day;
    being_record& mother = place(at(100), at(100), 9, FEMALE);
    mother.date_of_birth = r.date_of_birth;
    place(static_cast<uint16_t>(at(100) + r.dx), static_cast<uint16_t>(at(100) + r.dy), 0, 0xAAAA);
    being_cycle(&w, 0);
    EXPECT_EQ(sim.number_beings, r.child ? 3u : 2u) << r.dx << "," << r.dy << " day " << r.day;
    EXPECT_EQ((mother.state & BEING_STATE_REPRODUCING) != 0, r.child);
    EXPECT_EQ(mother.speak, 1);
    if (r.child) {
      EXPECT_EQ(sim.beings[2].x, mother.x);
      EXPECT_EQ(sim.beings[2].facing, 9);  // the mother's facing at the start of the cycle
      EXPECT_EQ(sim.beings[2].date_of_birth, r.day);
    }
  }
  // A male never conceives, however close.
  SetUp();
  fill(150);
  sim.land->day = 100;
  place(at(100), at(100), 0, MALE);
  place(at(100), at(100), 0, FEMALE);
  being_cycle(&w, 0);
  EXPECT_EQ(sim.number_beings, 2u);
}

TEST_F(BeingWorld, FullArrayStillFlagsReproducing) {
  fill(150);
  sim.land->day = 100;
  place(at(100), at(100), 0, FEMALE);
  place(at(100), at(100), 0, MALE);
  sim.number_beings = sim.max_beings - 1;
  being_cycle(&w, 0);
  EXPECT_EQ(sim.number_beings, sim.max_beings - 1);
  EXPECT_EQ(sim.beings[0].state & BEING_STATE_REPRODUCING, BEING_STATE_REPRODUCING);
}

TEST_F(BeingWorld, WaterNeverSearchesAndTurnsUphill) {
  // Water up to column 60, land from column 61; the being swims near the shore,
  // heading along it (64). Of the side looks three cells ahead, 64 + 5 stays in
  // the water and 64 - 5 reaches the shore: 59; then 55 and 63 both reach the shore
  // (63 wins the tie); 66 is water and 60 shore: 60; 62 and 58 both shore: 62.
  fill(200);
  for (int32_t c = 0; c <= 60; c++) {
    for (int32_t r = 0; r < 256; r++) cell(c, r, 50);
  }
  being_record& me = place(3900, at(100), 64, FEMALE);
  me.speak = 1;
  place(3900, at(100), 0, MALE);
  sim.land->day = 100;
  being_cycle(&w, 0);
  EXPECT_EQ(me.facing, 62);
  EXPECT_EQ(sim.number_beings, 2u);
  EXPECT_EQ(me.speak, 1);  // kept as it was
  EXPECT_EQ(sim.speaking, 0);
  EXPECT_EQ(me.state, BEING_STATE_AWAKE | BEING_STATE_SWIMMING);
  EXPECT_EQ(me.speed, 1);  // towards 12 in water, one step a cycle
  being_cycle(&w, 0);
  EXPECT_EQ(me.state, BEING_STATE_AWAKE | BEING_STATE_SWIMMING | BEING_STATE_MOVING);
}

TEST_F(BeingWorld, LandFacingWaterTurnsAndHalvesTheSlopeSpeed) {
  fill(150);
  for (int32_t r = 0; r < 256; r++) {
    for (int32_t c = 103; c < 256; c++) cell(c, r, 60);
  }
  place(at(100), at(100), 0, MALE, 3900, 9);
  being_cycle(&w, 0);
  // Level ground: slope speed 17, halved to 8; the speed falls from 9 to 8.
  EXPECT_EQ(sim.beings[0].speed, 8);
  EXPECT_NE(sim.beings[0].facing, 0);
  EXPECT_EQ(sim.beings[0].speak, 0);
}

TEST_F(BeingWorld, WobbleFromTheBrainCentreOrTheOwnGenerator) {
  fill(150);
  being_record& thinker = place(at(100), at(100), 100, MALE);
  w.offbuffer[thinker.brain + BRAIN_CENTRE] = 0xE0;  // >> 5 is 7: a turn of -3
  being_cycle(&w, 0);
  EXPECT_EQ(thinker.facing, 97);
  EXPECT_EQ(thinker.seed[0], 1);  // the generator is not drawn

  SetUp();
  fill(150);
  sim.beings[0].brain = 0;
  being_record& plain = place(at(100), at(100), 100, MALE);
  being_cycle(&w, 0);
  // From (1, 2) the draw is 2: io_spread_byte(2) = 1.
  EXPECT_EQ(plain.facing, 101);
  EXPECT_EQ(plain.seed[0], 2);
  EXPECT_EQ(plain.seed[1], 53290);
}

TEST_F(BeingWorld, LineOfSightCases) {
  fill(150);
  cell(105, 100, 200);  // a hill five cells along x
  place(at(100), at(100), 0, MALE);
  struct row {
    uint8_t facing;
    int32_t dx, dy;
    uint8_t seen;
  };
  const row rows[] = {
      {0, 0, 0, 1},     {128, 0, 0, 1},     // same position, any heading
      {0, -200, 0, 0},  {128, -200, 0, 1},  // behind, then ahead
      {0, 0, 500, 1},   {0, 0, -500, 1},    // abeam passes
      {128, 31, 31, 1},                     // 0 .. 63 units up both axes: same cell
      {0, -1, 0, 0},    {0, -32, 10, 0},    // one unit back is a cell behind
      {0, 640, 0, 0},   {0, 256, 0, 1},     // past the hill, before it
      {0, 640, 192, 1}, {0, 0, 640, 1},     // the line passes beside the hill
  };
  for (const row& r : rows) {
    sim.beings[0].facing = r.facing;
    EXPECT_EQ(being_los(&sim, 0, static_cast<uint16_t>(at(100) + r.dx), static_cast<uint16_t>(at(100) + r.dy)), r.seen)
        << "facing " << int(r.facing) << " offset " << r.dx << "," << r.dy;
  }
}

TEST_F(BeingWorld, LineOfSightOverWaterAndUpToAHigherTarget) {
  fill(60);  // water counts as ground at 128
  cell(100, 100, 150);
  cell(103, 100, 127);
  place(at(100), at(100), 0, MALE);
  EXPECT_EQ(being_los(&sim, 0, at(110), at(100)), 1);
  // A target on a high cell sees over a lower rise that the ray passes above.
  cell(110, 100, 250);
  cell(108, 100, 180);
  EXPECT_EQ(being_los(&sim, 0, at(110), at(100)), 1);
  cell(108, 100, 240);
  EXPECT_EQ(being_los(&sim, 0, at(110), at(100)), 0);
}

TEST_F(BeingWorld, GroundAgainstTheRay) {
  fill(60);
  cell(5, 5, 131);
  cell(6, 5, 130);
  being_ray ray = {130, 0, 0, sim.land};
  EXPECT_EQ(being_ground(5, 5, &ray), 1);
  EXPECT_EQ(being_ground(6, 5, &ray), 0);
  EXPECT_EQ(being_ground(7, 5, &ray), 0);              // water is 128
  EXPECT_EQ(being_ground(5 + 256, 5 - 256, &ray), 1);  // the map wraps, the ray does not
  ray.gx = 512;                                        // one unit higher per cell along x
  ray.z0 = 125;
  EXPECT_EQ(being_ground(5, 5, &ray), 1);  // ray 130
  EXPECT_EQ(being_ground(6, 5, &ray), 0);  // ray 131
}

TEST(BeingMove, TurnsWalksAndNudges) {
  struct row {
    uint16_t x, y;
    uint8_t facing;
    int32_t amount;
    being_move_kind mode;
    uint16_t x2, y2;
    uint8_t facing2;
  };
  constexpr being_move_kind T = being_move_kind::turn, W = being_move_kind::walk, N = being_move_kind::nudge;
  const row rows[] = {
      {1000, 1000, 255, -1, T, 1000, 1000, 0}, {1000, 1000, 5, 10, T, 1000, 1000, 251},
      {1000, 1000, 0, 32, W, 1052, 1000, 0},   {16380, 1000, 0, 32, W, 0, 1000, 0},
      {1000, 1000, 64, 32, W, 1000, 1052, 64}, {1000, 1000, 0, -32, W, 947, 1000, 0},
      {1000, 1000, 0, 0, N, 1000, 1100, 0},    {1000, 1000, 0, 1, N, 1000, 900, 0},
      {1000, 1000, 0, 2, N, 1100, 1000, 0},    {1000, 1000, 0, 3, N, 900, 1000, 0},
      {1000, 50, 0, 1, N, 1000, 16383, 0},     {16300, 1000, 0, 2, N, 0, 1000, 0},
  };
  for (const row& r : rows) {
    being_record b{};
    b.x = r.x;
    b.y = r.y;
    b.facing = r.facing;
    being_move(&b, r.amount, r.mode);
    EXPECT_EQ(b.x, r.x2);
    EXPECT_EQ(b.y, r.y2);
    EXPECT_EQ(b.facing, r.facing2);
  }
}

TEST(BeingMove, ExtremeAmountsStayDefinedAndOnTheMap) {
  for (int32_t amount : {INT32_MIN, INT32_MAX, -1000000, 1000000}) {
    for (being_move_kind mode : {being_move_kind::turn, being_move_kind::walk, being_move_kind::nudge}) {
      being_record b{};
      b.x = 65535;  // as a loaded file may leave it
      b.y = 20000;
      b.facing = 37;
      being_move(&b, amount, mode);
      if (mode != being_move_kind::turn) {
        EXPECT_LE(b.x, 16383);
        EXPECT_LE(b.y, 16383);
      }
    }
  }
}
