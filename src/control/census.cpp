// The census of the living beings (see census.h). A female is a being whose gene 0
// (the low two bits of id_number) is 3; every other being is male.
#include "control/census.h"

#include "core/sim.h"

control_counts control_census(const world* w) {
  const sim_record& sim = w->sim;
  control_counts c{};
  if (sim.beings == nullptr) return c;
  for (uint32_t i = 0; i < sim.number_beings; i++) {
    const being_record& b = sim.beings[i];
    c.females += (b.id_number & 3) == 3;
    c.energy += b.energy;
    c.awake += (b.state & BEING_STATE_AWAKE) != 0;
    c.hungry += (b.state & BEING_STATE_HUNGRY) != 0;
    c.swimming += (b.state & BEING_STATE_SWIMMING) != 0;
    c.eating += (b.state & BEING_STATE_EATING) != 0;
    c.speaking += (b.state & BEING_STATE_SPEAKING) != 0;
  }
  c.beings = sim.number_beings;
  c.males = c.beings - c.females;
  return c;
}
