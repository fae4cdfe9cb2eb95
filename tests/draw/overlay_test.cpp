// The frame and its overlay: clock hands and dials, the selected being's marks, genes
// and sex symbol, the rate counter, the brain view and the mended out-of-range cases.
#include "draw_world.h"

TEST_F(DrawWorld, ClockHandsAndDialsPointAsTheClockSays) {
  sim.selected_being = -1;
  struct row {
    uint16_t time, day;
    std::vector<std::pair<int, int>> lit, dark;
  };
  const row rows[] = {
      // All four point up: hour hand to (25, 15), minute hand to (25, 12).
      {0, 0, {{25, 15}, {25, 12}, {33, 21}, {17, 21}}, {{25, 11}, {35, 25}, {37, 25}, {21, 25}}},
      // Three in the morning: the hour hand points right, the minute hand up.
      {180, 0, {{35, 25}, {30, 25}, {25, 12}}, {{36, 25}}},
      // Day 7: the month dial points right; day 91: the year dial points right.
      {0, 7, {{37, 25}, {33, 25}}, {{33, 21}}},
      {0, 91, {{21, 25}}, {{17, 21}}},
  };
  for (const row& r : rows) {
    sim.land->time = r.time;
    sim.land->day = r.day;
    draw_cycle(&w, 0);
    for (const auto& p : r.lit) EXPECT_EQ(at(p.first, p.second), DRAW_INK) << r.time << "/" << r.day;
    for (const auto& p : r.dark) EXPECT_EQ(at(p.first, p.second), 0) << r.time << "/" << r.day;
  }
}

TEST_F(DrawWorld, SpeedAndEnergyMarksAndOutOfRangeValuesStayInside) {
  sim.selected_being = static_cast<int32_t>(add(100, 100));
  being_record& b = sim.beings[0];
  auto mark = [&](int x0, int y) {
    for (int x = x0; x <= x0 + 6; x++)
      if (at(x, y) != DRAW_INK) return false;
    return true;
  };
  b.energy = 3840;
  b.speed = 39;
  draw_cycle(&w, 0);
  EXPECT_TRUE(mark(449, 15));
  EXPECT_TRUE(mark(431, 6));
  b.energy = 127;
  b.speed = 0;
  draw_cycle(&w, 0);
  EXPECT_TRUE(find(DRAW_INK, 449, 6, 456, 45).empty());
  EXPECT_TRUE(find(DRAW_INK, 431, 6, 438, 45).empty());
  // A loaded file may carry any speed and energy: marks that would stand above the
  // buffer are dropped, and nothing else in either buffer changes.
  std::vector<uint8_t> plain(block_, block_ + 262144 + 65536);
  for (auto [speed, energy] : {std::pair{46, 5888}, {255, 65535}, {200, 30000}}) {
    b.speed = static_cast<uint8_t>(speed);
    b.energy = static_cast<uint16_t>(energy);
    draw_cycle(&w, 0);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), block_)) << speed << "/" << energy;
  }
  b.speed = 45;
  b.energy = 5887;
  draw_cycle(&w, 0);
  EXPECT_TRUE(mark(431, 0));
  EXPECT_TRUE(mark(449, 0));
}

TEST_F(DrawWorld, GenesAndSexSymbol) {
  sim.selected_being = static_cast<int32_t>(add(100, 100));
  being_record& b = sim.beings[0];
  b.id_number = 3 | (1 << 2) | (2 << 4);  // female; genes 1 and 2 single, the rest 0
  draw_cycle(&w, 0);
  EXPECT_EQ(at(450, 56), DRAW_INK);
  EXPECT_EQ(at(450, 57), DRAW_INK);
  EXPECT_EQ(at(450, 61), DRAW_INK);
  EXPECT_EQ(at(450, 62), 150);
  EXPECT_EQ(at(450, 66), DRAW_INK);
  EXPECT_EQ(at(450, 71), 150);
  EXPECT_EQ(at(486, 86), DRAW_INK);  // the cross
  EXPECT_EQ(at(495, 66), 150);
  b.id_number = 2;
  draw_cycle(&w, 0);
  EXPECT_EQ(at(450, 57), 150);
  EXPECT_EQ(at(486, 86), 150);
  EXPECT_EQ(at(495, 66), DRAW_INK);  // the arrow
  EXPECT_EQ(at(493, 66), DRAW_INK);
}

TEST_F(DrawWorld, FacingNeedlePointsWhereTheBeingWalks) {
  sim.selected_being = static_cast<int32_t>(add(100, 100));
  // 13 pixels from the compass centre (486, 25): facing 0 right, 64 down, 128 left, 192 up.
  struct row {
    uint8_t facing;
    std::pair<int, int> tip, beyond;
  };
  for (const row& r : {row{0, {499, 25}, {500, 25}},
                       {64, {486, 38}, {486, 39}},
                       {128, {473, 25}, {472, 25}},
                       {192, {486, 12}, {486, 11}}}) {
    sim.beings[0].facing = r.facing;
    draw_cycle(&w, 0);
    EXPECT_EQ(at(r.tip.first, r.tip.second), DRAW_INK) << int(r.facing);
    EXPECT_NE(at(r.beyond.first, r.beyond.second), DRAW_INK) << int(r.facing);
  }
}

TEST_F(DrawWorld, PositionsBeyondTheIslandWrapOntoItsCells) {
  // A loaded file may carry positions past 16383: the marks and the view use the cell
  // taken modulo 256, and every byte of both views stays inside its buffer.
  sim.selected_being = static_cast<int32_t>(add(0, 0, 37));
  sim.beings[0].x = 65535;
  sim.beings[0].y = 65535;
  sim.beings[0].speak = 1;
  std::memset(terrain(), 3, 262144);
  draw_cycle(&w, 1);
  EXPECT_EQ(map()[255 * 256 + 255], DRAW_SEEN);
  EXPECT_EQ(map()[253 * 256 + 255], DRAW_SEEN);  // the ring two cells up
  EXPECT_EQ(map()[0], DRAW_SEEN);
  EXPECT_TRUE(find(3).empty());
  EXPECT_EQ(at(256, 256), DRAW_SEEN);
}

