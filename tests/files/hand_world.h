// A world of hand-filled records for the file tests: a land header and a being array
// on the heap, no work allocation, no generated island. The world object only points
// at them; its error list and allocation hook are the test's to read and set.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "sim/sim.h"
#include "util/io.h"

// Real worlds run about ten times slower under the sanitizers; tests that run a world
// for many cycles take fewer there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool files_sanitized = true;
#else
constexpr bool files_sanitized = false;
#endif

struct hand_world {
  land_record land{};
  std::vector<being_record> slots;
  world wd;
  sim_record& s = wd.sim;

  // `max` slots, the first `count` of them beings; every saved byte is varied from
  // `seed`, the in-memory fields (brain, state) too, so that copies are visible.
  hand_world(uint32_t max, uint32_t count, uint16_t seed = 7) : slots(max) {
    s.land = &land;
    s.beings = slots.data();
    s.max_beings = max;
    s.number_beings = count;
    uint16_t g[2] = {seed, static_cast<uint16_t>(seed * 31u + 1)};
    land.time = io_random(g) % 1440;
    land.day = io_random(g) % 36400;
    land.century = io_random(g);
    land.genetics[0] = io_random(g);
    land.genetics[1] = io_random(g);
    for (being_record& b : slots) {
      uint8_t* bytes = reinterpret_cast<uint8_t*>(&b);
      for (uint32_t i = 0; i < sizeof(being_record); i++) bytes[i] = static_cast<uint8_t>(io_random(g));
    }
  }

  // A copy of the records (and the count), in a world of its own; its error list
  // starts empty.
  hand_world(const hand_world& other) : land(other.land), slots(other.slots) {
    s = other.s;
    s.land = &land;
    s.beings = slots.data();
  }
  hand_world& operator=(const hand_world&) = delete;

  // The messages the world has listed, oldest first.
  std::vector<std::string> errors() const {
    return std::vector<std::string>(wd.errors.error_array, wd.errors.error_array + wd.errors.number_errors);
  }

  // Every byte the file reader could touch, and the being count.
  std::string snapshot() const {
    std::string bytes(reinterpret_cast<const char*>(&land), sizeof land);
    bytes.append(reinterpret_cast<const char*>(slots.data()), slots.size() * sizeof(being_record));
    bytes.append(reinterpret_cast<const char*>(&s.number_beings), sizeof s.number_beings);
    return bytes;
  }
};
