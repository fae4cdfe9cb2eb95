// The lockstep brain step: up to eight beings' cubes stepped at once, one being per
// 32-bit SIMD lane, giving the same bytes as brain_cycle on each cube. The only
// module that uses processor vector instructions; callers ask brain_lanes_available
// first and fall back to brain_cycle where it says no.
#pragma once
#include <cstdint>

#include "core/world.h"

constexpr uint32_t BRAIN_LANES = 8;
// Working space of one caller: a window of 4096 cells of all lanes interleaved cell
// by cell (a cell's neighbours lie within 1024 cells of it), and from byte
// BRAIN_LANES_ZEROS on a zero cube that stands in for unused lanes, each with room to
// be placed on a cache line.
constexpr uint32_t BRAIN_LANES_WINDOW = 4096;
constexpr uint32_t BRAIN_LANES_ZEROS = BRAIN_LANES_WINDOW * BRAIN_LANES + 64;
constexpr uint32_t BRAIN_LANES_SCRATCH = BRAIN_LANES_ZEROS + BRAIN_CUBE + 64;

// True when this processor has the vector instructions the lockstep step needs.
bool brain_lanes_available();

// Steps brains[0 .. count - 1] (count 1 .. 8, distinct blocks), brain k with the triple
// coefficients[k]. `scratch` holds BRAIN_LANES_SCRATCH bytes, those from
// BRAIN_LANES_ZEROS on zero on entry (they are zero again on return). Only call when
// brain_lanes_available().
void brain_lanes_cycle(uint8_t* const* brains, const uint16_t (*coefficients)[3], uint32_t count,
                       uint8_t* scratch);
