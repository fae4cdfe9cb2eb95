// The census of the living beings (see census.h). A female is a being whose gene 0
// (the low two bits of id_number) is 3; every other being is male.
#include "control/census.h"

#include "being/being.h"
#include "brain/brain.h"
#include "sim/sim.h"

// Reads the beings straight from the world's slots: either all the living, to add up sexes, energy
// and state flags, or a single one, to copy its fields and split its identity into genes. Both
// rely on the living filling the slots below number_beings, without gaps. When the beings have not
// been set up, the first gives zeros and the second false.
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

bool control_being_of(const world* w, uint32_t slot, control_being* out, bool brain_code) {
  const sim_record& sim = w->sim;
  if (sim.beings == nullptr || sim.land == nullptr || slot >= sim.number_beings) return false;
  const being_record& b = sim.beings[slot];
  // Filled as a local that starts at zero, so that the brain code stays "" when it is not asked
  // for.
  control_being c{};
  c.slot = slot;
  c.x = b.x;
  c.y = b.y;
  c.facing = b.facing;
  c.speed = b.speed;
  c.energy = b.energy;
  c.identity = b.id_number;
  c.female = (b.id_number & 3) == 3;
  c.age_days = being_age_days(&b, sim.land);
  c.awake = being_awake(w, slot);
  c.state = b.state;
  for (uint32_t k = 0; k < 8; k++) c.genes[k] = static_cast<uint8_t>((b.id_number >> (2 * k)) & 3);
  if (brain_code) brain_hash(w, &b, c.brain_code, static_cast<int32_t>(slot));
  *out = c;
  return true;
}
