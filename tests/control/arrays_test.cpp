// The control layer's pointers into a world's memory and its table of being fields:
// what the Python views are built from, checked against the records themselves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "control/control.h"
#include "sim/sim.h"

TEST(ControlArrays, NullBeforeTheFirstStart) {
  control_world w(control_new());
  EXPECT_EQ(control_map(w.get()), nullptr);
  EXPECT_EQ(control_weather(w.get()), nullptr);
  EXPECT_EQ(control_beings(w.get()), nullptr);
  EXPECT_EQ(control_brain(w.get(), 0, false), nullptr);
}

TEST(ControlArrays, PointersAreTheWorldRecords) {
  control_world w(control_new());
  control_threads(w.get(), 1);
  control_init(w.get(), control_start::first, 5);
  const sim_record& sim = w->sim;
  EXPECT_EQ(control_map(w.get()), land_map(sim.land));
  EXPECT_EQ(control_weather(w.get()), sim.weather);
  EXPECT_EQ(control_beings(w.get()), reinterpret_cast<const uint8_t*>(sim.beings));
  ASSERT_GT(sim.number_beings, 0u);
  const uint32_t last = sim.number_beings - 1;
  uint8_t* block = being_brain(w.get(), &sim.beings[last]);
  EXPECT_EQ(control_brain(w.get(), last, false), block);  // a fresh world's current cubes come first
  EXPECT_EQ(control_brain(w.get(), last, true), block + CONTROL_BRAIN_CUBE);
  control_advance(w.get(), 0, 60);  // a step turns the halves round
  EXPECT_EQ(control_brain(w.get(), last, false), block + CONTROL_BRAIN_CUBE);
  EXPECT_EQ(control_brain(w.get(), last, true), block);
  EXPECT_EQ(control_brain(w.get(), sim.number_beings, false), nullptr);  // a slot that is not living
}

TEST(ControlArrays, FieldTableReadsEveryNamedMember) {
  // A slot filled with distinct bytes: each field read through the table must give
  // the member's own bytes.
  being_record b;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(&b);
  for (uint32_t i = 0; i < sizeof b; i++) bytes[i] = static_cast<uint8_t>(i + 1);
  uint32_t count = 0;
  const control_field* fields = control_being_fields(&count);
  ASSERT_EQ(count, 11u);
  const struct {
    const char* name;
    const void* member;
    size_t size;
  } expected[] = {
      {"x", &b.x, sizeof b.x},
      {"y", &b.y, sizeof b.y},
      {"facing", &b.facing, sizeof b.facing},
      {"speed", &b.speed, sizeof b.speed},
      {"energy", &b.energy, sizeof b.energy},
      {"id_number", &b.id_number, sizeof b.id_number},
      {"date_of_birth", &b.date_of_birth, sizeof b.date_of_birth},
      {"speak", &b.speak, sizeof b.speak},
      {"seed", &b.seed, sizeof b.seed},
      {"brain_state", &b.brain_state, sizeof b.brain_state},
      {"state", &b.state, sizeof b.state},
  };
  for (uint32_t i = 0; i < count; i++) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(std::string(fields[i].name), expected[i].name);
    EXPECT_EQ(size_t{fields[i].width} * fields[i].count, expected[i].size);
    EXPECT_EQ(std::memcmp(bytes + fields[i].offset, expected[i].member, expected[i].size), 0);
  }
}
