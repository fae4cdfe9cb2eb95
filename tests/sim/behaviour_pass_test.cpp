// The behaviour pass spread over the brain threads against the same pass in slot order:
// crowded, breeding worlds of several sizes on one, two and eight threads give the
// same records, events and checkpoints cycle after cycle, and a child that is nearer
// than any partner found apart is taken as the ordered pass takes it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "being/being.h"
#include "brain/brain.h"
#include "control/control.h"
#include "draws.h"
#include "land/land.h"
#include "sim/sim.h"

namespace {

constexpr uint32_t SEED = 305419896;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int CYCLES = 4;
#else
constexpr int CYCLES = 12;
#endif

struct heard {
  std::vector<sim_event> events;
  static void take(void* context, const sim_event* e) { static_cast<heard*>(context)->events.push_back(*e); }
};

bool same_events(const std::vector<sim_event>& a, const std::vector<sim_event>& b) { return a == b; }

struct pass_row {
  uint32_t capacity;  // 0 the default 151 slots
  uint32_t beings;
  uint32_t patch;  // the beings stand in a square of this many units, a third of
                   // them on a few shared spots, so that many meet and conceive
  uint32_t threads;
};

// A started world whose beings are the row's, all old enough to breed, by day, with a
// listener that keeps every event.
std::unique_ptr<world> breeding_world(const pass_row& row, sim_being_pass pass, heard* ears) {
  auto w = std::make_unique<world>();
  w->capacity_request = row.capacity;
  brain_threads(w.get(), row.threads);
  w->being_pass = pass;
  control_init(w.get(), control_start::first, SEED);
  sim_record& sim = w->sim;
  std::memset(land_map(sim.land), 180, 65536);  // level land: every being ahead is in sight
  sim.land->time = 600;
  sim.land->day = 200;
  draws d{row.capacity * 7919u + row.beings};
  sim.number_beings = row.beings;
  for (uint32_t i = 0; i < row.beings; i++) {
    being_record& b = sim.beings[i];
    b.x = static_cast<uint16_t>(8000 + d.below(row.patch));
    b.y = static_cast<uint16_t>(8000 + d.below(row.patch));
    if (d.below(3) == 0) b.x = b.y = static_cast<uint16_t>(8000 + 64 * d.below(3));
    b.facing = static_cast<uint8_t>(d.next());
    b.id_number = static_cast<uint16_t>(d.next());
    b.energy = 3000;
    b.speed = static_cast<uint8_t>(d.below(40));
    b.date_of_birth = 0;
    b.seed[0] = static_cast<uint16_t>(d.next());
    b.seed[1] = static_cast<uint16_t>(d.next() | 1);
  }
  w->listener = heard::take;
  w->listener_context = ears;
  return w;
}

std::vector<uint8_t> checkpoint(world* w) {
  size_t length = 0;
  uint8_t* bytes = control_checkpoint_write(w, control_position{0, 0}, &length);
  std::vector<uint8_t> copy(bytes, bytes + length);
  control_release(bytes);
  return copy;
}

}  // namespace

// Whole cycles, spread against ordered: after every cycle the same beings, records,
// speech flag and events, and at the end the same checkpoint. The crowds breed, so
// turns run apart are settled again in order (counted by the working space).
TEST(BehaviourPass, SpreadGivesTheOrderedBytes) {
  const pass_row rows[] = {
      {0, 120, 400, 1},      {0, 120, 400, 2},      {0, 140, 2000, 8},
      {1500, 1000, 1200, 2}, {1500, 1200, 6000, 8}, {5000, 3000, 3000, 8},
  };
  for (const pass_row& row : rows) {
    heard ordered_ears, spread_ears;
    auto ordered = breeding_world(row, sim_being_pass::ordered, &ordered_ears);
    auto spread = breeding_world(row, sim_being_pass::spread, &spread_ears);
    uint64_t again = 0;
    for (int cycle = 0; cycle < CYCLES; cycle++) {
      sim_cycle(ordered.get());
      sim_cycle(spread.get());
      again += spread->space.again;
      EXPECT_EQ(ordered->space.again, 0u);
      ASSERT_EQ(spread->sim.number_beings, ordered->sim.number_beings) << row.beings << " cycle " << cycle;
      ASSERT_EQ(std::memcmp(spread->sim.beings, ordered->sim.beings, sizeof(being_record) * ordered->sim.number_beings),
                0)
          << row.beings << " beings on " << row.threads << " threads, cycle " << cycle;
      EXPECT_EQ(spread->sim.speaking, ordered->sim.speaking);
      ASSERT_TRUE(same_events(spread_ears.events, ordered_ears.events)) << row.beings << " cycle " << cycle;
    }
    EXPECT_GT(spread->totals.births, 0u) << row.beings;
    EXPECT_GT(again, 0u) << row.beings;
    EXPECT_EQ(checkpoint(spread.get()), checkpoint(ordered.get())) << row.beings;
  }
}

