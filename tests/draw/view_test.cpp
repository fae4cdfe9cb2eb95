// The map view (marks of beings, the selection's ring, facing marks, weather marks)
// and the terrain view caster.
#include "draw_world.h"

#include <map>

#include "land/land.h"

// Map pixels that differ from the flat land of height 150, with their values.
static std::map<std::pair<int, int>, int> draw_marks(const uint8_t* map) {
  std::map<std::pair<int, int>, int> marks;
  for (int y = 0; y < 256; y++)
    for (int x = 0; x < 256; x++)
      if (map[y * 256 + x] != 150) marks[{x, y}] = map[y * 256 + x];
  return marks;
}

TEST_F(DrawWorld, MapIsTheHeightMapWithNobodyOrNoLivingBeingSelected) {
  for (int i = 0; i < 65536; i++) land_map(sim.land)[i] = static_cast<uint8_t>(i * 7);
  add(10, 10);
  sim.selected_being = -1;
  draw_apes(&w);
  EXPECT_EQ(std::memcmp(map(), land_map(sim.land), 65536), 0);
  // A selection left over after a load without beings counts as nobody selected.
  sim.number_beings = 0;
  sim.selected_being = 0;
  draw_apes(&w);
  EXPECT_EQ(std::memcmp(map(), land_map(sim.land), 65536), 0);
  sim.selected_being = 3;
  draw_apes(&w);
  EXPECT_EQ(std::memcmp(map(), land_map(sim.land), 65536), 0);
}

TEST_F(DrawWorld, SelectedBeingAtTheOriginWrapsItsSquareRingAndFacingMarks) {
  sim.selected_being = static_cast<int32_t>(add(0, 0, 128));
  sim.beings[0].speak = 1;
  draw_apes(&w);
  std::map<std::pair<int, int>, int> expected;
  for (int dy = -1; dy <= 1; dy++)
    for (int dx = -1; dx <= 1; dx++) expected[{dx & 255, dy & 255}] = DRAW_SEEN;
  for (int d = -1; d <= 1; d++) {
    expected[{d & 255, 254}] = DRAW_SEEN;
    expected[{d & 255, 2}] = DRAW_SEEN;
    expected[{254, d & 255}] = DRAW_SEEN;
    expected[{2, d & 255}] = DRAW_SEEN;
  }
  // Facing 128 is octant 4: (px - s, py + 2) and (px - s, py - 2), s = 3 + 1 for the selection.
  expected[{252, 2}] = DRAW_GREY;
  expected[{252, 254}] = DRAW_GREY;
  EXPECT_EQ(draw_marks(map()), expected);
}

TEST_F(DrawWorld, FacingMarksOfSpeakingBeingsByOctantAndMarkSize) {
  sim.selected_being = static_cast<int32_t>(add(100, 100));
  const uint32_t other = add(50, 50);
  sim.beings[other].speak = 1;
  struct row {
    uint8_t facing;
    uint32_t real_time;
    std::pair<int, int> a, b;
  };
  // Mark size s = ((real_time >> 4) & 3) + 3.
  const row rows[] = {
      {15, 0, {53, 48}, {53, 52}},   // octant 0: (px + s, py - 2), (px + s, py + 2)
      {16, 0, {53, 52}, {52, 53}},   // octant 1: (px + s, py + 2), (px + 2, py + s)
      {240, 0, {53, 48}, {53, 52}},  // 240 .. 255 belong to octant 0 as well
      {239, 0, {52, 47}, {53, 48}},  // octant 7
      {128, 0, {47, 52}, {47, 48}},  // octant 4
      {64, 15, {52, 53}, {48, 53}},  // octant 2, s = 3
      {64, 16, {52, 54}, {48, 54}},  // s = 4: one pixel further out
      {64, 63, {52, 56}, {48, 56}},  // s = 6
      {64, 64, {52, 53}, {48, 53}},  // and back to 3
  };
  for (const row& r : rows) {
    sim.beings[other].facing = r.facing;
    sim.real_time = r.real_time;
    draw_apes(&w);
    std::map<std::pair<int, int>, int> grey;
    for (const auto& [p, v] : draw_marks(map()))
      if (v == DRAW_GREY) grey[p] = v;
    EXPECT_EQ(grey, (std::map<std::pair<int, int>, int>{{r.a, DRAW_GREY}, {r.b, DRAW_GREY}})) << int(r.facing);
  }
  // A silent being, or a sleeping one, gets none.
  sim.beings[other].speak = 0;
  draw_apes(&w);
  for (const auto& [p, v] : draw_marks(map())) EXPECT_NE(v, DRAW_GREY);
}

