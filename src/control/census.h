// The census of the living beings that the front ends report: population by sex,
// total energy and how many carry each state flag of the last cycle; and one being
// as the inspector shows it. Reading only: nothing here changes the world.
#pragma once
#include <cstdint>

struct world;

struct control_counts {
  uint32_t beings;
  uint32_t females;
  uint32_t males;
  uint32_t awake;
  uint32_t hungry;
  uint32_t swimming;
  uint32_t eating;
  uint32_t speaking;
  uint64_t energy;  // the sum of every living being's energy
};

// Counts the beings in slots 0 .. number_beings - 1; all zero with no world started.
control_counts control_census(const world* w);
// The mean energy of the living in hundredths, rounded half up; 0 for none. The time
// series, the summaries and the pages all write this figure.
inline uint64_t control_energy_hundredths(const control_counts& c) {
  return c.beings ? (c.energy * 100 + c.beings / 2) / c.beings : 0;
}

// One living being as the desktop app's inspector and table show it. Reading only.
struct control_being {
  uint32_t slot;
  uint16_t x, y;   // position, 64 units a map cell
  uint8_t facing;  // 256 steps to the full turn
  uint8_t speed;
  uint16_t energy;
  uint16_t identity;    // the being's number, which holds its eight two-bit genes
  bool female;          // gene 0 is 3
  uint32_t age_days;    // days since its birth (a birth in the century before wraps)
  uint8_t awake;        // 0 asleep, 1 awake, 2 fully awake
  uint8_t state;        // the state flags of the last cycle (asleep 0, awake 1, hungry 2,
                        // swimming 4, eating 8, moving 16, speaking 32, reproducing 64)
  uint8_t genes[8];     // gene k is bits 2k and 2k + 1 of identity
  char brain_code[12];  // the brain's identity code as the terrain view writes it; "" for none
};
// The being in `slot`: true and *out filled, or false past the living beings or
// before the first start. The brain code hashes the whole brain block; without
// `brain_code` it is left "", so a table of thousands can read every being cheaply
// and hash only the brains it shows.
bool control_being_of(const world* w, uint32_t slot, control_being* out, bool brain_code = true);