// The mother (slot 0) conceives with the father one unit east of her. A female ten
// units west of the mother finds the father (eleven units away) when run apart, but in
// order the son, born at the mother's spot before her turn, is the nearer: the spread
// pass runs her again, and she speaks to the son as in the ordered pass.
TEST(BehaviourPass, AChildNearerThanThePartnerFoundApartIsTaken) {
  for (const uint32_t threads : {1u, 2u}) {
    const pass_row row{0, 0, 1, threads};
    heard ordered_ears, spread_ears;
    auto ordered = breeding_world(row, sim_being_pass::ordered, &ordered_ears);
    auto spread = breeding_world(row, sim_being_pass::spread, &spread_ears);
    for (world* w : {ordered.get(), spread.get()}) {
      sim_record& sim = w->sim;
      const uint16_t spots[3][2] = {{8000, 8000}, {8001, 8000}, {7990, 8000}};
      const uint16_t sexes[3] = {3, 2, 3};  // mother, father, the female who looks
      sim.number_beings = 3;
      for (uint32_t i = 0; i < 3; i++) {
        being_record& b = sim.beings[i];
        b.x = spots[i][0];
        b.y = spots[i][1];
        b.facing = 0;  // east
        b.speed = 0;
        b.id_number = sexes[i];
        b.seed[0] = 11;
        b.seed[1] = 13;
      }
      sim.ratio_female = 1000;  // the census asks for sons
      sim.ratio_male = 1;
      sim_being(w);
    }
    ASSERT_EQ(ordered->sim.number_beings, 4u);
    EXPECT_EQ(ordered->sim.beings[3].id_number & 3, 2);  // a son
    const sim_event* looked = nullptr;
    for (const sim_event& e : ordered_ears.events)
      if (e.kind == sim_event_kind::meeting && e.slot == 2) looked = &e;
    ASSERT_NE(looked, nullptr);
    EXPECT_EQ(looked->partner_slot, 3u);  // the son, not the father in slot 1
    EXPECT_EQ(spread->space.again, 2u);   // the mother, who conceives, and the female
    EXPECT_EQ(std::memcmp(spread->sim.beings, ordered->sim.beings, sizeof(being_record) * 4), 0) << threads;
    EXPECT_TRUE(same_events(spread_ears.events, ordered_ears.events)) << threads;
  }
}

// Automatic mode spreads the pass only where it pays and never with a loaded script;
// either way the bytes are the ordered pass's, which the golden runs pin as well.
TEST(BehaviourPass, TheAutomaticModeMatchesTheOrderedOne) {
  const pass_row row{1500, 900, 3000, 4};
  heard ordered_ears, automatic_ears;
  auto ordered = breeding_world(row, sim_being_pass::ordered, &ordered_ears);
  auto automatic = breeding_world(row, sim_being_pass::automatic, &automatic_ears);
  for (int cycle = 0; cycle < CYCLES; cycle++) {
    sim_cycle(ordered.get());
    sim_cycle(automatic.get());
  }
  EXPECT_EQ(checkpoint(automatic.get()), checkpoint(ordered.get()));
  EXPECT_TRUE(same_events(automatic_ears.events, ordered_ears.events));
}
