// The island: height-map generation from two seeds, the clock, the weather field with
// its classes, and the land operators that rate a map cell for scripts.
#pragma once
#include <cstdint>
#include "core/sim.h"

void land_clear(land_record* land, uint8_t clear_clock);
void land_init(land_record* land, uint8_t* scratch);
void land_cycle(sim_record* s);

// Height of the map cell at (column, row), both taken modulo 256.
inline uint8_t land_height(const land_record* land, int32_t column, int32_t row) {
  return land_map(land)[(static_cast<uint32_t>(column) & 255) | ((static_cast<uint32_t>(row) & 255) << 8)];
}

void weather_init(sim_record* s);
void weather_cycle(sim_record* s);
int32_t weather_pressure(const int32_t* grid, int32_t x, int32_t y);
int32_t land_weather(const land_record* land, const int32_t* grid, uint16_t x, uint16_t y);

int32_t land_operator(const land_record* land, const int32_t* grid, uint8_t x, uint8_t y, uint8_t op);
