// Start-up entry and the tick of the control layer.
#include "control/control.h"

#include "core/sim.h"
#include "util/error.h"

void control_init(uint8_t kind, uint32_t seed) {
  draw_error(nullptr);
  sim_init(kind, seed, SIM_LAND_OFFSET, SIM_SCRATCH_OFFSET);
}

void control_advance(uint8_t pause, uint32_t ticks) {
  sim.real_time = ticks;
  if (pause != 1) sim_cycle();
}
