// Hands arbitrary bytes to the native file reader. A refused input must leave the
// world exactly as it was; an accepted one must save and load back to the same bytes.
// The world is a fixed record set of the standard capacity, restored after each input.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/file.h"
#include "util/error.h"

namespace {

constexpr uint32_t SLOTS = 151;

struct world {
  land_record land{};
  std::vector<being_record> slots = std::vector<being_record>(SLOTS);
  sim_record s{};
  world() {
    s.land = &land;
    s.beings = slots.data();
    s.max_beings = SLOTS;
  }
  void fill(uint16_t seed) {
    uint16_t g[2] = {seed, 12345};
    uint8_t* l = reinterpret_cast<uint8_t*>(&land);
    for (uint32_t i = 0; i < sizeof land; i++) l[i] = static_cast<uint8_t>(io_random(g));
    uint8_t* b = reinterpret_cast<uint8_t*>(slots.data());
    for (uint32_t i = 0; i < SLOTS * sizeof(being_record); i++) b[i] = static_cast<uint8_t>(io_random(g));
    s.number_beings = 20;
  }
  bool same(const world& o) const {
    return s.number_beings == o.s.number_beings && std::memcmp(&land, &o.land, sizeof land) == 0 &&
           std::memcmp(slots.data(), o.slots.data(), SLOTS * sizeof(being_record)) == 0;
  }
  void copy_from(const world& o) {
    land = o.land;
    slots = o.slots;
    s.beings = slots.data();
    s.number_beings = o.s.number_beings;
  }
};

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static world original;
  static bool ready = false;
  if (!ready) {
    original.fill(4242);
    ready = true;
  }
  if (size > 1 << 20) return 0;
  static world w;
  w.copy_from(original);
  std::vector<uint8_t> contents(data, data + size);  // the reader strips its input in place
  draw_error(nullptr);
  const int32_t result = file_in(&w.s, contents.data(), static_cast<int32_t>(size));
  if (result != 0) {
    check(result == -1);
    check(w.same(original));
    return 0;
  }
  check(w.s.number_beings < SLOTS);
  // What was accepted saves and loads back byte for byte, and saves the same again.
  int32_t length = 0;
  uint8_t* saved = file_out(&w.s, &length);
  check(saved != nullptr);
  static world again;
  again.copy_from(original);
  std::vector<uint8_t> copy(saved, saved + length);
  check(file_in(&again.s, copy.data(), length) == 0);
  check(again.s.number_beings == w.s.number_beings);
  check(std::memcmp(&again.land, &w.land, 10) == 0);
  for (uint32_t i = 0; i < w.s.number_beings; i++) {
    check(std::memcmp(&again.slots[i], &w.slots[i], BEING_FILE_BYTES) == 0);
  }
  int32_t length2 = 0;
  uint8_t* saved2 = file_out(&again.s, &length2);
  check(saved2 != nullptr && length2 == length && std::memcmp(saved, saved2, static_cast<size_t>(length)) == 0);
  io_free(saved);
  io_free(saved2);
  return 0;
}
