// Block helpers, the random generator, the sine table, the byte wobble, the greedy
// turn, the line walk and the byte hash. Nothing here keeps state of its own; the
// allocation hook a test may set belongs to the world a request is made for.
#include "util/io.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#ifdef __linux__
#include <sys/mman.h>
#endif

// A block of 16 MiB or more (the work allocation of a large world) is offered huge
// pages: the brain pass walks every cube each cycle, and with 4 KiB pages its rows
// overrun the address cache from a few hundred brains on. Only the 2 MiB-aligned inside
// of the block is advised; the bytes are calloc's either way.
void* io_new(const world* w, size_t size) {
  if (w != nullptr && w->new_hook != nullptr && !w->new_hook(size)) return nullptr;
  void* block = std::calloc(1, size ? size : 1);
#ifdef __linux__
  constexpr size_t huge = size_t{2} << 20;
  if (block != nullptr && size >= 8 * huge) {
    const size_t skip = (huge - reinterpret_cast<uintptr_t>(block) % huge) % huge;  // to the first huge page inside
    madvise(static_cast<uint8_t*>(block) + skip, (size - skip) & ~(huge - 1), MADV_HUGEPAGE);  // refused: small pages
  }
#endif
  return block;
}

void io_free(void* block) { std::free(block); }

void io_copy(const void* source, void* destination, size_t count) { std::memmove(destination, source, count); }

uint16_t io_random(uint16_t* seed) {
  const uint16_t a = seed[0];
  const uint16_t b = seed[1];
  seed[0] = b;
  seed[1] = static_cast<uint16_t>((a >> 1) ^ b ^ ((a & 1) ? 0xD028 : 0));
  return b;
}

// floor(26880 * sin(2 pi i / 256)), tabled so that every platform agrees.
const int32_t new_sd[256] = {
    0,      659,    1318,   1977,   2634,   3290,   3944,   4595,   5244,   5889,   6531,   7169,   7802,   8431,
    9055,   9673,   10286,  10892,  11492,  12085,  12671,  13249,  13819,  14380,  14933,  15477,  16012,  16537,
    17052,  17557,  18051,  18534,  19007,  19467,  19916,  20353,  20778,  21190,  21590,  21976,  22349,  22709,
    23055,  23387,  23706,  24009,  24299,  24573,  24833,  25078,  25308,  25523,  25722,  25906,  26074,  26226,
    26363,  26484,  26589,  26677,  26750,  26807,  26847,  26871,  26880,  26871,  26847,  26807,  26750,  26677,
    26589,  26484,  26363,  26226,  26074,  25906,  25722,  25523,  25308,  25078,  24833,  24573,  24299,  24009,
    23706,  23387,  23055,  22709,  22349,  21976,  21590,  21190,  20778,  20353,  19916,  19467,  19007,  18534,
    18051,  17557,  17052,  16537,  16012,  15477,  14933,  14380,  13819,  13249,  12671,  12085,  11492,  10892,
    10286,  9673,   9055,   8431,   7802,   7169,   6531,   5889,   5244,   4595,   3944,   3290,   2634,   1977,
    1318,   659,    0,      -660,   -1319,  -1978,  -2635,  -3291,  -3945,  -4596,  -5245,  -5890,  -6532,  -7170,
    -7803,  -8432,  -9056,  -9674,  -10287, -10893, -11493, -12086, -12672, -13250, -13820, -14381, -14934, -15478,
    -16013, -16538, -17053, -17558, -18052, -18535, -19008, -19468, -19917, -20354, -20779, -21191, -21591, -21977,
    -22350, -22710, -23056, -23388, -23707, -24010, -24300, -24574, -24834, -25079, -25309, -25524, -25723, -25907,
    -26075, -26227, -26364, -26485, -26590, -26678, -26751, -26808, -26848, -26872, -26880, -26872, -26848, -26808,
    -26751, -26678, -26590, -26485, -26364, -26227, -26075, -25907, -25723, -25524, -25309, -25079, -24834, -24574,
    -24300, -24010, -23707, -23388, -23056, -22710, -22350, -21977, -21591, -21191, -20779, -20354, -19917, -19468,
    -19008, -18535, -18052, -17558, -17053, -16538, -16013, -15478, -14934, -14381, -13820, -13250, -12672, -12086,
    -11493, -10893, -10287, -9674,  -9056,  -8432,  -7803,  -7170,  -6532,  -5890,  -5245,  -4596,  -3945,  -3291,
    -2635,  -1978,  -1319,  -660,
};

