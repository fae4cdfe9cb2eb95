// The test world of the being tests: the real start-up of seed 305419896 made once
// per binary in the fixture's one world, then restored before every test (island,
// clock, empty slots with their original brain references and cleared brain centres),
// so a test edits it by hand.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "being/being.h"
#include "land/land.h"
#include "sim/sim.h"
#include "util/error.h"

constexpr uint32_t WORLD_SEED = 305419896;

// The generator as its text defines it, kept apart from the engine's so that the
// expected values here do not come from the code under test.
inline uint16_t reference_random(uint16_t* s) {
  uint16_t a = s[0], b = s[1];
  s[0] = b;
  s[1] = static_cast<uint16_t>((a >> 1) ^ b ^ ((a & 1) ? 0xD028 : 0));
  return b;
}

class BeingWorld : public ::testing::Test {
 protected:
  // The one world of the binary; `sim` names its record, as the engine's own code does.
  static inline world w;
  static inline sim_record& sim = w.sim;

  static std::vector<uint8_t>& island() {
    static std::vector<uint8_t> map;
    return map;
  }
  static std::vector<uint32_t>& brains() {
    static std::vector<uint32_t> refs;
    return refs;
  }

  static void SetUpTestSuite() {
    if (!island().empty()) return;
    sim_init(&w, sim_start::first, WORLD_SEED, SIM_LAND_OFFSET, SIM_SCRATCH_OFFSET);
    ASSERT_NE(w.offbuffer, nullptr);
    island().assign(land_map(sim.land), land_map(sim.land) + 65536);
    for (uint32_t k = 0; k < sim.max_beings; k++) brains().push_back(sim.beings[k].brain);
  }

  void SetUp() override {
    std::memcpy(land_map(sim.land), island().data(), 65536);
    sim.land->time = 600;  // daytime: every being is fully awake
    sim.land->day = 0;
    sim.land->century = 0;
    for (uint32_t k = 0; k < sim.max_beings; k++) {
      sim.beings[k] = being_record{};
      sim.beings[k].brain = brains()[k];
      w.offbuffer[brains()[k] + BRAIN_CENTRE] = 0;
    }
    sim.number_beings = 0;
    sim.ratio_female = 0;
    sim.ratio_male = 0;
    sim.selected_being = 0;
    sim.speaking = 0;
    draw_error(&w, nullptr);
  }

  static void fill(uint8_t height) { std::memset(land_map(sim.land), height, 65536); }
  static void cell(int32_t column, int32_t row, uint8_t height) {
    land_map(sim.land)[(column & 255) | ((row & 255) << 8)] = height;
  }
  // The centre of map cell (column, row) as a position.
  static uint16_t at(int32_t cell_index) { return static_cast<uint16_t>(cell_index * 64 + 32); }

  // Adds a being in the next slot with the fields a test cares about.
  static being_record& place(uint16_t x, uint16_t y, uint8_t facing, uint16_t id, uint16_t energy = 3855,
                             uint8_t speed = 0) {
    being_record& b = sim.beings[sim.number_beings++];
    b.x = x;
    b.y = y;
    b.facing = facing;
    b.id_number = id;
    b.energy = energy;
    b.speed = speed;
    b.seed[0] = 1;
    b.seed[1] = 2;
    return b;
  }

  // One cycle of the world without the weather and the brains (which the being code
  // does not read, the brains staying cleared so the wobble is 0).
  static void beings_cycle() {
    land_cycle(&sim);
    sim_being(&w);
    being_tidy(&sim);
    being_remove(&w);
  }
};

constexpr uint16_t FEMALE = 3;
constexpr uint16_t MALE = 2;
