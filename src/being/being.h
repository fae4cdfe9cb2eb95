// Beings: creation and genetics, the built-in behaviour cycle with line of sight,
// movement, energy, ageing, census and removal of the dead. The being records live in
// the work allocation (record/world.h); these functions read and write them in place
// and take no memory. The partner search's grid is being_grid.cpp's.
#pragma once
#include <cstdint>

#include "record/world.h"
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

// The key that orders partner candidates as the rule does: squared distance (below
// 2^33 for any positions), then slot (below 2^16).
inline uint64_t being_partner_key(int32_t dx, int32_t dy, uint32_t slot) {
  return (static_cast<uint64_t>(int64_t{dx} * dx + int64_t{dy} * dy) << 16) | slot;
}

// A being's age in days by the land's day; a birth in the century before wraps.
inline uint32_t being_age_days(const being_record* being, const land_record* land) {
  const int32_t age = static_cast<int32_t>(land->day) - static_cast<int32_t>(being->date_of_birth);
  return static_cast<uint32_t>(age < 0 ? age + static_cast<int32_t>(LAND_CENTURY_DAYS) : age);
}

// Fills slot number_beings with a new being and counts it; always 0. A negative code
// makes a fresh being at a random dry place (at most 20 places drawn, the last kept wet
// or dry), its generator seeded from (-code) mod 65536; a code of 0 or more makes a
// child of the mother in slot `index` with code mod 65536 as the father's id_number:
// at her place and facing, its sex steered by the census ratio, the mother's generator
// advanced. Nothing is done (and nothing recorded) when number_beings + 1 >=
// max_beings. The slot's brain reference is kept, its block not touched.
int32_t being_init(sim_record* s, uint32_t index, int32_t code);
// The child's eight genes from the gene words `first` and `second`: per gene the allele
// of `second` is drawn first, then that of `first`; a gene is 0, 2 or 3.
uint16_t being_genetics(uint16_t first, uint16_t second, uint16_t* generator);
// The allele a gene of `value` (0 .. 3) passes on: 0 for 0 and 1 for 3 without a draw,
// otherwise a bit chosen by two draws of `generator`.
uint8_t being_selection(uint8_t value, uint16_t* generator);

// How awake the being in slot `index` (a living one) is: 2 fully awake (daytime, or
// standing in water), 1 awake at night on land (hungry, below 1280 energy, or still
// moving), 0 asleep.
uint8_t being_awake(const sim_record* s, uint32_t index);
inline uint8_t being_awake(const world* w, uint32_t index) { return being_awake(&w->sim, index); }
// The built-in behaviour of the living being in slot `index` for one cycle: partner,
// speech and conception (a child goes to slot number_beings, with its birth reported
// to the world's listener and the next serial given), turning from water, eating,
// speed by the slope and the wobble. Sets heading, speed, energy, speak and state;
// the step itself and its cost are being_tidy's.
void being_cycle(world* w, uint32_t index);
// The built-in behaviour of being `index` (living and awake) run apart from the pass's
// slot order, on any thread, while the grid is live and before any birth of the pass:
// what being_cycle does to the being's own record, with `keys` (max_beings words, the
// thread's own) for the partner search. It reports nothing, makes no child and leaves
// sim.speaking alone, and writes into *turn what being_settle needs; a being that
// would conceive is left as it was.
void being_cycle_apart(world* w, uint32_t index, being_turn* turn, uint64_t* keys);
// Settles, in slot order, the turn of being `index` that being_cycle_apart ran from
// the record in the working space's `before`, with the children of this pass so far
// in slots first_child and on: the turn stands (its meeting is reported and
// sim.speaking set) when the ordered pass would have given the same; otherwise (it
// conceives, or one of those children would have been its partner) the record is put
// back and being_cycle runs it in order, and the result is true.
bool being_settle(world* w, uint32_t index, uint32_t first_child);
// 1 when the being in slot `index` sees position (x, y): ahead of it and with no ground
// above the ray between them (being_ground); else 0. being_sees asks it of a record.
uint8_t being_los(const sim_record* s, uint32_t index, uint16_t x, uint16_t y);
uint8_t being_sees(const land_record* land, const being_record* b, uint16_t x, uint16_t y);

// The partner of the being in slot `index`: the nearest being of the other sex that it
// sees (being_los), the lower slot among equals; number_beings for none, else its
// squared distance in *distance. being_partner takes the grid while a behaviour pass
// runs (being_grid_build made it live), the plain search otherwise; both give the same.
// The grid's search keeps its candidates in `keys` (max_beings words; null: the grid's own).
uint32_t being_partner(world* w, uint32_t index, uint64_t* distance, uint64_t* keys = nullptr);
uint32_t being_partner_plain(const sim_record* s, uint32_t index, uint64_t* distance);
uint32_t being_partner_indexed(world* w, uint32_t index, uint64_t* distance, uint64_t* keys = nullptr);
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
// or nudge by 100 units (amount 0 down, 1 up, 2 right, 3 left). A walk or nudge that
// leaves 0 .. 16383 puts the coordinate at the opposite edge.
enum class being_move_kind : uint8_t { turn = 0, walk = 1, nudge = 2 };
void being_move(being_record* being, int32_t amount, being_move_kind kind);

// The step after every behaviour, slots 0 .. number_beings - 1 in order: an awake being
// moves along its heading at its speed and pays for it (more uphill, at speed and in
// water), a sleeper pays 1, a being of 30 years or more may lose 2560 at midnight, and
// energy stops at 0 (dead, not yet removed). Then the census ratio of the living is
// set. With notes (one a slot), records in the notes of the beings that die what their
// death events report; null leaves them alone.
void being_tidy(sim_record* s, being_note* notes = nullptr);
// Removes the dead: the living close up in slot order, each with its brain reference
// and its note (a slot a being left holds no brain), the listener hears of each death,
// and the selection follows its being (0 when it died, -1 with "No Apes remain start
// new run" recorded once when none is left).
void being_remove(world* w);
