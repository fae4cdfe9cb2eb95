// Beings: creation and genetics, the built-in behaviour cycle with line of sight,
// movement, energy, ageing, census and removal of the dead.
#pragma once
#include <cstdint>
#include "core/sim.h"

int32_t being_init(sim_record* s, uint32_t index, int32_t code);
uint16_t being_genetics(uint16_t first, uint16_t second, uint16_t* generator);
uint8_t being_selection(uint8_t value, uint16_t* generator);

uint8_t being_awake(sim_record* s, uint32_t index);  // 0 asleep, 1 awake, 2 fully awake
void being_cycle(sim_record* s, uint32_t index);
uint8_t being_los(sim_record* s, uint32_t index, uint16_t x, uint16_t y);
int32_t being_ground(int32_t x, int32_t y, void* ray);
void being_move(being_record* being, int32_t amount, uint8_t mode);

void being_tidy(sim_record* s);
void being_remove(sim_record* s);
