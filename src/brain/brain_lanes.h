// The lockstep brain step: up to sixteen beings' cubes stepped at once, one being per
// 32-bit vector lane, giving the same bytes as brain_cycle on each cube; the forms of
// it, the choice among them by processor, and the processor's identity. The only module
// that uses processor vector instructions (x86's, or WebAssembly's SIMD128); without
// them every path is the plain step.
#pragma once
#include <cstdint>

#include "record/world.h"

constexpr uint32_t BRAIN_LANES = 8;        // brains of one group of the eight-lane forms
constexpr uint32_t BRAIN_LANES_WIDE = 16;  // brains of one group of the 512-bit form
// Brains of one call at most: one group of the widest form, two of the eight-lane ones.
constexpr uint32_t BRAIN_LANES_MOST = BRAIN_LANES_WIDE;
static_assert(BRAIN_LANES_MOST % BRAIN_LANES == 0, "a full call is whole groups of every form");
constexpr uint32_t BRAIN_QUAD = 4;  // brains of one group of the four-lane form
// Working space of one caller: a window of 4096 cells of all of a group's lanes (up to
// sixteen) interleaved cell by cell, or on the 512-bit form four cells by four (a
// cell's neighbours lie within 1024 cells of it),
// and from byte BRAIN_LANES_ZEROS on a zero cube that stands in for unused lanes, with
// room to place the window and the cube on cache lines.
constexpr uint32_t BRAIN_LANES_WINDOW = 4096;
constexpr uint32_t BRAIN_LANES_ZEROS = BRAIN_LANES_WINDOW * BRAIN_LANES_WIDE + 64;
constexpr uint32_t BRAIN_LANES_SCRATCH = BRAIN_LANES_ZEROS + BRAIN_CUBE + 64;

// The ways of stepping brains that a processor can be given. All give the same bytes;
// they differ in speed by processor. The eight-lane forms keep eight lanes of 32-bit
// values either in two 128-bit registers (for processors that split every 256-bit
// operation in two) or in one 256-bit register. The 128-bit form is "folded": it adds
// the sum of the five other neighbours to the value of the cell before and multiplies
// once on the chain from cell to cell, one add longer but with fewer instructions. The
// 256-bit form is "weighed": it multiplies that sum by w before the chain needs it, so
// that the chain is a multiply, an add, a shift and a mask. The 512-bit form is weighed
// too, sixteen lanes in one register, its window in blocks of four cells a lane so that
// it never widens bytes, its chain a multiply-add and a pick of bits. The four-lane form steps groups of
// four at a little over half the cost of a group of eight, so that the pass can share
// out its last brains evenly among its threads. docs/performance.md has the figures.
enum class brain_path : uint8_t {  // declared in record/world.h
  plain,                           // brain_cycle on each brain
  folded_128,                      // the first generation of family 23 and family 24
  weighed_256,                     // every other processor with AVX2
  quad_128,                        // four lanes in one 128-bit register, weighed: the small groups of a pass
  simd_128,                        // eight lanes in two WebAssembly SIMD128 registers, weighed: the web edition's
  weighed_512,                     // sixteen lanes in one AVX-512 register, weighed: family 26
};
constexpr uint32_t BRAIN_PATHS = 6;

// The name of a path, as the benchmarks print it.
const char* brain_lanes_name(brain_path path);
// True when this processor can run the path (the plain one always).
bool brain_lanes_supports(brain_path path);
// The path chosen for this processor: the plain one without AVX2; the folded 128-bit
// form on the first generation of family 23 (models below 0x30) and its family 24
// relative, which split 256-bit operations; the 512-bit form on family 26 with
// AVX-512; the weighed 256-bit form elsewhere. A WebAssembly build with SIMD128 always
// takes simd_128, whatever runs it.
brain_path brain_lanes_best();
// The same choice for a processor with or without AVX2 and AVX-512 (F, BW, VL, VNNI,
// VBMI and VBMI2) and
// of the given family and model; brain_lanes_best is it for this processor.
brain_path brain_lanes_for(bool avx2, bool avx512, uint32_t family, uint32_t model);
// A world steps its brains on w->lanes, brain_lanes_best() from its making. Tests and
// benchmarks force each path in turn: a path the processor lacks is refused (false)
// and the world's stays. Call it between batches, never during one.
bool brain_lanes_use(world* w, brain_path path);
// True when the best path is a lane form.
bool brain_lanes_available();
// The processor's family and model as cpuid reports them (extended fields included),
// 0 and 0 where there is no cpuid.
void brain_lanes_processor(uint32_t* family, uint32_t* model);

// The brains a call of brain_lanes_cycle steps best at once on a path: one group, so 4
// on the four-lane one, 16 on the 512-bit one and 8 on the others (and on the plain
// one, where it does not matter).
uint32_t brain_lanes_most(brain_path path);
// Steps brains 0 .. count - 1 (count 1 .. BRAIN_LANES_MOST, distinct cubes), brain k
// from current[k] and previous[k] with the triple coefficients[k] as brain_cycle does
// (the new cube over the previous one), on `path` (one this processor supports). `scratch` holds
// BRAIN_LANES_SCRATCH bytes, those from BRAIN_LANES_ZEROS on zero on entry (they are
// zero again on return); the plain path does not touch it and takes null.
void brain_lanes_cycle(brain_path path, uint8_t* const* current, uint8_t* const* previous,
                       const uint16_t (*coefficients)[3], uint32_t count, uint8_t* scratch);
// The 512-bit form's entry, in a file of its own built for AVX-512
// (brain_lanes_512.cpp); brain_lanes_cycle calls it on weighed_512, where the processor
// has the instructions.
void brain_lanes_cycle_512(uint8_t* const* current, uint8_t* const* previous, const uint16_t (*coefficients)[3],
                           uint32_t count, uint8_t* scratch);
