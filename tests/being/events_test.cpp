// The events of the being code, in small worlds built by hand: a meeting and a birth
// naming both parents, deaths with their causes and ages, and the serials that move
// with their records when the dead leave. A child is numbered whether or not anyone
// listens.
#include <vector>

#include "being_world.h"

namespace {

void record(void* context, const sim_event* event) { static_cast<std::vector<sim_event>*>(context)->push_back(*event); }

// Gives the placed beings serials and listens to the fixture's world for one test
// (the fixture's TearDown detaches it).
struct listening {
  std::vector<sim_event> heard;
  explicit listening(world& w, std::vector<uint64_t> serials, uint64_t next, bool attach = true) {
    for (uint32_t k = 0; k < w.sim.max_beings; k++) w.notes[k] = being_note{};
    for (size_t k = 0; k < serials.size(); k++) w.notes[k].serial = serials[k];
    w.next_serial = next;
    w.totals = sim_counts{41, 0, 0};  // the event's cycle is the one now running: 42
    if (attach) {
      w.listener = record;
      w.listener_context = &heard;
    }
  }
};

}  // namespace

class BeingEvents : public BeingWorld {
 protected:
  void TearDown() override {
    w.listener = nullptr;
    w.listener_context = nullptr;
    w.totals = sim_counts{};
  }
};

// Mother in slot 0, father in slot 1 on the same spot: she speaks to him, then the
// child takes slot 2 with the next serial; both parents are named by slot, serial and
// identity, and the child stands at the mother's position.
TEST_F(BeingEvents, MeetingThenBirthNameBothParents) {
  fill(150);
  sim.land->day = 100;
  place(at(100), at(100), 9, FEMALE);
  place(at(100), at(100), 0, 0xAAAA);
  listening l(w, {11, 12}, 40);
  being_cycle(&w, 0);
  ASSERT_EQ(sim.number_beings, 3u);
  ASSERT_EQ(l.heard.size(), 2u);

  const sim_event& met = l.heard[0];
  EXPECT_EQ(met.kind, sim_event_kind::meeting);
  EXPECT_EQ(met.cycle, 42u);
  EXPECT_EQ(met.slot, 0u);
  EXPECT_EQ(met.serial, 11u);
  EXPECT_EQ(met.id_number, FEMALE);
  EXPECT_EQ(met.partner_slot, 1u);
  EXPECT_EQ(met.partner_serial, 12u);
  EXPECT_EQ(met.partner_id, 0xAAAA);
  EXPECT_EQ(met.x, at(100));

  const sim_event& born = l.heard[1];
  EXPECT_EQ(born.kind, sim_event_kind::birth);
  EXPECT_EQ(born.cycle, 42u);
  EXPECT_EQ(born.slot, 2u);
  EXPECT_EQ(born.serial, 40u);
  EXPECT_EQ(born.id_number, sim.beings[2].id_number);
  EXPECT_EQ(born.mother_slot, 0u);
  EXPECT_EQ(born.mother_serial, 11u);
  EXPECT_EQ(born.mother_id, FEMALE);
  EXPECT_EQ(born.father_slot, 1u);
  EXPECT_EQ(born.father_serial, 12u);
  EXPECT_EQ(born.father_id, 0xAAAA);
  EXPECT_EQ(born.x, at(100));
  EXPECT_EQ(born.y, at(100));
  EXPECT_EQ(w.notes[2].serial, 40u);
  EXPECT_EQ(w.next_serial, 41u);

  // The father speaks back; a male has no child.
  being_cycle(&w, 1);
  ASSERT_EQ(l.heard.size(), 3u);
  EXPECT_EQ(l.heard[2].kind, sim_event_kind::meeting);
  EXPECT_EQ(l.heard[2].serial, 12u);
  EXPECT_EQ(l.heard[2].partner_serial, 11u);
}

// Serials are kept without a listener too, and a birth the full array refuses takes none.
TEST_F(BeingEvents, ChildrenAreNumberedWithoutAListener) {
  fill(150);
  sim.land->day = 100;
  place(at(100), at(100), 9, FEMALE);
  place(at(100), at(100), 0, MALE);
  listening l(w, {5, 6}, 7, false);
  being_cycle(&w, 0);
  ASSERT_EQ(sim.number_beings, 3u);
  EXPECT_EQ(w.notes[2].serial, 7u);
  EXPECT_EQ(w.next_serial, 8u);

  sim.number_beings = sim.max_beings - 1;
  being_cycle(&w, 0);
  EXPECT_EQ(sim.number_beings, sim.max_beings - 1);
  EXPECT_EQ(w.next_serial, 8u);
  EXPECT_TRUE(l.heard.empty());
}

