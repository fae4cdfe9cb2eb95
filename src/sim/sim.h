// Start-up of a world in its three kinds, the cycle with its behaviour and brain passes,
// and the life of the world object, above the land, being and brain modules that do each
// step (they never include this). The records are record/world.h's. draw_pointer keeps
// its given name, though it lives here with the allocation it points into.
#pragma once
#include <cstddef>
#include <cstdint>

#include "record/world.h"

// Start or reset the world: first start (makes the allocation), new island, or after
// a file load. The offsets are SIM_LAND_OFFSET and SIM_SCRATCH_OFFSET.
void sim_init(world* w, sim_start kind, uint32_t seed, uint32_t land_offset, uint32_t scratch_offset);

// One cycle, in this order: the clock, the behaviour pass, the weather, the brain
// pass, the tidy-up of the beings, the removal of the dead, the rate sample.
void sim_cycle(world* w);
// sim_cycle in two halves: sim_cycle_start runs the whole cycle but leaves the brains
// being stepped on the pool's other threads; sim_cycle_finish returns once they are.
// In between, the caller may read anything but the brains and may write only what no
// pass reads (the view buffers, say); brain_spread runs on the caller alone then. Every
// start is finished before anything runs another cycle or pass (the behaviour pass
// reads the brains); a finish with nothing in flight does nothing.
void sim_cycle_start(world* w);
void sim_cycle_finish(world* w);
void sim_being(world* w);
void sim_brain(world* w);
// The triple being i steps with this cycle under the brain mode; false when it is
// skipped (its triple is exactly (0, 1024, 0)).
bool sim_brain_coefficients(const world* w, uint32_t i, uint16_t out[3]);
void sim_time(sim_record* s);

// The two view buffers: 0 the terrain view, 1 the map view; null for any other or
// before the first start.
uint8_t* draw_pointer(world* w, uint8_t identification);

// The first request for a capacity of `capacity` slots (0: the default request),
// carved from `land_offset`; the working space a world of max_beings slots takes.
uint32_t sim_request_bytes(uint32_t capacity, uint32_t land_offset);
size_t sim_space_bytes(uint32_t max_beings);
// Makes a working space for n slots into *out (through w's allocation hook): false,
// with *out untouched, when the memory is refused.
bool sim_space_new(world* w, uint32_t n, sim_space* out);

// Frees the work allocation, its working space and the loaded script; the world may be
// started again.
void sim_close(world* w);
