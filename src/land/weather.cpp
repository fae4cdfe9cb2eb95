// The weather field: 128 x 128 cells of (pressure, change) on a torus, built from the
// height map, advanced one in-place pass a cycle, and read as seven weather classes.
// The grid is column-major: cell (x, y) starts at word 256 x + 2 y.
#include "land/land.h"

namespace {

constexpr uint32_t WEATHER_SIDE = 128;
constexpr uint32_t WEATHER_MASK = 127;

// Word index of the pressure of cell (x, y); indices wrap on the torus.
inline uint32_t weather_at(uint32_t x, uint32_t y) { return ((x & WEATHER_MASK) << 8) | ((y & WEATHER_MASK) << 1); }

// Signed 32-bit sums wrap: they are taken through unsigned arithmetic.
inline int32_t weather_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t weather_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace

void weather_init(sim_record* s) {
  int32_t* grid = s->weather;
  const land_record* land = s->land;
  for (uint32_t y = 0; y < WEATHER_SIDE; y++) {
    for (uint32_t x = 0; x < WEATHER_SIDE; x++) {
      const int32_t heights = land_height(land, 2 * x, 2 * y) + land_height(land, 2 * x + 1, 2 * y) +
                              land_height(land, 2 * x, 2 * y + 1) + land_height(land, 2 * x + 1, 2 * y + 1);
      grid[weather_at(x, y)] = 256 * heights - 131072;
    }
  }
  // The change of a cell is the difference sum of the starting pressures around it;
  // this pass reads only pressures and writes only changes.
  for (uint32_t x = 0; x < WEATHER_SIDE; x++) {
    for (uint32_t y = 0; y < WEATHER_SIDE; y++) {
      int32_t change = weather_sub(grid[weather_at(x, y + 1)], grid[weather_at(x, y - 1)]);
      change = weather_add(change, weather_sub(grid[weather_at(x + 1, y)], grid[weather_at(x - 1, y)]));
      grid[weather_at(x, y) + 1] = change;
    }
  }
  for (uint32_t cell = 0; cell < WEATHER_WORDS; cell += 2) grid[cell] = 0;
  for (int32_t pass = 0; pass < s->params.weather_warmup; pass++) weather_cycle(s);
}

// One in-place pass: the stencil of cell (a, b) reads pressures as they stand (cells
// earlier in the pass already moved), and its increment goes to the transposed cell
// (b, a). The running total of the previous pass steers every increment.
void weather_cycle(sim_record* s) {
  int32_t* grid = s->weather;
  const int32_t t = grid[WEATHER_TOTAL] >> s->params.weather_total_shift;
  const int32_t drift = s->params.weather_drift_shift;
  uint32_t sum = 0;
  for (uint32_t a = 0; a < WEATHER_SIDE; a++) {
    for (uint32_t b = 0; b < WEATHER_SIDE; b++) {
      int32_t stencil = grid[weather_at(a, b) + 1];
      stencil = weather_add(stencil, weather_sub(grid[weather_at(a - 1, b)], grid[weather_at(a + 1, b)]));
      stencil = weather_add(stencil, weather_sub(grid[weather_at(a, b - 1)], grid[weather_at(a, b + 1)]));
      int32_t& target = grid[weather_at(b, a)];
      target = weather_add(target, weather_sub(stencil, t) >> drift);
      sum += static_cast<uint32_t>(stencil);
    }
  }
  grid[WEATHER_TOTAL] = static_cast<int32_t>(sum);
}

// Callers pass 0 .. 127; other values wrap onto the torus rather than read past the grid.
int32_t weather_pressure(const int32_t* grid, int32_t x, int32_t y) {
  return grid[weather_at(static_cast<uint32_t>(x), static_cast<uint32_t>(y))];
}

int32_t land_weather(const land_record* land, const int32_t* grid, uint16_t x, uint16_t y) {
  const int32_t half_hour = land->time >> 5;
  if (half_hour == 11 || half_hour == 36) return 6;        // dawn and dusk, whatever the sky
  const int32_t night = land_daytime(land->time) ? 0 : 3;  // dawn and dusk are out already
  const int32_t pressure = grid[weather_at(x >> 7, y >> 7)];
  if (pressure == -1) return -1;
  if (pressure > WEATHER_RAINY) return night + 2;
  if (pressure > WEATHER_CLOUDY) return night + 1;
  return night;
}
