// The part of the lockstep brain step common to the forms of brain_lanes.cpp (SSE, AVX2
// and SIMD128): the run, the sliding window and the streams of neighbours in it, a group
// of brains going round its cubes, and the call that steps up to sixteen brains. That
// file includes it after defining BRAIN_AVX2 and BRAIN_HOT as the attributes its forms
// are compiled with; all of it is in an anonymous namespace. A form F gives its lane
// type and rule, make, load, cell, cell2, in, out, SPAN and LANES. The 512-bit form
// (brain_lanes_512.cpp) has a window and a pass of its own.
#pragma once
#include <cstdint>

#include "brain/brain_lanes.h"
#include "brain/brain_lanes_common.h"

namespace {

// How far ahead of the open run a group asks for its lines, in cells.
constexpr uint32_t BRAIN_AHEAD = 4 * BRAIN_RUN;
constexpr uint32_t BRAIN_SLOTS = BRAIN_LANES_WINDOW - 1;
// The neighbours of a cell, as offsets in cells: below, then above.
constexpr uint32_t BRAIN_STREAMS = 6;  // the five neighbours other than i - 1, and the cell
constexpr uint32_t BRAIN_OFFSETS[BRAIN_STREAMS] = {0u - 32u, 0u - 1024u, 1u, 32u, 1024u, 0u};

// Cells first .. first + count - 1 (one run) of a group's rows into lane order at
// `lanes`, and back: whole runs through the transposers, the short ones cell by cell.
template <class F>
BRAIN_AVX2 inline void brain_lanes_take(uint8_t* const* rows, uint32_t first, uint32_t count, uint8_t* lanes) {
  if (count == BRAIN_RUN) {
    for (uint32_t q = 0; q < BRAIN_RUN; q += F::SPAN) F::in(rows, first + q, lanes + F::LANES * q);
    return;
  }
  for (uint32_t q = 0; q < count; q++)
    for (uint32_t k = 0; k < F::LANES; k++) lanes[F::LANES * q + k] = rows[k][first + q];
}

template <class F>
BRAIN_AVX2 inline void brain_lanes_give(const uint8_t* lanes, uint8_t* const* rows, uint32_t first, uint32_t count) {
  if (count == BRAIN_RUN) {
    for (uint32_t q = 0; q < BRAIN_RUN; q += F::SPAN) F::out(lanes + F::LANES * q, rows, first + q);
    return;
  }
  for (uint32_t q = 0; q < count; q++)
    for (uint32_t k = 0; k < F::LANES; k++) rows[k][first + q] = lanes[F::LANES * q + k];
}

// ---- The pass, common to every form.

// The window holds cell c in slot (c - align) mod 4096, so that a run fills whole
// slots of the window too. A run's cells and each kind of neighbour of them form a
// stream of consecutive slots, which wraps round the window's end only for the few
// runs next to it: those take the slots cell by cell, masked, and the rest walk six
// pointers with no index arithmetic at all. True when no stream of the run wraps.
template <uint32_t L>
inline bool brain_lanes_streams(const uint8_t* window, uint32_t slot, uint32_t count,
                                const uint8_t* at[BRAIN_STREAMS]) {
  bool whole = true;
  for (uint32_t s = 0; s < BRAIN_STREAMS; s++) {
    const uint32_t start = (slot + BRAIN_OFFSETS[s]) & BRAIN_SLOTS;
    whole = whole && start + count <= BRAIN_LANES_WINDOW;
    at[s] = window + L * start;
  }
  return whole;
}

template <class F, bool narrow>
BRAIN_AVX2 inline typename F::lanes brain_lanes_steps(uint8_t* window, const uint8_t* old, uint32_t slot,
                                                      uint32_t count, typename F::lanes left,
                                                      const typename F::rule& r) {
  const uint8_t* at[BRAIN_STREAMS];
  constexpr uint32_t L = F::LANES;
  if (brain_lanes_streams<L>(window, slot, count, at)) {
    uint8_t* here = window + L * slot;
    uint32_t j = 0;
    for (; j + 2 <= count; j += 2) left = F::template cell2<narrow>(at, here, old, j, left, r);
    if (j < count) left = F::template cell<narrow>(at, here, old, j, left, r);
    return left;
  }
  for (uint32_t j = 0; j < count; j++) {
    const uint8_t* one[BRAIN_STREAMS];
    for (uint32_t s = 0; s < BRAIN_STREAMS; s++) one[s] = window + L * ((slot + j + BRAIN_OFFSETS[s]) & BRAIN_SLOTS);
    left = F::template cell<narrow>(one, window + L * ((slot + j) & BRAIN_SLOTS), old + L * j, 0, left, r);
  }
  return left;
}

// Cells first .. first + count - 1, taken around the ring, into their window slots,
// run by run: those before the ring's end from `rows`, those past it (the first cells
// again) from `wrapped`.
template <class F>
BRAIN_AVX2 inline void brain_lanes_fetch(uint8_t* window, uint8_t* const* rows, uint8_t* const* wrapped, uint32_t first,
                                         uint32_t count, uint32_t align) {
  while (count > 0) {
    uint8_t* const* from = first < BRAIN_CUBE ? rows : wrapped;
    first &= BRAIN_CUBE - 1;
    const uint32_t end = brain_lanes_run_end(first, first + count < BRAIN_CUBE ? first + count : BRAIN_CUBE, align);
    brain_lanes_take<F>(from, first, end - first, window + F::LANES * ((first - align) & BRAIN_SLOTS));
    count -= end - first;
    first = end;
  }
}

// One group of brains (one a lane) going round its cubes a run at a time. While a run is
// stepped the window holds the cells from 1024 below its first to 1024 above its last:
// the stepped ones below it with their new values, the rest as they stand. It starts
// with the last and the first 1024 cells of the current cubes; as each run opens the
// cells 1024 ahead come in, which near the end are the first cells again, stepped long
// before and taken from the previous cubes, where the new values went. Then the
// previous cubes' run comes in, and when the run closes the stepped run goes out over
// it: the current cubes are only read. Every row is read and written next to the
// window, never twice from afar: the brains lie 64 KiB apart, so their rows share cache
// sets.
template <class F>
struct brain_lanes_group {
  uint8_t* window;
  uint8_t* current[F::LANES];
  uint8_t* previous[F::LANES];
  uint32_t align;
  typename F::rule rule;
  typename F::lanes left;
  uint32_t first = 0, end = 0, slot = 0;  // the open run
  alignas(64) uint8_t old[BRAIN_RUN * F::LANES];

