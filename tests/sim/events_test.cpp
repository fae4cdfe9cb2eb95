// Serials and the listener over whole worlds: every start numbers its beings from 1,
// the notes are refused with the work allocation, and a world that is listened to
// (and moved while it is) runs byte for byte as one that is not, hearing exactly the
// births and deaths its totals count.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "being/being.h"
#include "control/control.h"
#include "land/land.h"
#include "sim/sim.h"
#include "util/io.h"

namespace {

void expect_numbered(const world& w) {
  const uint32_t n = w.sim.number_beings;
  ASSERT_GT(n, 0u);
  for (uint32_t k = 0; k < w.sim.max_beings; k++) ASSERT_EQ(w.notes[k].serial, k < n ? k + 1u : 0u) << "slot " << k;
  EXPECT_EQ(w.next_serial, n + 1u);
}

struct tally {
  uint64_t births = 0, deaths = 0, meetings = 0;
  uint64_t last_cycle = 0;
  bool in_order = true;
  uint64_t highest_serial = 0;
};

void count(void* context, const sim_event* e) {
  tally* t = static_cast<tally*>(context);
  t->births += e->kind == sim_event_kind::birth;
  t->deaths += e->kind == sim_event_kind::death;
  t->meetings += e->kind == sim_event_kind::meeting;
  t->in_order = t->in_order && e->cycle >= t->last_cycle;
  t->last_cycle = e->cycle;
  if (e->kind == sim_event_kind::birth) {
    t->in_order = t->in_order && e->serial == t->highest_serial + 1 && e->mother_serial < e->serial &&
                  e->father_serial < e->serial;
    t->highest_serial = e->serial;
  }
}

// A crowd of 100 by day on day 40, numbered as a start would number it, so that
// mothers are old enough from the start and children come within a few hundred
// cycles; every tenth being is set in water with 5 units of energy, to die there.
void crowd(world* w) {
  sim_init(w, sim_start::first, 20260101, SIM_LAND_OFFSET, SIM_SCRATCH_OFFSET);
  uint16_t draw[2] = {0x1234, 0x5678};
  while (w->sim.number_beings < 100) {
    const int32_t d = io_random(draw);
    being_init(&w->sim, 0, d ? -d : -65536);
  }
  w->sim.land->time = 480;
  w->sim.land->day = 40;
  uint32_t water = 0;
  while (land_map(w->sim.land)[water] >= 128) water++;
  for (uint32_t k = 0; k < 100; k += 10) {
    w->sim.beings[k].x = static_cast<uint16_t>((water & 255) * 64 + 32);
    w->sim.beings[k].y = static_cast<uint16_t>((water >> 8) * 64 + 32);
    w->sim.beings[k].energy = 5;
  }
  for (uint32_t k = 0; k < 100; k++) w->notes[k].serial = k + 1;
  w->next_serial = 101;
}

}  // namespace

TEST(Serials, EveryStartNumbersItsBeingsFromOne) {
  world w;
  control_init(&w, control_start::first, 305419896);
  ASSERT_NE(w.notes, nullptr);
  expect_numbered(w);
  w.next_serial = 900;
  control_init(&w, control_start::new_island, 12);
  expect_numbered(w);

  // A saved file read back: its beings are numbered in slot order too.
  for (int k = 0; k < 50; k++) sim_cycle(&w);
  int32_t length = 0;
  uint8_t* file = control_write(&w, control_format::native, &length);
  ASSERT_NE(file, nullptr);
  w.next_serial = 900;
  w.notes[0].serial = 77;
  ASSERT_EQ(control_read(&w, file, length), 0);
  control_release(file);
  control_init(&w, control_start::loaded, 0);
  expect_numbered(w);
  EXPECT_EQ(control_serial(&w, 0), 1u);
  EXPECT_EQ(control_serial(&w, w.sim.number_beings), 0u);
}

// The notes are the second block of a first start; refused, the start fails whole.
TEST(Serials, RefusedNotesMakeNoWorld) {
  world w;
  w.new_hook = [](size_t size) { return size != sizeof(being_note) * 151; };
  control_init(&w, control_start::first, 305419896);
  w.new_hook = nullptr;
  EXPECT_EQ(w.offbuffer, nullptr);
  EXPECT_EQ(w.notes, nullptr);
  EXPECT_FALSE(control_started(&w));
}

TEST(Listener, ChangesNothingAndHearsWhatTheTotalsCount) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr int cycles = 300;
#else
  constexpr int cycles = 600;
#endif
  world quiet;
  crowd(&quiet);
  world heard_before;
  crowd(&heard_before);
  tally t;
  t.highest_serial = 100;
  heard_before.listener = count;
  heard_before.listener_context = &t;
  for (int k = 0; k < cycles / 2; k++) {
    sim_cycle(&quiet);
    sim_cycle(&heard_before);
  }
  world heard(std::move(heard_before));  // the listener and the notes go with it
  for (int k = cycles / 2; k < cycles; k++) {
    sim_cycle(&quiet);
    sim_cycle(&heard);
  }
  const size_t used = SIM_LAND_OFFSET + SIM_BEINGS_AFTER_LAND +
                      static_cast<size_t>(quiet.sim.max_beings) * (sizeof(being_record) + BRAIN_BYTES);
  EXPECT_EQ(std::memcmp(heard.offbuffer, quiet.offbuffer, used), 0);
  const control_summary a = control_summarise(&quiet), b = control_summarise(&heard);
  EXPECT_TRUE(a == b);
  EXPECT_EQ(std::memcmp(heard.notes, quiet.notes, sizeof(being_note) * quiet.sim.max_beings), 0);
  EXPECT_EQ(heard.next_serial, quiet.next_serial);

  EXPECT_GT(t.births, 0u);
  EXPECT_GT(t.deaths, 0u);
  EXPECT_GT(t.meetings, 0u);
  EXPECT_EQ(t.births, heard.totals.births);
  EXPECT_EQ(t.deaths, heard.totals.deaths);
  EXPECT_TRUE(t.in_order);
  EXPECT_EQ(t.highest_serial + 1, heard.next_serial);
  EXPECT_LE(t.last_cycle, static_cast<uint64_t>(cycles));
}
