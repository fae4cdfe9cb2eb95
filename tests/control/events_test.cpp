// The control layer's side of events: the relay hands every field of the engine's
// event to the front end's listener, detaching stops it, and the gene counts of the
// living are read value by value.
#include <gtest/gtest.h>

#include <vector>

#include "control/control.h"
#include "sim/sim.h"

namespace {
// Stores a copy of the event, so the test can still read its fields after the listener call has
// returned.
void keep(void* context, const control_event* e) { static_cast<std::vector<control_event>*>(context)->push_back(*e); }
}  // namespace

TEST(ControlEvents, RelayHandsOnEveryField) {
  world w;
  std::vector<control_event> heard;
  const control_listener listener{keep, &heard};
  control_listen(&w, &listener);
  ASSERT_NE(w.listener, nullptr);
  sim_event e{};
  // Too large for 32 bits, so a relay that narrowed the cycle would show here.
  e.cycle = 1000000000007;
  // From here to the energy the values run from 2 to 17 without a repeat, so two fields swapped on
  // the way cannot pass.
  e.serial = 2;
  e.mother_serial = 3;
  e.father_serial = 4;
  e.partner_serial = 5;
  e.slot = 6;
  e.mother_slot = 7;
  e.father_slot = 8;
  e.partner_slot = 9;
  e.age_days = 10;
  e.id_number = 11;
  e.mother_id = 12;
  e.father_id = 13;
  e.partner_id = 14;
  e.x = 15;
  e.y = 16;
  e.energy = 17;
  e.kind = sim_event_kind::death;
  e.cause = sim_death_cause::old_age;
  // Calls the installed callback directly with its stored context, so the world needs no start and
  // no cycle.
  w.listener(w.listener_context, &e);
  ASSERT_EQ(heard.size(), 1u);
  const control_event& c = heard[0];
  EXPECT_EQ(c.cycle, 1000000000007u);
  // Grouped by width and listed in the order assigned above, so element k is the group's first
  // value plus k: slots[4] is age_days, 6 + 4 = 10.
  const uint64_t serials[] = {c.serial, c.mother_serial, c.father_serial, c.partner_serial};
  const uint32_t slots[] = {c.slot, c.mother_slot, c.father_slot, c.partner_slot, c.age_days};
  const uint16_t words[] = {c.id_number, c.mother_id, c.father_id, c.partner_id, c.x, c.y, c.energy};
  for (uint64_t k = 0; k < 4; k++) EXPECT_EQ(serials[k], 2 + k);
  for (uint32_t k = 0; k < 5; k++) EXPECT_EQ(slots[k], 6 + k);
  for (uint32_t k = 0; k < 7; k++) EXPECT_EQ(words[k], 11 + k);
  EXPECT_EQ(c.kind, control_event_kind::death);
  EXPECT_EQ(c.cause, control_death_cause::old_age);

  control_listen(&w, nullptr);
  EXPECT_EQ(w.listener, nullptr);
  EXPECT_EQ(w.listener_context, nullptr);
}

// Three beings: 0xE4 has genes 0, 1, 2, 3 then 0s; 0xFFFF all 3s; 0x1B genes 3, 2, 1, 0.
TEST(ControlEvents, GeneCountsOfTheLiving) {
  world w;
  control_init(&w, control_start::first, 305419896);
  const control_genes start = control_gene_counts(&w);
  // Each being has one value per gene, so a gene's four counts add up to the 37 living.
  for (const auto& gene : start.counts) EXPECT_EQ(gene[0] + gene[1] + gene[2] + gene[3], 37u);
  w.sim.number_beings = 3;
  w.sim.beings[0].id_number = 0xE4;
  w.sim.beings[1].id_number = 0xFFFF;
  w.sim.beings[2].id_number = 0x1B;
  const control_genes g = control_gene_counts(&w);
  // Rows are genes, two bits each from the lowest, and columns are values: gene 0 reads 0, 3 and 3
  // in the three beings, giving {1, 0, 0, 2}.
  const uint32_t expected[8][4] = {{1, 0, 0, 2}, {0, 1, 1, 1}, {0, 1, 1, 1}, {1, 0, 0, 2},
                                   {2, 0, 0, 1}, {2, 0, 0, 1}, {2, 0, 0, 1}, {2, 0, 0, 1}};
  for (int gene = 0; gene < 8; gene++) {
    for (int value = 0; value < 4; value++)
      EXPECT_EQ(g.counts[gene][value], expected[gene][value]) << gene << "," << value;
  }
  EXPECT_EQ(control_identity(&w, 1), 0xFFFF);
  // Slot 3 is the first past the lowered count, so it reads 0 although its record is still in
  // memory.
  EXPECT_EQ(control_identity(&w, 3), 0);
}
