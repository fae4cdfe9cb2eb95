// The island: height-map generation from two seeds, the clock, the weather field with
// its classes, and the land operators that rate a map cell for scripts.
#pragma once
#include <cstdint>
#include "core/world.h"

void land_clear(land_record* land, uint8_t clear_clock);
void land_init(land_record* land, uint8_t* scratch);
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

void weather_init(sim_record* s);
void weather_cycle(sim_record* s);
int32_t weather_pressure(const int32_t* grid, int32_t x, int32_t y);
int32_t land_weather(const land_record* land, const int32_t* grid, uint16_t x, uint16_t y);

int32_t land_operator(const land_record* land, const int32_t* grid, uint8_t x, uint8_t y, uint8_t op);