TEST(DrawRate, CounterText) {
  struct row {
    uint32_t cycles;
    const char* text;
  };
  for (const row& r : {row{0, "     0.0 BCPS      "},
                       {7, "     0.7 BCPS      "},
                       {12345, "  1234.5 BCPS      "},
                       {1234567, "123456.7 BCPS      "},
                       {10000000, "000000.0 BCPS      "},
                       {100, "    10.0 BCPS      "},
                       {99, "     9.9 BCPS      "}}) {
    char text[20];
    draw_rate_text(r.cycles, text);
    EXPECT_STREQ(text, r.text) << r.cycles;
  }
}

TEST_F(DrawWorld, RateCounterIsDrawnBottomRightWithTheBrainView) {
  sim.selected_being = static_cast<int32_t>(add(100, 100));
  sim.sample_cycles = 12345;
  draw_cycle(&w, 0);
  const draw_pixels ink = find(DRAW_INK, 0, 480, 512, 512);
  EXPECT_EQ(ink, draw_text("  1234.5 BCPS      ", 400, 495).set());
  int last = 0;
  for (const auto& p : ink) last = std::max(last, p.first);
  EXPECT_EQ(last, 502);
  EXPECT_EQ(w.tilt_y, 2);
  // With errors listed, or without a brain block, neither the counter nor the brain
  // view is drawn and the turn stays.
  draw_error(&w, "Unknown syntax");
  draw_cycle(&w, 0);
  EXPECT_TRUE(find(DRAW_INK, 0, 480, 512, 512).empty());
  EXPECT_EQ(w.tilt_y, 2);
  draw_error(&w, nullptr);
  sim.beings[0].brain = 0;
  draw_cycle(&w, 0);
  EXPECT_TRUE(find(DRAW_INK, 0, 480, 512, 512).empty());
  EXPECT_EQ(w.tilt_y, 2);
}

TEST_F(DrawWorld, BrainViewShowsOnlyChangedCells) {
  sim.selected_being = static_cast<int32_t>(add(100, 100));
  uint8_t* brain = being_brain(&w, &sim.beings[0]);
  for (uint32_t i = 0; i < BRAIN_CUBE; i++) brain[i] = brain[BRAIN_CUBE + i] = static_cast<uint8_t>(i * 31);
  w.tilt_y = 254;
  draw_cycle(&w, 0);
  EXPECT_EQ(w.tilt_y, 0);
  EXPECT_TRUE(find(DRAW_INK, 60, 0, 420, 470).empty());
  // Untilted and unturned (tilt 0, turn 0) the cube is seen face on: cell (16, 16, 16)
  // lands on the centre (256, 128) as a dot; cell (17, 16, 20) has depth 1152 > 0 and
  // shows as a cross at (274, 128). A change in the low five bits shows nothing.
  w.tilt_z = 0;
  const uint32_t centre = 16 + 32 * 16 + 1024 * 16;
  const uint32_t near = 17 + 32 * 16 + 1024 * 20;
  brain[centre] ^= 0x20;
  brain[near] ^= 0xE0;
  brain[5] ^= 0x1F;
  draw_cycle(&w, 0);
  EXPECT_EQ(find(DRAW_INK, 60, 0, 420, 470),
            (draw_pixels{{256, 128}, {274, 128}, {273, 128}, {275, 128}, {274, 127}, {274, 129}}));
  EXPECT_EQ(w.tilt_y, 2);
}

TEST_F(DrawWorld, FrameWithAStaleSelectionIsTheFrameWithNobodySelected) {
  sim.land->time = 400;
  sim.selected_being = -1;
  draw_cycle(&w, 1);
  std::vector<uint8_t> nobody(block_, block_ + 262144 + 65536);
  sim.selected_being = 0;  // a file loaded without beings
  sim.number_beings = 0;
  draw_cycle(&w, 1);
  EXPECT_TRUE(std::equal(nobody.begin(), nobody.end(), block_));
  EXPECT_EQ(w.tilt_y, 0);
}

TEST_F(DrawWorld, WeatherIconFollowsTheClassAtTheSelectedBeing) {
  // Flat land with zero pressure: sunny by day, clear night by night, dawn at 352.
  struct row {
    uint16_t time;
    int icon;
  };
  for (const row& r : {row{720, 0}, row{100, 3}, row{352, 6}}) {
    sim.land->time = r.time;
    draw_cycle(&w, 0);
    draw_pixels expected;
    for (int y = 0; y < 32; y++)
      for (int x = 0; x < 32; x++)
        if (icns[128 * r.icon + 4 * y + (x >> 3)] & (0x80 >> (x & 7))) expected.insert({5 + x, 55 + y});
    EXPECT_EQ(find(DRAW_INK, 5, 55, 37, 87), expected) << r.time;
  }
  // A pressure of exactly -1 shows the sunny icon.
  sim.land->time = 720;
  sim.selected_being = static_cast<int32_t>(add(200, 200));
  sim.weather[256 * 100 + 2 * 100] = -1;
  draw_cycle(&w, 0);
  draw_pixels sun;
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++)
      if (icns[4 * y + (x >> 3)] & (0x80 >> (x & 7))) sun.insert({5 + x, 55 + y});
  EXPECT_EQ(find(DRAW_INK, 5, 55, 37, 87), sun);
}
