// The land operators: thirteen fixed mixtures of five terrain measures (area, height,
// water, moving sun, total sun) that rate one map cell for scripts. Nothing here
// changes the world.
#include "land/land.h"
#include "util/io.h"

namespace {

// One row per operator; character k says how measure k enters the mean: '+' as it
// is, '-' inverted (256 minus it), '.' left out. Row numbers are the script names
// biology_area .. biology_eagle and must stay in step with them.
constexpr char land_operators[13][6] = {
    "+....",  // 0 area: squared height differences to the next column and row
    ".+...",  // 1 height
    "..+..",  // 2 water: lowness of the cell
    "...+.",  // 3 moving sun: light from the sun of this time and weather, by day only
    "....+",  // 4 total sun: light from a fixed direction
    ".-+.+",  // 5 bush
    "..+.+",  // 6 grass
    "-++.+",  // 7 tree
    "..+-.",  // 8 insect
    "..--.",  // 9 mouse
    "..+++",  // 10 parrot
    "-+.-.",  // 11 lizard
    "..+-+",  // 12 eagle
};

constexpr uint32_t LAND_MOVING_SUN = 3;
}  // namespace

// Script callers check op; an op outside 0 .. 12 rates 0 rather than read past the table.
int32_t land_operator(const land_record* land, const int32_t* grid, uint8_t x, uint8_t y, uint8_t op) {
  if (op >= 13) return 0;
  const int32_t h = land_height(land, x, y);
  const int32_t dx = 8 * (land_height(land, x + 1, y) - h);
  const int32_t dy = 8 * (land_height(land, x, y + 1) - h);
  const int32_t d = h - 128;
  const bool sun_up = land_daytime(land->time);

  int32_t measures[5] = {(dx * dx + dy * dy) >> 6, ((d + 128) * (d + 128)) >> 8, ((128 - d) * (128 - d)) >> 8, 0,
                         (((dx + d) * 11) >> 4) + 128};
  if (sun_up) {
    const uint32_t sun = ((land->time * 64u) / 180u + 32u) & 255u;
    // Inside the sun's hours the class at any position of the cell is 6 or a day
    // class, never a night one; the divisor dims the light under cloud and rain.
    const int32_t weather = land_weather(land, grid, static_cast<uint16_t>(x << 6), static_cast<uint16_t>(y << 6));
    const int32_t dim = (weather % 3) * 30 + 105;
    const int32_t along = ((new_sd[sun] >> 5) + 840) / dim;
    const int32_t across = ((new_sd[(sun + 64) & 255] >> 5) + 840) / dim;
    measures[LAND_MOVING_SUN] = ((along * dx + across * d) >> 4) + 128;
  }

  int32_t sum = 0;
  int32_t count = 0;
  const char* row = land_operators[op];
  for (uint32_t k = 0; k < 5; k++) {
    if (row[k] == '.' || (k == LAND_MOVING_SUN && !sun_up)) continue;
    sum += row[k] == '+' ? measures[k] : 256 - measures[k];
    count++;
  }
  return count ? sum / count : 0;
}
