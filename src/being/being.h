// Beings: creation and genetics, the built-in behaviour cycle with line of sight,
// movement, energy, ageing, census and removal of the dead.
#pragma once
#include <cstdint>
#include "core/world.h"
#include "util/io.h"

// The step direction of a heading, from the sine table: (cosine, sine) of `angle`.
inline int32_t being_cos(uint8_t angle) { return new_sd[(angle + 64) & 255]; }
inline int32_t being_sin(uint8_t angle) { return new_sd[angle]; }

// True when the offset (dx, dy) in position units is not behind a being facing
// `facing`: the cell offset's product with the heading (scaled down by 512) is not
// negative. No offset is behind.
inline bool being_ahead(uint8_t facing, int32_t dx, int32_t dy) {
  return (dy >> 6) * (being_sin(facing) >> 9) + (dx >> 6) * (being_cos(facing) >> 9) >= 0;
}

// A being's age in days by the land's day; a birth in the century before wraps.
inline uint32_t being_age_days(const being_record* being, const land_record* land) {
  const int32_t age = static_cast<int32_t>(land->day) - static_cast<int32_t>(being->date_of_birth);
  return static_cast<uint32_t>(age < 0 ? age + static_cast<int32_t>(LAND_CENTURY_DAYS) : age);
}

int32_t being_init(sim_record* s, uint32_t index, int32_t code);
uint16_t being_genetics(uint16_t first, uint16_t second, uint16_t* generator);
uint8_t being_selection(uint8_t value, uint16_t* generator);

uint8_t being_awake(const sim_record* s, uint32_t index);
inline uint8_t being_awake(const world* w, uint32_t index) { return being_awake(&w->sim, index); }  // 0 asleep, 1 awake, 2 fully awake
void being_cycle(world* w, uint32_t index);
uint8_t being_los(const sim_record* s, uint32_t index, uint16_t x, uint16_t y);

// The partner of the being in slot `index`: the nearest being of the other sex that it
// sees (being_los), the lower slot among equals; number_beings for none, else its
// squared distance in *distance. being_partner takes the grid while a behaviour pass
// runs (being_grid_build made it live), the plain search otherwise; both give the same.
uint32_t being_partner(world* w, uint32_t index, uint64_t* distance);
uint32_t being_partner_plain(const sim_record* s, uint32_t index, uint64_t* distance);
uint32_t being_partner_indexed(world* w, uint32_t index, uint64_t* distance);
// Sorts every living being into the world's grid and makes it live (nothing without
// a working space). The births of the pass that follows are not in the grid: the
// searches after them look at those slots one by one.
void being_grid_build(world* w);
// The grid's cells along each axis for a world of max_beings slots.
uint32_t being_grid_side(uint32_t max_beings);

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
