// Land generation from two seeds, clearing, and the clock's roll-overs.
#include <gtest/gtest.h>

#include <vector>

#include "land/land.h"

namespace {
// The block is a 16-byte land header followed by the 256 by 256 height map, one byte a cell, so
// comparing two blocks compares clock, genetics and map together.
struct island {
  std::vector<uint8_t> block = std::vector<uint8_t>(16 + 65536);
  std::vector<uint8_t> scratch = std::vector<uint8_t>(65536);
  land_record* land() { return reinterpret_cast<land_record*>(block.data()); }
  // The genetics are the seed and go in first; land_clear leaves them alone but flattens the map,
  // so it has to run before land_init.
  void make(uint16_t g0, uint16_t g1) {
    land()->genetics[0] = g0;
    land()->genetics[1] = g1;
    land_clear(land(), 1);
    land_init(land(), scratch.data());
  }
};
}  // namespace

TEST(LandInit, TwoKnownIslands) {
  struct row {
    uint16_t g0, g1;
    uint32_t land_cells;
    uint64_t sum;
    uint8_t c00, c128, c255, c17_200;
  };
  // A map left flat at 128 would count 65536 land cells and sum to 8388608, so neither row passes
  // unless land was generated.
  const row rows[] = {{30818, 24303, 35825, 8512182, 103, 131, 98, 115},
                      {4660, 22136, 26753, 7769296, 107, 136, 111, 146}};
  for (const row& r : rows) {
    island i;
    i.make(r.g0, r.g1);
    uint32_t cells = 0;
    uint64_t sum = 0;
    for (uint32_t k = 0; k < 65536; k++) {
      cells += land_map(i.land())[k] >= 128;
      sum += land_map(i.land())[k];
    }
    EXPECT_EQ(cells, r.land_cells);
    EXPECT_EQ(sum, r.sum);
    EXPECT_EQ(land_height(i.land(), 0, 0), r.c00);
    EXPECT_EQ(land_height(i.land(), 128, 128), r.c128);
    EXPECT_EQ(land_height(i.land(), 255, 255), r.c255);
    // The one sample off the diagonal, so the only one of the four that can show column and row
    // swapped.
    EXPECT_EQ(land_height(i.land(), 17, 200), r.c17_200);
  }
}

TEST(LandInit, RepeatableWhateverTheScratch) {
  island a, b;
  a.make(30818, 24303);
  for (auto& v : b.scratch) v = 77;
  b.make(30818, 24303);
  // The second make starts from the map and scratch the first one left, not from the 77s.
  b.make(30818, 24303);
  EXPECT_EQ(a.block, b.block);
}

TEST(LandClear, KeepsClockWhenAsked) {
  island i;
  land_record* l = i.land();
  l->time = 5;
  l->day = 6;
  l->century = 7;
  l->genetics[0] = 8;
  land_clear(l, 0);
  EXPECT_EQ(l->time, 5);
  EXPECT_EQ(l->day, 6);
  EXPECT_EQ(l->century, 7);
  EXPECT_EQ(l->genetics[0], 8);
  // ASSERT stops at the first wrong cell instead of reporting up to 65536 of them.
  for (uint32_t k = 0; k < 65536; k++) ASSERT_EQ(land_map(l)[k], 128);
  land_clear(l, 1);
  EXPECT_EQ(l->time, 0);
  EXPECT_EQ(l->day, 0);
  EXPECT_EQ(l->century, 0);
  EXPECT_EQ(l->genetics[0], 8);
}

TEST(LandCycle, RollOvers) {
  struct row {
    uint16_t time, day, century;
    uint16_t time2, day2, century2;
  };
  // In the third row minute 1439 steps to 1440 and becomes 0, which takes day 36399 to 36400, also
  // 0, and so century 3 to 4.
  const row rows[] = {
      {0, 0, 0, 1, 0, 0},
      {1439, 5, 0, 0, 6, 0},
      {1439, 36399, 3, 0, 0, 4},
      {1439, 36399, 65535, 0, 0, 0},
      {1440, 9, 0, 1441, 9, 0},       // beyond the day: counts on
      {65535, 9, 0, 0, 9, 0},         // wraps, no roll-over
      {1439, 36400, 0, 0, 36401, 0},  // beyond the century: counts on
  };
  island i;
  sim_record s{};
  s.land = i.land();
  for (const row& r : rows) {
    s.land->time = r.time;
    s.land->day = r.day;
    s.land->century = r.century;
    land_cycle(&s);
    EXPECT_EQ(s.land->time, r.time2);
    EXPECT_EQ(s.land->day, r.day2);
    EXPECT_EQ(s.land->century, r.century2);
  }
}