int32_t io_spread_byte(uint8_t value) {
  const int32_t half = value >> 1;
  return (value & 1) ? -half : half;
}

// Score of heading a towards (dx, dy): the dot product with the shifted unit vector.
static int32_t io_turn_score(int32_t dx, int32_t dy, uint8_t a) {
  const uint32_t along = static_cast<uint32_t>(dx) * static_cast<uint32_t>(new_sd[(a + 64) & 255] >> 5);
  const uint32_t across = static_cast<uint32_t>(dy) * static_cast<uint32_t>(new_sd[a] >> 5);
  return static_cast<int32_t>(along + across);
}

uint8_t io_turn_towards(int32_t dx, int32_t dy, uint8_t facing, uint8_t level) {
  static const uint8_t steps[6] = {16, 16, 8, 4, 2, 1};
  uint8_t current = facing;
  int32_t best = io_turn_score(dx, dy, current);
  for (uint32_t i = level; i < 6; i++) {
    const uint8_t plus = static_cast<uint8_t>(current + steps[i]);
    const int32_t plus_score = io_turn_score(dx, dy, plus);
    if (plus_score > best) {
      current = plus;
      best = plus_score;
      continue;
    }
    const uint8_t minus = static_cast<uint8_t>(current - steps[i]);
    const int32_t minus_score = io_turn_score(dx, dy, minus);
    if (minus_score > best) {
      current = minus;
      best = minus_score;
    }
  }
  return current;
}

// Midpoint line walk from (x, y) to (x + dx, y + dy); every cell is offered to the
// callback, which stops the walk with a non-zero low byte.
uint8_t io_join(int32_t x, int32_t y, int32_t dx, int32_t dy, const io_plot* plot) {
  if (plot->callback(x, y, plot->context) & 255) return 1;
  if (dx == 0 && dy == 0) return 0;
  const int64_t ax = dx < 0 ? -static_cast<int64_t>(dx) : dx;
  const int64_t ay = dy < 0 ? -static_cast<int64_t>(dy) : dy;
  const int32_t gx = (dx > 0) - (dx < 0);
  const int32_t gy = (dy > 0) - (dy < 0);
  if (ax >= ay) {
    int64_t err = ax >> 1;
    for (int64_t i = 0; i < ax; i++) {
      err += ay;
      if (err >= ax) {
        err -= ax;
        y += gy;
      }
      x += gx;
      if (plot->callback(x, y, plot->context) & 255) return 1;
    }
  } else {
    int64_t err = ay >> 1;
    for (int64_t i = 0; i < ay; i++) {
      err += ax;
      if (err >= ay) {
        err -= ay;
        x += gx;
      }
      y += gy;
      if (plot->callback(x, y, plot->context) & 255) return 1;
    }
  }
  return 0;
}

int32_t io_hash(const uint8_t* data, uint32_t length) { return io_hash_from(0, data, length); }

int32_t io_hash_from(int32_t start, const uint8_t* data, uint32_t length) {
  int32_t h = start;
  for (uint32_t i = 0; i < length; i++) {
    const int32_t e = static_cast<int32_t>(static_cast<uint32_t>(h) ^ (data[i] * 2147483647u));
    if (e & 1) {
      h = e >> 19;
    } else {
      h = static_cast<int32_t>((static_cast<uint32_t>(e) << 5) & 341u) | (e >> 26);
    }
  }
  return h;
}
