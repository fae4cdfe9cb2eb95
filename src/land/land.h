// The island: height-map generation from two seeds, the clock, the weather field with
// its classes (under the weather_ names of the land's own weather part), and the land
// operators that rate a map cell for scripts. The records are record/world.h's, in the
// work allocation; nothing here takes memory.
#pragma once
#include <cstdint>

#include "record/world.h"

// Fills the height map with 128; with clear_clock non-zero also zeroes time, day and
// century. The seeds are never touched.
void land_clear(land_record* land, uint8_t clear_clock);
// Generates the height map from the land's two seeds (seven octaves of blocky noise,
// each smoothed four times); the map must have been cleared first. `scratch` is 65536
// bytes of the caller's (the map view buffer), left holding nothing of use.
void land_init(land_record* land, uint8_t* scratch);
// Advances the clock of s->land by one minute: 1440 minutes a day, 36400 days a century.
void land_cycle(sim_record* s);

// Height of the map cell at (column, row), both taken modulo 256.
inline uint8_t land_height(const land_record* land, int32_t column, int32_t row) {
  return land_map(land)[(static_cast<uint32_t>(column) & 255) | ((static_cast<uint32_t>(row) & 255) << 8)];
}

// The daytime rule: the sun is up for the 32-minute periods 11 .. 36 of the day
// (minutes 352 .. 1183, 5:52 to 19:43). Beings are awake then; the sun's land operators count it.
inline bool land_daytime(uint16_t time) { return (time >> 5) >= 11 && (time >> 5) <= 36; }

// Weather classes by pressure: above WEATHER_CLOUDY a cell is cloudy, above
// WEATHER_RAINY it rains. The weather icon and the map's weather marks both use them.
constexpr int32_t WEATHER_CLOUDY = 32768;
constexpr int32_t WEATHER_RAINY = 98304;

// Builds the 128 x 128 weather cells of s->weather from the height map and runs 256
// weather cycles; the running total (word WEATHER_TOTAL) is kept from before.
void weather_init(sim_record* s);
// One step of the weather field, once a cycle.
void weather_cycle(sim_record* s);
// The pressure of weather cell (x, y), both 0 .. 127 (not wrapped: others are the
// caller's error).
int32_t weather_pressure(const int32_t* grid, int32_t x, int32_t y);
// The weather class at position (x, y) (0 .. 16383) at the land's time: -1 .. 6, 0, 1,
// 2 sunny, cloudy, rainy by day, 3, 4, 5 the same by night, 6 dawn or dusk.
int32_t land_weather(const land_record* land, const int32_t* grid, uint16_t x, uint16_t y);

// The measure `op` (0 .. 12, checked by the caller) of map cell (x, y): the integer mean
// of the measures (area, height, water, sun, weather) that the operator's row counts.
// Changes nothing.
int32_t land_operator(const land_record* land, const int32_t* grid, uint8_t x, uint8_t y, uint8_t op);
