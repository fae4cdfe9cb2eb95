// One step of a being's brain cube (the plain scalar form, which every faster path
// must match byte for byte), clearing of the brain region and of the blocks' sides, and
// the identity code.
// The lockstep and threaded brain pass live in brain_lanes.cpp and brain_pool.cpp.
#include "brain/brain.h"

#include <cstring>

#include "brain/brain_pool.h"
#include "util/io.h"

namespace {

// Cell i of the ring takes ((s + m) cur - m old + w N) >> 10, low 8 bits kept, where N
// sums the six neighbours as the cube stands when cell i's turn comes: the cells before
// it (i - 1, i - 32, i - 1024) already stepped, the cells after it not yet. The sum
// stays within -16.7e6 .. 133.7e6, so signed 32-bit arithmetic cannot overflow.
struct brain_rule {
  int32_t w;
  int32_t self;  // s + m
  int32_t m;
};

// The new value goes over the old one in `next`; `left` is the new value of cell
// i - 1, carried in a register along the chain, and `others` the other five.
inline int32_t brain_cell(const uint8_t* __restrict__ cube, uint8_t* __restrict__ next, uint32_t i, int32_t left,
                          int32_t others, const brain_rule& r) {
  const int32_t value = (r.self * cube[i] - r.m * next[i] + r.w * (left + others)) >> 10;
  next[i] = static_cast<uint8_t>(value);
  return value & 255;
}

// A neighbour j of cell i in the first or last 1024 cells, where the ring wraps: a cell
// below i has its new value, one above i its old one.
inline int32_t brain_near(const uint8_t* cube, const uint8_t* next, uint32_t i, uint32_t j) {
  j &= BRAIN_CUBE - 1;
  return j < i ? next[j] : cube[j];
}

inline void brain_edge(const uint8_t* cube, uint8_t* next, uint32_t from, uint32_t to, int32_t& left,
                       const brain_rule& r) {
  for (uint32_t i = from; i < to; i++) {
    const int32_t others = brain_near(cube, next, i, i - 32) + brain_near(cube, next, i, i - 1024) +
                           brain_near(cube, next, i, i + 1) + brain_near(cube, next, i, i + 32) +
                           brain_near(cube, next, i, i + 1024);
    left = brain_cell(cube, next, i, left, others, r);
  }
}

}  // namespace

// Three loops so that only the first and last 1024 cells, whose neighbours may wrap
// round the ring, choose between the two cubes: the middle 30720 cells never do.
void brain_cycle(const uint8_t* __restrict__ current, uint8_t* __restrict__ previous, const uint16_t* coefficients) {
  const brain_rule r{coefficients[0], coefficients[1] + coefficients[2], coefficients[2]};
  int32_t left = current[BRAIN_CUBE - 1];  // cell 0's i - 1 is the last cell, not yet stepped
  brain_edge(current, previous, 0, 1024, left, r);
  for (uint32_t i = 1024; i < BRAIN_CUBE - 1024; i++) {
    const int32_t others = previous[i - 32] + previous[i - 1024] + current[i + 1] + current[i + 32] + current[i + 1024];
    left = brain_cell(current, previous, i, left, others, r);
  }
  brain_edge(current, previous, BRAIN_CUBE - 1024, BRAIN_CUBE, left, r);
}

// Every start of the world comes here, so the brain pass's pool is made here too:
// the cycles that follow allocate nothing.
void brain_init(world* w) {
  const uint32_t count = w->sim.max_beings;
  uint8_t* region = reinterpret_cast<uint8_t*>(w->sim.beings + count);
  std::memset(region, 0, static_cast<size_t>(count) * BRAIN_BYTES);
  if (w->space.sides != nullptr) std::memset(w->space.sides, 0, count);
  brain_pool_prepare(w);
}

// The code is the six low base-18 digits of the block's hash, least significant
// first. A negative hash is read as its unsigned 32-bit pattern (h + 2^32), so every
// hash has digits within the alphabet and non-negative hashes keep their plain code.
void brain_hash(const world* w, const being_record* being, char* text, int32_t selection) {
  static constexpr char alphabet[] = "2346789CEFKLNPTUVY";
  text[0] = 0;
  uint8_t* block = being_brain(w, being);
  if (selection == -1 || block == nullptr) return;
  uint32_t h = static_cast<uint32_t>(
      io_hash_from(io_hash(brain_current(w, block), BRAIN_CUBE), brain_previous(w, block), BRAIN_CUBE));
  if (h == 0) return;
  for (uint32_t k = 0; k < 6; k++) {
    text[2 * k] = alphabet[h % 18];
    text[2 * k + 1] = ' ';
    h /= 18;
  }
  text[11] = 0;
}