// At midnight of day 11000, four beings on land. Slot 1, born on day 0 (30 years),
// draws 0 < 1 and the age loss of 2560 takes its 2000: old age. Slot 2, born on day
// 36395 of the century before (11005 days), is hungry and awake, and its one unit of
// resting cost takes its last unit: no energy. Slots 0 and 3 live (3 is as old as 1,
// but draws 65535). The dead are heard in slot order by the slots they died in; the
// survivors close up with their serials, and the slots left behind carry none.
TEST_F(BeingEvents, DeathsGiveCauseAgeAndLastEnergy) {
  fill(150);
  sim.land->time = 0;
  sim.land->day = 11000;
  struct row {
    uint16_t x, date_of_birth, energy, draw;
  };
  const row rows[] = {
      {at(10), 10990, 3000, 0}, {at(20), 0, 2000, 0}, {at(30), 36395, 1, 65535}, {at(40), 0, 3000, 65535}};
  for (const row& r : rows) {
    being_record& b = place(r.x, at(50), 0, MALE, r.energy);
    b.date_of_birth = r.date_of_birth;
    b.seed[1] = r.draw;
  }
  listening l(w, {21, 22, 23, 24}, 25);
  being_tidy(&sim, w.notes);
  being_remove(&w);

  ASSERT_EQ(sim.number_beings, 2u);
  ASSERT_EQ(l.heard.size(), 2u);
  const sim_event& old = l.heard[0];
  EXPECT_EQ(old.kind, sim_event_kind::death);
  EXPECT_EQ(old.cycle, 42u);
  EXPECT_EQ(old.slot, 1u);
  EXPECT_EQ(old.serial, 22u);
  EXPECT_EQ(old.cause, sim_death_cause::old_age);
  EXPECT_EQ(old.energy, 2000);
  EXPECT_EQ(old.age_days, 11000u);
  EXPECT_EQ(old.x, at(20));
  EXPECT_EQ(old.y, at(50));
  EXPECT_EQ(old.id_number, MALE);
  const sim_event& starved = l.heard[1];
  EXPECT_EQ(starved.slot, 2u);
  EXPECT_EQ(starved.serial, 23u);
  EXPECT_EQ(starved.cause, sim_death_cause::no_energy);
  EXPECT_EQ(starved.energy, 1);
  EXPECT_EQ(starved.age_days, 11005u);

  EXPECT_EQ(sim.beings[1].x, at(40));
  EXPECT_EQ(w.notes[0].serial, 21u);
  EXPECT_EQ(w.notes[1].serial, 24u);
  EXPECT_EQ(w.notes[2].serial, 0u);
  EXPECT_EQ(w.notes[3].serial, 0u);
  EXPECT_EQ(w.next_serial, 25u);
}

// Through whole cycles of a crowd of couples on land and of swimmers far out in a lake,
// who cannot eat and die, the serials of the living stay distinct, every child's
// serial is new, and the counts of births and deaths heard match the population.
TEST_F(BeingEvents, SerialsStayDistinctThroughCycles) {
  fill(150);
  for (int32_t c = 140; c < 240; c++) {
    for (int32_t r = 140; r < 240; r++) cell(c, r, 100);
  }
  sim.land->day = 100;
  std::vector<uint64_t> serials;
  for (uint32_t k = 0; k < 20; k++) {
    const bool swimmer = k % 3 == 0;
    being_record& b = place(at((swimmer ? 180 : 60) + 3 * static_cast<int32_t>(k)), at(swimmer ? 190 : 80),
                            static_cast<uint8_t>(k * 13), k & 1 ? FEMALE : MALE,
                            static_cast<uint16_t>(swimmer ? 100 + 9 * k : 1300 + 97 * k));
    b.seed[1] = static_cast<uint16_t>(k * 7919);
    serials.push_back(k + 1);
  }
  listening l(w, serials, 21);
  for (int cycle = 0; cycle < 3000; cycle++) beings_cycle();
  uint64_t births = 0, deaths = 0;
  for (const sim_event& e : l.heard) {
    births += e.kind == sim_event_kind::birth;
    deaths += e.kind == sim_event_kind::death;
  }
  EXPECT_GT(births, 0u);
  EXPECT_GT(deaths, 0u);
  EXPECT_EQ(20 + births - deaths, sim.number_beings);
  EXPECT_EQ(w.next_serial, 21 + births);
  std::vector<bool> seen(w.next_serial, false);
  for (uint32_t k = 0; k < sim.number_beings; k++) {
    const uint64_t s = w.notes[k].serial;
    ASSERT_TRUE(s >= 1 && s < w.next_serial) << "slot " << k;
    EXPECT_FALSE(seen[s]) << "serial " << s << " twice";
    seen[s] = true;
  }
}
