// The weather field: building from the height map, the in-place pass with its
// transposed increment, the classes by pressure and time, and the total that a
// later start of the world inherits.
#include <gtest/gtest.h>

#include <vector>

#include "land/land.h"

namespace {

// A land record with its map and a weather grid, outside any work allocation.
struct weather_world {
  std::vector<uint8_t> block = std::vector<uint8_t>(16 + 65536, 128);
  std::vector<int32_t> grid = std::vector<int32_t>(WEATHER_WORDS + 1);
  sim_record s{};
  weather_world() {
    s.land = reinterpret_cast<land_record*>(block.data());
    s.land->time = 720;
    s.weather = grid.data();
  }
  int32_t& pressure(uint32_t x, uint32_t y) { return grid[256 * x + 2 * y]; }
  int32_t& change(uint32_t x, uint32_t y) { return grid[256 * x + 2 * y + 1]; }
  void raise_block(uint32_t x, uint32_t y) {  // the four map cells of weather cell (x, y) to 255
    for (uint32_t c = 2 * x; c < 2 * x + 2; c++)
      for (uint32_t r = 2 * y; r < 2 * y + 2; r++) land_map(s.land)[c + 256 * r] = 255;
  }
};

}  // namespace

TEST(WeatherInit, FlatIslandStaysCalm) {
  weather_world w;
  weather_init(&w.s);
  for (int32_t word : w.grid) ASSERT_EQ(word, 0);
}

// A raised weather cell at the corner (0, 127) sets the change of its four wrapped
// neighbours to the difference sums and nothing else; the grid is column-major.
TEST(WeatherInit, ChangeIsTheDifferenceSumWithWrap) {
  weather_world w;
  w.raise_block(0, 127);
  weather_init(&w.s);
  const int32_t p = 256 * 4 * 255 - 131072;
  for (uint32_t x = 0; x < 128; x++) {
    for (uint32_t y = 0; y < 128; y++) {
      int32_t expected = 0;
      if (x == 0 && y == 126) expected = p;    // its row + 1 neighbour is the raised cell
      if (x == 0 && y == 0) expected = -p;     // row - 1 wraps to 127
      if (x == 127 && y == 127) expected = p;  // column + 1 wraps to 0
      if (x == 1 && y == 127) expected = -p;
      ASSERT_EQ(w.change(x, y), expected) << x << ", " << y;
    }
  }
}

// The stencil of cell (0, 5) reads cells (127, 5), (1, 5), (0, 4), (0, 6) with signs
// +, -, +, - and its increment lands on cell (5, 0), not on (0, 5).
TEST(WeatherCycle, StencilIncrementGoesToTheTransposedCell) {
  struct neighbour {
    uint32_t x, y;
    int32_t expected;
  };
  const neighbour cases[] = {{127, 5, 20}, {1, 5, -20}, {0, 4, 20}, {0, 6, -20}};
  for (const neighbour& n : cases) {
    weather_world w;
    w.pressure(n.x, n.y) = 2560;
    weather_cycle(&w.s);
    EXPECT_EQ(w.pressure(5, 0), n.expected) << n.x << ", " << n.y;
    EXPECT_EQ(w.pressure(0, 5), 0);
  }
}

// Values changed earlier in the pass are read as changed: the increment that cell
// (0, 1) gives to (1, 0) feeds the stencils of (1, 1) and (2, 0) in the same pass.
TEST(WeatherCycle, PassIsInPlace) {
  weather_world w;
  w.change(0, 1) = 32768;
  weather_cycle(&w.s);
  EXPECT_EQ(w.pressure(1, 0), 256);
  EXPECT_EQ(w.pressure(1, 1), 2);
  EXPECT_EQ(w.pressure(0, 2), 2);
}

// The total is the sum of the pass's stencils: a change of 1280 on the diagonal cell
// (3, 3) moves that cell by 10, which the later stencils of (3, 4) and (4, 3) read.
// The previous total steers every increment: with 12800 (t = 100) a calm grid's
// first cell drifts down by one.
TEST(WeatherCycle, TotalIsTheStencilSumAndSteersThePass) {
  weather_world diagonal;
  diagonal.change(3, 3) = 1280;
  weather_cycle(&diagonal.s);
  EXPECT_EQ(diagonal.pressure(3, 3), 10);
  EXPECT_EQ(diagonal.grid[WEATHER_TOTAL], 1300);

  weather_world calm;
  calm.grid[WEATHER_TOTAL] = 12800;
  weather_cycle(&calm.s);
  EXPECT_EQ(calm.pressure(0, 0), -1);
}

TEST(WeatherPressure, ReadsTheColumnMajorWord) {
  weather_world w;
  w.grid[256 * 3 + 2 * 100] = 77;
  EXPECT_EQ(weather_pressure(w.grid.data(), 3, 100), 77);
  EXPECT_EQ(weather_pressure(w.grid.data(), 100, 3), 0);
}

TEST(LandWeather, ClassesByPressureAndTime) {
  struct row {
    int32_t pressure;
    uint16_t time;
    int32_t expected;
  };
  const row rows[] = {
      {0, 720, 0},     {32768, 720, 0}, {32769, 720, 1}, {98304, 720, 1},  {98305, 720, 2}, {-2, 720, 0},
      {-1, 720, -1},   {-1, 100, -1},   {-1, 360, 6},    {32768, 100, 3},  {32769, 100, 4}, {98304, 100, 4},
      {98305, 100, 5}, {0, 351, 3},     {0, 352, 6},     {0, 383, 6},      {0, 384, 0},     {0, 1151, 0},
      {0, 1152, 6},    {0, 1183, 6},    {0, 1184, 3},    {98305, 1439, 5}, {98305, 360, 6}, {-131072, 720, 0},
  };
  for (const row& r : rows) {
    weather_world w;
    w.s.land->time = r.time;
    w.pressure(20, 30) = r.pressure;
    EXPECT_EQ(land_weather(w.s.land, w.grid.data(), 20 * 128 + 5, 30 * 128 + 127), r.expected)
        << r.pressure << " at minute " << r.time;
  }
}

TEST(LandWeather, PositionsMapToWeatherCells) {
  weather_world w;
  w.pressure(127, 0) = 98305;
  w.pressure(0, 127) = 40000;
  EXPECT_EQ(land_weather(w.s.land, w.grid.data(), 16383, 0), 2);
  EXPECT_EQ(land_weather(w.s.land, w.grid.data(), 127, 0), 0);
  EXPECT_EQ(land_weather(w.s.land, w.grid.data(), 127, 16383), 1);
}
