// Beings: creation and genetics, the built-in behaviour cycle with line of sight,
// movement, energy, ageing, census and removal of the dead.
#pragma once
#include <cstdint>
#include "core/world.h"

int32_t being_init(sim_record* s, uint32_t index, int32_t code);
uint16_t being_genetics(uint16_t first, uint16_t second, uint16_t* generator);
uint8_t being_selection(uint8_t value, uint16_t* generator);

uint8_t being_awake(const sim_record* s, uint32_t index);
inline uint8_t being_awake(const world* w, uint32_t index) { return being_awake(&w->sim, index); }  // 0 asleep, 1 awake, 2 fully awake
void being_cycle(world* w, uint32_t index);
uint8_t being_los(const sim_record* s, uint32_t index, uint16_t x, uint16_t y);

// The ray of one line-of-sight walk, the context of being_ground: the ray height at
// map cell (cx, cy) is z0 + ((cy * gy + cx * gx) >> 9); gradients are scaled by 512.
struct being_ray {
  int32_t z0;
  int32_t gx;
  int32_t gy;
  const land_record* land;
};
// 1 when the ground (water counts as 128) at cell (x, y) rises above the ray, else 0.
int32_t being_ground(int32_t x, int32_t y, void* ray);
// How the control layer moves a being: turn by amount, walk amount along the heading,
// or nudge by 100 units (amount 0 down, 1 up, 2 right, 3 left).
enum class being_move_kind : uint8_t { turn = 0, walk = 1, nudge = 2 };
void being_move(being_record* being, int32_t amount, being_move_kind kind);

// With notes (one a slot), records in the notes of the beings that die what their
// death events report; null leaves them alone.
void being_tidy(sim_record* s, being_note* notes = nullptr);
void being_remove(world* w);