TEST_F(DrawWorld, SelectedBeingsFacingMarksStandOneFurtherOut) {
  sim.selected_being = static_cast<int32_t>(add(100, 100, 0));
  sim.beings[0].speak = 1;
  draw_apes(&w);
  EXPECT_EQ(map()[98 * 256 + 104], DRAW_GREY);  // s = 3 + 1
  EXPECT_EQ(map()[102 * 256 + 104], DRAW_GREY);
}

TEST_F(DrawWorld, WeatherMarksFollowThePressureThresholds) {
  struct row {
    int32_t pressure;
    bool cloud, rain;
  };
  for (const row& r : {row{32768, false, false},
                       {32769, true, false},
                       {98304, true, false},
                       {98305, true, true},
                       {-1, false, false},
                       {-200000, false, false}}) {
    flat(150);
    sim.weather[256 * 3 + 2 * 5] = r.pressure;  // weather cell (3, 5): map cells 6, 7 by 10, 11
    draw_apes(&w);
    draw_weather(&w);
    std::map<std::pair<int, int>, int> expected;
    if (r.cloud) expected[{7, 11}] = DRAW_GREY;
    if (r.rain) expected[{6, 10}] = DRAW_GREY;
    EXPECT_EQ(draw_marks(map()), expected) << r.pressure;
  }
}

TEST_F(DrawWorld, TerrainIsClearedWithNobodySelected) {
  std::memset(terrain(), 9, 262144);
  draw_terrain(&w);
  for (int i = 0; i < 262144; i++) ASSERT_EQ(terrain()[i], 0) << i;
}

TEST_F(DrawWorld, FlatGroundShowsTheBeingsMarkAsOneBlockAtTheEyesHeight) {
  // The eye is 720 above the being's own cell, water counting as 128: on flat land of
  // 150 the mark's block stands on rows 249 .. 264, on flat water of 100 it stands 28
  // rows lower. The cell 128 cells on along both axes has no say in it.
  struct row {
    uint8_t height;
    int top;
  };
  for (const row& r : {row{150, 249}, row{100, 277}}) {
    flat(r.height);
    sim.number_beings = 0;
    sim.selected_being = static_cast<int32_t>(add(40, 200, 0));
    land_map(sim.land)[72 * 256 + 168] = 200;
    std::memcpy(map(), land_map(sim.land), 65536);
    for (int dy = -1; dy <= 1; dy++)
      for (int dx = -1; dx <= 1; dx++) map()[(200 + dy) * 256 + 40 + dx] = DRAW_SEEN;
    std::memset(terrain(), 3, 262144);
    draw_terrain(&w);
    for (int y = 0; y < 512; y++)
      for (int x = 0; x < 512; x++) {
        const bool block = y >= r.top && y <= r.top + 15 && x >= 240 && x <= 271;
        ASSERT_EQ(at(x, y), block ? 255 : r.height) << x << "," << y << " over " << int(r.height);
      }
  }
}

TEST_F(DrawWorld, TerrainMarksWinAtAnyCornerInTheirOrder) {
  // Facing 0 on flat land of 150: column 256 + 8k runs along row 200 + k, and cell
  // 40 + d of that row fills rows 604 - 4d - 3 .. 604 - 4d. Marks: 254 at (51, 200),
  // 252 at (51, 201). Cell (50, 200) sees 254 one column on and 252 one column and one
  // row on: the latter wins. Cell (51, 200) keeps its own 254 over the 252 below it.
  sim.selected_being = static_cast<int32_t>(add(40, 200, 0));
  std::memcpy(map(), land_map(sim.land), 65536);
  map()[200 * 256 + 51] = DRAW_UNSEEN;
  map()[201 * 256 + 51] = DRAW_GREY;
  draw_terrain(&w);
  struct row {
    int column, cell50, cell51;
  };
  for (const row& r :
       {row{248, DRAW_UNSEEN, DRAW_UNSEEN}, row{256, DRAW_GREY, DRAW_UNSEEN}, row{264, DRAW_GREY, DRAW_GREY}}) {
    for (int y = 0; y < 512; y++) {
      int expected = 150;
      if (y >= 213 && y <= 216) expected = r.cell50;
      if (y >= 209 && y <= 212) expected = r.cell51;
      EXPECT_EQ(at(r.column, y), expected) << r.column << "," << y;
    }
  }
}
