// The simulation record, the work allocation and its carving, start-up of the world
// in its three kinds, the simulation cycle, the behaviour pass and the brain pass.
// What happens inside each step belongs to the land, being and brain modules.
#include "core/sim.h"

#include "being/being.h"
#include "brain/brain.h"
#include "control/nthreads.h"
#include "land/land.h"
#include "script/sketch.h"
#include "util/io.h"

sim_record sim;
sim_counts sim_totals;
uint8_t* offbuffer;
uint8_t braindisplay = 3;

sim_record* sim_sim() { return &sim; }
uint8_t* sim_offscreen() { return offbuffer; }

uint8_t* draw_pointer(uint8_t identification) {
  if (offbuffer == nullptr) return nullptr;
  if (identification == 0) return offbuffer;
  if (identification == 1) return offbuffer + SIM_MAP_VIEW_OFFSET;
  return nullptr;
}

// Makes the work allocation, shrinking the request by 3/4 after every refusal until
// it falls below the minimum, and carves it. Returns false when nothing could be had.
static bool sim_allocate(uint32_t land_offset) {
  offbuffer = nullptr;
  uint32_t size = SIM_WORK_SIZE;
  uint8_t* block = nullptr;
  while ((block = static_cast<uint8_t*>(io_new(size))) == nullptr) {
    size = (size * 3u) >> 2;
    if (size < land_offset + SIM_WORK_MINIMUM_AFTER_LAND) return false;
  }
  offbuffer = block;
  sim.land = reinterpret_cast<land_record*>(block + land_offset);
  sim.weather = reinterpret_cast<int32_t*>(block + land_offset + SIM_WEATHER_AFTER_LAND);
  sim.max_beings = (size - land_offset - SIM_BEINGS_AFTER_LAND) / (sizeof(being_record) + BRAIN_BYTES);
  sim.beings = reinterpret_cast<being_record*>(block + land_offset + SIM_BEINGS_AFTER_LAND);
  const uint32_t brains = land_offset + SIM_BEINGS_AFTER_LAND + sizeof(being_record) * sim.max_beings;
  for (uint32_t k = 0; k < sim.max_beings; k++) sim.beings[k].brain = brains + BRAIN_BYTES * k;
  return true;
}

void sim_init(uint8_t kind, uint32_t seed, uint32_t land_offset, uint32_t scratch_offset) {
  sim.sample_cycles = 0;
  sim.cycle_count = 0;
  sim.real_time = seed;
  sim.sample_time = seed;
  if (kind == 2) {
    io_free(offbuffer);  // a repeated first start replaces the world instead of leaking it
    if (!sim_allocate(land_offset)) {
      sim.land = nullptr;
      sim.weather = nullptr;
      sim.beings = nullptr;
      sim.number_beings = 0;
      sim.max_beings = 0;
      sim.offscreen = nullptr;
      return;
    }
    nthread_init();
  }
  if (offbuffer == nullptr) return;  // no world was ever made: nothing to reset
  sim.selected_being = 0;
  uint8_t* scratch = offbuffer + scratch_offset;
  if (kind == 0) {
    land_clear(sim.land, 0);
    land_init(sim.land, scratch);
    weather_init(&sim);
    brain_init(sim.beings, sim.max_beings);
    sim.offscreen = offbuffer;
    return;
  }
  uint16_t state[2] = {static_cast<uint16_t>(seed >> 16), static_cast<uint16_t>(seed & 0xFFFF)};
  const uint16_t r1 = io_random(state);
  const uint16_t r2 = io_random(state);
  const uint16_t r3 = io_random(state);
  const uint16_t r4 = io_random(state);
  sim.land->genetics[0] = static_cast<uint16_t>(((r1 & 255) << 8) | (r2 & 255));
  sim.land->genetics[1] = static_cast<uint16_t>(((r3 & 255) << 8) | (r4 & 255));
  land_clear(sim.land, kind);
  land_init(sim.land, scratch);
  weather_init(&sim);
  brain_init(sim.beings, sim.max_beings);
  sim.number_beings = 0;
  while (sim.number_beings < sim.max_beings / 4) {
    const int32_t d = io_random(state);
    // A draw of 0 would read as "a child of slot 0"; it makes a fresh being with
    // seed word 0 instead, like every other draw makes a fresh being.
    being_init(&sim, 0, d ? -d : -65536);
  }
  sim.offscreen = offbuffer;
}

