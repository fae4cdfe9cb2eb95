// One step of a being's brain cube (the plain scalar form, which every faster path
// must match byte for byte), clearing of the brain region and the identity code.
// The lockstep and threaded brain pass live in brain_lanes.cpp and brain_pool.cpp.
#include "brain/brain.h"

#include <cstring>

#include "brain/brain_pool.h"
#include "util/io.h"

namespace {

// Cell i of the ring takes ((s + m) cur - m old + w N) >> 10, low 8 bits kept. `left`
// is the new value of cell i - 1, carried in a register along the chain; `others` is
// the sum of the five other neighbours as they stand. The sum stays within
// -16.7e6 .. 133.7e6, so signed 32-bit arithmetic cannot overflow.
struct brain_rule {
  int32_t w;
  int32_t self;  // s + m
  int32_t m;
};

inline int32_t brain_cell(uint8_t* cube, uint32_t i, int32_t left, int32_t others, const brain_rule& r) {
  uint8_t* old = cube + BRAIN_CUBE;
  const int32_t cur = cube[i];
  const int32_t value = (r.self * cur - r.m * old[i] + r.w * (left + others)) >> 10;
  old[i] = static_cast<uint8_t>(cur);
  cube[i] = static_cast<uint8_t>(value);
  return value & 255;
}

}  // namespace

// Three loops so that only the first and last 1024 cells mask their neighbour
// indices: the middle 30720 cells never leave the cube.
void brain_cycle(uint8_t* brain, const uint16_t* coefficients) {
  const brain_rule r{coefficients[0], coefficients[1] + coefficients[2], coefficients[2]};
  constexpr uint32_t mask = BRAIN_CUBE - 1;
  int32_t left = brain[BRAIN_CUBE - 1];  // cell 0's i - 1 is the last cell, not yet stepped
  for (uint32_t i = 0; i < 1024; i++) {
    const int32_t others = brain[(i - 32) & mask] + brain[(i - 1024) & mask] + brain[i + 1] +
                           brain[i + 32] + brain[i + 1024];
    left = brain_cell(brain, i, left, others, r);
  }
  for (uint32_t i = 1024; i < BRAIN_CUBE - 1024; i++) {
    const int32_t others = brain[i - 32] + brain[i - 1024] + brain[i + 1] + brain[i + 32] + brain[i + 1024];
    left = brain_cell(brain, i, left, others, r);
  }
  for (uint32_t i = BRAIN_CUBE - 1024; i < BRAIN_CUBE; i++) {
    const int32_t others = brain[i - 32] + brain[i - 1024] + brain[(i + 1) & mask] + brain[(i + 32) & mask] +
                           brain[(i + 1024) & mask];
    left = brain_cell(brain, i, left, others, r);
  }
}

// Every start of the world comes here, so the brain pass's pool is made here too:
// the cycles that follow allocate nothing.
void brain_init(world* w) {
  const uint32_t count = w->sim.max_beings;
  uint8_t* region = reinterpret_cast<uint8_t*>(w->sim.beings + count);
  std::memset(region, 0, static_cast<size_t>(count) * BRAIN_BYTES);
  brain_pool_prepare(w);
}

// The code is the six low base-18 digits of the block's hash, least significant
// first. A negative hash is read as its unsigned 32-bit pattern (h + 2^32), so every
// hash has digits within the alphabet and non-negative hashes keep their plain code.
void brain_hash(const world* w, const being_record* being, char* text, int32_t selection) {
  static constexpr char alphabet[] = "2346789CEFKLNPTUVY";
  text[0] = 0;
  const uint8_t* brain = being_brain(w, being);
  if (selection == -1 || brain == nullptr) return;
  uint32_t h = static_cast<uint32_t>(io_hash(brain, BRAIN_BYTES));
  if (h == 0) return;
  for (uint32_t k = 0; k < 6; k++) {
    text[2 * k] = alphabet[h % 18];
    text[2 * k + 1] = ' ';
    h /= 18;
  }
  text[11] = 0;
}
