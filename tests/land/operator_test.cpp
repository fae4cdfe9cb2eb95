// The land operators: both example cells over all thirteen rows by day and by night,
// the hours of the moving sun, and the dimming of the moving sun by the weather.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "land/land.h"

namespace {

struct operator_world {
  std::vector<uint8_t> block = std::vector<uint8_t>(16 + 65536, 128);
  std::vector<int32_t> grid = std::vector<int32_t>(WEATHER_WORDS + 1);
  land_record* land() { return reinterpret_cast<land_record*>(block.data()); }
  void height(uint32_t column, uint32_t row, uint8_t value) { land_map(land())[column + 256 * row] = value; }
  // The slope cell: 200 with 210 in the next column and 190 in the next row, both
  // reached through the wrap from cell (255, 255).
  void slope() {
    height(255, 255, 200);
    height(0, 255, 210);
    height(255, 0, 190);
  }
  std::array<int32_t, 13> rows(uint8_t x, uint8_t y) {
    std::array<int32_t, 13> out{};
    for (uint8_t op = 0; op < 13; op++) out[op] = land_operator(land(), grid.data(), x, y, op);
    return out;
  }
};

}  // namespace

TEST(LandOperator, FlatLandByDayAndByNight) {
  operator_world w;
  w.land()->time = 720;
  EXPECT_EQ(w.rows(40, 90), (std::array<int32_t, 13>{0, 64, 64, 128, 128, 128, 96, 128, 96, 160, 106, 149, 106}));
  w.land()->time = 100;
  EXPECT_EQ(w.rows(40, 90), (std::array<int32_t, 13>{0, 64, 64, 0, 128, 128, 96, 128, 64, 192, 96, 160, 96}));
}

TEST(LandOperator, SlopeCellWithWrappedNeighbours) {
  operator_world w;
  w.slope();
  w.land()->time = 720;
  EXPECT_EQ(w.rows(255, 255), (std::array<int32_t, 13>{200, 156, 12, 251, 232, 114, 122, 114, 8, 124, 165, 72, 83}));
}

// The moving sun (row 3) of the slope cell: counted from minute 352 to 1183 only, with
// the sun angle of the minute and the divisor of the weather class under the cell.
TEST(LandOperator, MovingSunHoursAndWeather) {
  struct row {
    uint16_t time;
    int32_t pressure;
    int32_t expected;
  };
  const row rows[] = {
      {351, 0, 0},       {352, 0, 142},      {383, 0, 146},  {720, 0, 251},   {720, -1, 308},
      {720, 40000, 223}, {720, 100000, 204}, {1183, 0, 164}, {1183, -1, 164}, {1184, 0, 0},
  };
  for (const row& r : rows) {
    operator_world w;
    w.slope();
    w.land()->time = r.time;
    w.grid[256 * 127 + 2 * 127] = r.pressure;  // weather cell (127, 127) covers map cell (255, 255)
    EXPECT_EQ(land_operator(w.land(), w.grid.data(), 255, 255, 3), r.expected)
        << "minute " << r.time << ", pressure " << r.pressure;
  }
}

TEST(LandOperator, InvertedAreaGoesNegativeAndBadRowsRateZero) {
  operator_world w;
  w.height(10, 10, 0);
  w.height(11, 10, 255);
  w.land()->time = 100;
  // area = 255^2 + 128^2 = 81409, so row 11 (-+.-., moving sun left out at night)
  // averages 256 - 81409 with the height measure 0.
  EXPECT_EQ(land_operator(w.land(), w.grid.data(), 10, 10, 11), (256 - 81409 + 0) / 2);
  EXPECT_EQ(land_operator(w.land(), w.grid.data(), 10, 10, 13), 0);
}
