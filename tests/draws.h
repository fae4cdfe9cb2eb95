// A random generator of the tests' own (xorshift32), apart from the engine's, for
// placing beings and choosing cases: the same state gives the same draws anywhere.
// Nothing else lives here.
#pragma once
#include <cstdint>

struct draws {
  uint32_t state;  // never 0, which the generator keeps
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  uint16_t below(uint32_t n) { return static_cast<uint16_t>(next() % n); }
};
