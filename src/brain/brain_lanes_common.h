// What every lane form shares: the run of cells and where one ends, a group's triples as
// the forms take them, and the test of whether its multiplies fit 16 bits. Shared as
// text by the files of forms (brain_lanes_pass.h for those of brain_lanes.cpp, and
// brain_lanes_512.cpp), each compiling it for its own instructions: it is in an
// anonymous namespace and holds no vector code.
#pragma once
#include <cstdint>

#include "brain/brain_lanes.h"

namespace {

// A run of cells: at most one cache line of every brain's rows. Runs start where the
// rows of lane 0 start a cache line (cell `align` modulo 64), so that whole runs read
// and write whole lines; the first and the last run of the ring are the two shorter
// pieces left over. The brains of the work allocation lie 64 KiB apart, so all lanes
// share that alignment; lanes that do not are stepped alike, only slower.
constexpr uint32_t BRAIN_RUN = 64;

// The end of the run that starts at cell `first`: the next cell where a line starts,
// but not beyond `end`.
inline uint32_t brain_lanes_run_end(uint32_t first, uint32_t end, uint32_t align) {
  const uint32_t next = first + BRAIN_RUN - ((first - align) & (BRAIN_RUN - 1));
  return next < end ? next : end;
}

// The triples of a group (up to sixteen lanes), lane by lane, as the scalar step forms
// them: w, s + m, m, and per lane the words (s + m, -m). When every lane's w and s + m fit in 15 bits (the newborn
// and display triples do) the step multiplies 16-bit pairs, (cur, old) by (s + m, -m)
// in one instruction and w by a neighbour sum below 32768 in another; otherwise it
// multiplies 32-bit lanes. Both give the scalar step's exact sums, which stay within
// -16.7e6 .. 133.7e6.
struct brain_lanes_triples {
  int32_t w[BRAIN_LANES_WIDE];
  int32_t self[BRAIN_LANES_WIDE];
  int32_t m[BRAIN_LANES_WIDE];
  int32_t pair[BRAIN_LANES_WIDE];
  bool narrow;
};

// The triples of up to sixteen brains, and whether they all fit the 16-bit multiplies.
brain_lanes_triples brain_lanes_rules(const uint16_t (*coefficients)[3], uint32_t count) {
  brain_lanes_triples t{};
  t.narrow = true;
  for (uint32_t k = 0; k < count; k++) {
    t.w[k] = coefficients[k][0];
    t.self[k] = coefficients[k][1] + coefficients[k][2];
    t.m[k] = coefficients[k][2];
    t.pair[k] = static_cast<int32_t>(static_cast<uint32_t>(t.self[k]) | ((0u - static_cast<uint32_t>(t.m[k])) << 16));
    t.narrow = t.narrow && t.w[k] < 32768 && t.self[k] < 32768;  // m <= s + m
  }
  return t;
}

}  // namespace
