// The census of the living beings that the front ends report: population by sex,
// total energy and how many carry each state flag of the last cycle. Reading only:
// nothing here changes the world.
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
