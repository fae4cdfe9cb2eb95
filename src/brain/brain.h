// The per-being cellular brain: one step of the 32 x 32 x 32 cube, clearing of the
// brain region, and the identity code of a being.
#pragma once
#include <cstdint>
#include "core/sim.h"

// One step of the cube in `brain` (current cube, then previous cube) with (w, s, m).
void brain_cycle(uint8_t* brain, const uint16_t* coefficients);
// Clears the whole brain region: `count` blocks right after the `count` being slots.
void brain_init(being_record* beings, uint32_t count);
// Writes the being's identity code into `text` (12 bytes).
void brain_hash(const being_record* being, char* text, int32_t selection);
