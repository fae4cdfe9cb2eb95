// The per-being cellular brain: one step of the 32 x 32 x 32 cube, clearing of the
// brain region, and the identity code of a being.
#pragma once
#include <cstdint>
#include "core/sim.h"

// One step of the cube in `brain` (current cube, then previous cube) with (w, s, m).
void brain_cycle(uint8_t* brain, const uint16_t* coefficients);
// Steps brains[0 .. count - 1], brain k with the triple coefficients[k]: the same bytes
// as brain_cycle on each, stepped in lockstep lanes where the processor allows and
// spread over the brain threads. The blocks must be distinct. Nothing is allocated
// once the thread pool is made (by brain_init, or by the first batch after a change
// of brain_threads).
void brain_batch(uint8_t* const* brains, const uint16_t (*coefficients)[3], uint32_t count);
// Threads a batch runs on, the caller's own included; 0 (the default) means the
// machine's hardware threads. The results do not depend on it.
void brain_threads(uint32_t count);
// Clears the whole brain region: `count` blocks right after the `count` being slots.
// Also makes the brain pass's thread pool if it is not made yet.
void brain_init(being_record* beings, uint32_t count);
// Writes the being's identity code into `text` (12 bytes).
void brain_hash(const being_record* being, char* text, int32_t selection);