  BRAIN_AVX2 void start() {
    brain_lanes_fetch<F>(window, current, current, BRAIN_CUBE - 1024, 2048, align);
    left = F::load(window + F::LANES * ((BRAIN_CUBE - 1 - align) & BRAIN_SLOTS));  // not yet stepped
  }
  bool more() const { return end < BRAIN_CUBE; }
  uint8_t* here() const { return window + F::LANES * slot; }
  BRAIN_AVX2 uint32_t open() {
    first = end;
    end = brain_lanes_run_end(first, BRAIN_CUBE, align);
    slot = (first - align) & BRAIN_SLOTS;
    // The lines a few runs ahead, asked for now: a group reads sixteen streams and
    // writes eight, more than the processor's own prefetchers follow at once.
    for (uint32_t k = 0; k < F::LANES; k++) {
      __builtin_prefetch(current[k] + ((first + 1024 + BRAIN_AHEAD) & (BRAIN_CUBE - 1)));
      __builtin_prefetch(previous[k] + ((first + BRAIN_AHEAD) & (BRAIN_CUBE - 1)), 1);
    }
    brain_lanes_fetch<F>(window, current, previous, first + 1024, end - first, align);
    brain_lanes_take<F>(previous, first, end - first, old);
    return end - first;
  }
  template <bool narrow>
  BRAIN_AVX2 void step() {
    left = brain_lanes_steps<F, narrow>(window, old, slot, end - first, left, rule);
  }
  BRAIN_AVX2 void close() { brain_lanes_give<F>(here(), previous, first, end - first); }
};

template <class F, bool narrow>
BRAIN_AVX2 void brain_lanes_pass(brain_lanes_group<F>& g) {
  g.start();
  while (g.more()) {
    g.open();
    g.template step<narrow>();
    g.close();
  }
}

// One group of a call: brains 0 .. count - 1 (at most F's lanes), the window given, and
// the zero cube, placed with the alignment of lane 0, as both cubes of the lanes left over.
template <class F>
BRAIN_AVX2 void brain_lanes_setup(brain_lanes_group<F>& g, uint8_t* const* current, uint8_t* const* previous,
                                  const brain_lanes_triples& t, uint32_t count, uint8_t* window, uint8_t* zeros) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(current[0]);
  uint8_t* zero = zeros + ((start - reinterpret_cast<uintptr_t>(zeros)) & (BRAIN_RUN - 1));
  g.window = window;
  g.align = static_cast<uint32_t>(0u - start) & (BRAIN_RUN - 1);
  for (uint32_t k = 0; k < F::LANES; k++) {
    g.current[k] = k < count ? current[k] : zero;
    g.previous[k] = k < count ? previous[k] : zero;
  }
  g.rule = F::make(t);
}

// Steps count (1 .. BRAIN_LANES_MOST) brains on form F, a group of its lanes after the
// other, all in the one window.
template <class F>
BRAIN_AVX2 void brain_lanes_form(uint8_t* const* current, uint8_t* const* previous, const uint16_t (*coefficients)[3],
                                 uint32_t count, uint8_t* scratch) {
  constexpr uint32_t L = F::LANES;
  uint8_t* window = scratch + ((0u - reinterpret_cast<uintptr_t>(scratch)) & (BRAIN_RUN - 1));
  uint8_t* zeros = scratch + BRAIN_LANES_ZEROS;
  for (uint32_t first = 0; first < count; first += L) {
    const uint32_t n = count - first < L ? count - first : L;
    const brain_lanes_triples t = brain_lanes_rules(coefficients + first, n);
    brain_lanes_group<F> g;
    brain_lanes_setup(g, current + first, previous + first, t, n, window, zeros);
    if (t.narrow) {
      brain_lanes_pass<F, true>(g);
    } else {
      brain_lanes_pass<F, false>(g);
    }
  }
}

}  // namespace