void sim_being(sim_record* s) {
  s->speaking = 0;
  for (uint32_t j = 0; j < s->number_beings; j++) {  // births during the pass take their turn too
    if (being_awake(s, j)) {
      // A loaded script replaces the built-in step; one that fails is dropped, and
      // this being and every later one take the built-in step instead.
      if (interpret == nullptr || sketch_being(s, j) != 0) being_cycle(s, j);
    } else {
      s->beings[j].state = BEING_STATE_ASLEEP;
    }
  }
}

// The coefficients a being's brain steps with this cycle under the display mode;
// false when the being is skipped (its triple is exactly (0, 1024, 0)).
bool sim_brain_coefficients(sim_record* s, uint32_t i, uint16_t out[3]) {
  const uint16_t* own = s->beings[i].brain_state + (being_awake(s, i) ? 0 : 3);
  if (braindisplay == 1) {
    out[0] = 0;
    out[1] = 500;
    out[2] = static_cast<uint16_t>((own[2] * 5u) >> 3);
    return true;
  }
  if (braindisplay == 2) {
    out[0] = static_cast<uint16_t>((own[0] * 9u) >> 3);
    out[1] = 82;
    out[2] = 0;
  } else {
    out[0] = own[0];
    out[1] = own[1];
    out[2] = own[2];
  }
  return !(out[0] == 0 && out[1] == 1024 && out[2] == 0);
}

// The stimuli are drawn here in slot order; the steps are then made together by
// brain_batch, which may spread them over threads: each touches only its own brain.
void sim_brain(sim_record* s) {
  constexpr uint32_t most = SIM_WORK_SIZE / (sizeof(being_record) + BRAIN_BYTES) + 1;  // >= max_beings
  uint8_t* brains[most];
  uint16_t coefficients[most][3];
  uint32_t count = 0;
  for (uint32_t i = 0; i < s->number_beings && count < most; i++) {
    if (!sim_brain_coefficients(s, i, coefficients[count])) continue;
    being_record* being = &s->beings[i];
    const uint16_t a = io_random(being->seed);  // drawn with or without a brain block
    uint8_t* brain = being_brain(being);
    if (brain == nullptr) continue;
    const uint16_t b = io_random(being->seed);
    brain[a & 0x7FFF] = static_cast<uint8_t>(b);
    brains[count++] = brain;
  }
  brain_batch(brains, coefficients, count);
}

void sim_time(sim_record* s) {
  s->cycle_count += s->number_beings;
  if (s->real_time - s->sample_time > 600) {
    s->sample_time = s->real_time;
    s->sample_cycles = s->cycle_count;
    s->cycle_count = 0;
  }
}

void sim_cycle() {
  land_cycle(&sim);
  const uint32_t before_births = sim.number_beings;
  sim_being(&sim);
  sim_totals.births += sim.number_beings - before_births;
  weather_cycle(&sim);
  sim_brain(&sim);
  being_tidy(&sim);
  const uint32_t before_deaths = sim.number_beings;
  being_remove(&sim);
  sim_totals.deaths += before_deaths - sim.number_beings;
  sim_totals.cycles++;
  sim_time(&sim);
}

void sim_braindisplay(uint8_t mode) { braindisplay = mode; }
uint8_t sim_speaking() { return sim.speaking; }

void sim_ratio(uint32_t* female, uint32_t* male) {
  *female = sim.ratio_female;
  *male = sim.ratio_male;
}

void sim_close() {
  io_free(offbuffer);
  offbuffer = nullptr;
  sim.offscreen = nullptr;
  sketch_release();
  nthread_close();
}
