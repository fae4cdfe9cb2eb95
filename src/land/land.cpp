// Height-map generation from the two land seeds, map clearing and the clock.
// The weather and the land operators live in weather.cpp and operator.cpp.
#include "land/land.h"

#include "util/io.h"

void land_clear(land_record* land, uint8_t clear_clock) {
  uint8_t* map = land_map(land);
  for (uint32_t i = 0; i < 65536; i++) map[i] = 128;
  if (clear_clock) {
    land->time = 0;
    land->day = 0;
    land->century = 0;
  }
}

// One wrapping 3 x 3 box filter pass from `source` into `destination`.
static void land_smooth(const uint8_t* source, uint8_t* destination) {
  for (uint32_t row = 0; row < 256; row++) {
    const uint32_t rows[3] = {((row + 255) & 255) << 8, row << 8, ((row + 1) & 255) << 8};
    for (uint32_t column = 0; column < 256; column++) {
      const uint32_t left = (column + 255) & 255;
      const uint32_t right = (column + 1) & 255;
      uint32_t sum = 0;
      for (uint32_t r : rows) sum += source[r | left] + source[r | column] + source[r | right];
      destination[column | (row << 8)] = static_cast<uint8_t>(sum / 9);
    }
  }
}

// Seven octaves of blocky noise: octave o has 4 x 4 groups of (64 >> o)-cell blocks,
// one random draw per group, bit 4l + m of it choosing +20 or -20 for block (l, m).
// Octaves 2, 3 and 6 add to the diagonal-twisted cell instead of the cell itself.
void land_init(land_record* land, uint8_t* scratch) {
  uint8_t* map = land_map(land);
  uint16_t generator[2] = {land->genetics[0], land->genetics[1]};
  for (uint32_t o = 0; o < 7; o++) {
    const uint32_t w = 64u >> o;
    const uint32_t n = 1u << o;
    for (uint32_t j = 0; j < n; j++) {
      for (uint32_t k = 0; k < n; k++) {
        const uint16_t r = io_random(generator);
        for (uint32_t bit = 0; bit < 16; bit++) {
          const uint8_t step = ((r >> bit) & 1) ? 20 : 236;
          const uint32_t row0 = w * (4 * j + (bit >> 2));
          const uint32_t column0 = w * (4 * k + (bit & 3));
          for (uint32_t y = 0; y < w; y++) {
            for (uint32_t x = 0; x < w; x++) {
              uint32_t row = row0 + y;
              uint32_t column = column0 + x;
              if (o & 2) {
                const uint32_t twisted_row = (column - row) & 255;
                column = (column + row) & 255;
                row = twisted_row;
              }
              uint8_t& cell = map[column | (row << 8)];
              cell = static_cast<uint8_t>(cell + step);
            }
          }
        }
      }
    }
    land_smooth(map, scratch);
    land_smooth(scratch, map);
    land_smooth(map, scratch);
    land_smooth(scratch, map);
  }
}

void land_cycle(sim_record* s) {
  land_record* land = s->land;
  land->time = static_cast<uint16_t>(land->time + 1);
  if (land->time != 1440) return;
  land->time = 0;
  land->day = static_cast<uint16_t>(land->day + 1);
  if (land->day != LAND_CENTURY_DAYS) return;
  land->day = 0;
  land->century = static_cast<uint16_t>(land->century + 1);
}
