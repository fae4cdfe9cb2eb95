// The life of a world object, the carving of its work allocation and the making of
// the cycle's working space, start-up in its three kinds, the simulation cycle, the
// behaviour pass and the brain pass. What happens inside each step belongs to the
// land, being and brain modules.
#include "sim/sim.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "being/being.h"
#include "brain/brain.h"
#include "brain/brain_lanes.h"
#include "land/land.h"
#include "script/sketch.h"
#include "util/io.h"

world::world() : lanes(brain_lanes_best()) { sketch_names_reset(this); }

world::~world() {
  sim_close(this);
  brain_pool_free(pool);
}

world::world(world&& other) noexcept : world() { *this = std::move(other); }

// Moves every field; the script's back references (its world and its name table)
// follow the new home. The heap blocks themselves do not move.
world& world::operator=(world&& other) noexcept {
  if (this == &other) return *this;
  sim_close(this);
  brain_pool_free(pool);
  offbuffer = std::exchange(other.offbuffer, nullptr);
  sim = std::exchange(other.sim, sim_record{});
  totals = std::exchange(other.totals, sim_counts{});
  braindisplay = std::exchange(other.braindisplay, brain_mode::normal);
  errors = std::exchange(other.errors, error_list{});
  interpret = std::exchange(other.interpret, nullptr);
  std::memcpy(variable_codes, other.variable_codes, sizeof variable_codes);
  sketch_names_reset(&other);
  script_failed = std::exchange(other.script_failed, script_failure{});
  check_about = std::exchange(other.check_about, 0);
  tilt_y = std::exchange(other.tilt_y, 0);
  tilt_z = std::exchange(other.tilt_z, 118);
  pool = std::exchange(other.pool, nullptr);
  threads = std::exchange(other.threads, 0);
  being_pass = std::exchange(other.being_pass, sim_being_pass::automatic);
  lanes = other.lanes;
  new_hook = std::exchange(other.new_hook, nullptr);
  notes = std::exchange(other.notes, nullptr);
  next_serial = std::exchange(other.next_serial, 1);
  listener = std::exchange(other.listener, nullptr);
  listener_context = std::exchange(other.listener_context, nullptr);
  capacity_request = std::exchange(other.capacity_request, 0);
  work_bytes = std::exchange(other.work_bytes, 0);
  space = std::exchange(other.space, sim_space{});
  params_pinned = std::exchange(other.params_pinned, 0);
  sketch_rehome(this);
  return *this;
}

uint8_t* draw_pointer(world* w, uint8_t identification) {
  if (w->offbuffer == nullptr) return nullptr;
  if (identification == 0) return w->offbuffer;
  if (identification == 1) return w->offbuffer + SIM_MAP_VIEW_OFFSET;
  return nullptr;
}

uint32_t sim_request_bytes(uint32_t capacity, uint32_t land_offset) {
  if (capacity == 0) return SIM_WORK_SIZE;
  return land_offset + SIM_BEINGS_AFTER_LAND + SIM_SLOT_BYTES * capacity;
}

// The largest request, shrunk by (size * 3) >> 2, stays inside 32 bits.
static_assert(uint64_t{SIM_LAND_OFFSET + SIM_BEINGS_AFTER_LAND + uint64_t{SIM_SLOT_BYTES} * SIM_CAPACITY_MOST} * 3 <
                  uint64_t{UINT32_MAX},
              "the shrinking of the largest request overflows");

// The working space in the order of its alignments: the 8-byte keys, cube pointers and
// turns, the grid's 4-byte cell starts and the records before the turns, then the
// grid's entries, the triples, the stimuli and the sides.
size_t sim_space_bytes(uint32_t max_beings) {
  const size_t side = being_grid_side(max_beings);
  return max_beings * (sizeof(uint64_t) + 2 * sizeof(uint8_t*) + sizeof(being_turn) + sizeof(being_record) +
                       sizeof(being_grid_entry) + 3 * sizeof(uint16_t) + sizeof(brain_stimulus) + 1) +
         (side * side + 1) * sizeof(uint32_t);
}
static_assert(alignof(being_turn) <= alignof(uint64_t) && alignof(being_record) <= alignof(uint32_t) &&
                  alignof(being_grid_entry) <= alignof(uint16_t) && alignof(brain_stimulus) <= alignof(uint16_t),
              "the working space's parts follow each other in the order of their alignments");

// Makes the cycle's working space for the carved allocation's max_beings.
bool sim_space_new(world* w, uint32_t n, sim_space* out) {
  uint8_t* block = static_cast<uint8_t*>(io_new(w, sim_space_bytes(n)));
  if (block == nullptr) return false;
  sim_space& space = *out;
  being_grid& grid = space.grid;
  grid.side = being_grid_side(n);
  grid.shift = 0;
  while ((BEING_POSITION_MAX + 1u) >> grid.shift > grid.side) grid.shift++;
  grid.filed = 0;
  grid.live = false;
  space.block = block;
  grid.keys = reinterpret_cast<uint64_t*>(block);
  space.current = reinterpret_cast<uint8_t**>(grid.keys + n);
  space.previous = space.current + n;
  space.turns = reinterpret_cast<being_turn*>(space.previous + n);
  grid.starts = reinterpret_cast<uint32_t*>(space.turns + n);
  space.before = reinterpret_cast<being_record*>(grid.starts + size_t{grid.side} * grid.side + 1);
  grid.entries = reinterpret_cast<being_grid_entry*>(space.before + n);
  space.coefficients = reinterpret_cast<uint16_t(*)[3]>(grid.entries + n);
  space.stimuli = reinterpret_cast<brain_stimulus*>(space.coefficients + n);
  space.sides = reinterpret_cast<uint8_t*>(space.stimuli + n);  // zero-filled: every current cube first
  return true;
}

// Makes the work allocation, shrinking the request by 3/4 after every refusal until
// it falls below the minimum, carves it and makes the working space for its slots and
// the notes, one for each slot. Returns false, holding nothing, when any could not be had.
static bool sim_allocate(world* w, uint32_t land_offset) {
  sim_record* s = &w->sim;
  w->offbuffer = nullptr;
  uint32_t size = sim_request_bytes(w->capacity_request, land_offset);
  uint8_t* block = nullptr;
  while ((block = static_cast<uint8_t*>(io_new(w, size))) == nullptr) {
    size = (size * 3u) >> 2;
    if (size < land_offset + SIM_WORK_MINIMUM_AFTER_LAND) return false;
  }
  w->offbuffer = block;
  w->work_bytes = size;
  s->land = reinterpret_cast<land_record*>(block + land_offset);
  s->weather = reinterpret_cast<int32_t*>(block + land_offset + SIM_WEATHER_AFTER_LAND);
  s->max_beings = (size - land_offset - SIM_BEINGS_AFTER_LAND) / SIM_SLOT_BYTES;
  s->beings = reinterpret_cast<being_record*>(block + land_offset + SIM_BEINGS_AFTER_LAND);
  const uint32_t brains =
      land_offset + SIM_BEINGS_AFTER_LAND + static_cast<uint32_t>(sizeof(being_record)) * s->max_beings;
  for (uint32_t k = 0; k < s->max_beings; k++) s->beings[k].brain = brains + BRAIN_BYTES * k;
  w->notes = static_cast<being_note*>(io_new(w, sizeof(being_note) * s->max_beings));
  if (w->notes != nullptr && sim_space_new(w, s->max_beings, &w->space)) return true;
  io_free(w->notes);
  w->notes = nullptr;
  io_free(block);
  w->offbuffer = nullptr;
  return false;
}

// Every start numbers the beings it finds or makes from 1 in slot order; births go on
// from there. The notes of the empty slots are cleared. A world whose records were
// laid out by hand has no notes and no serials.
static void sim_number(world* w) {
  if (w->notes == nullptr) return;
  const uint32_t n = w->sim.number_beings;
  for (uint32_t k = 0; k < w->sim.max_beings; k++) w->notes[k] = being_note{k < n ? k + 1u : 0u, 0, 0, {}};
  w->next_serial = n + 1u;
}

void sim_init(world* w, sim_start kind, uint32_t seed, uint32_t land_offset, uint32_t scratch_offset) {
  sim_record* s = &w->sim;
  s->sample_cycles = 0;
  s->cycle_count = 0;
  s->real_time = seed;
  s->sample_time = seed;
  if (kind == sim_start::first) {
    io_free(w->offbuffer);  // a repeated first start replaces the world instead of leaking it
    io_free(w->notes);
    w->notes = nullptr;
    io_free(w->space.block);
    w->space = sim_space{};
    if (!sim_allocate(w, land_offset)) {
      s->land = nullptr;
      s->weather = nullptr;
      s->beings = nullptr;
      s->number_beings = 0;
      s->max_beings = 0;
      return;
    }
  }
  if (w->offbuffer == nullptr) return;  // no world was ever made: nothing to reset
  s->selected_being = 0;
  uint8_t* scratch = w->offbuffer + scratch_offset;
  if (kind == sim_start::loaded) {
    land_clear(s->land, 0);
    land_init(s->land, scratch);
    weather_init(s);
    brain_init(w);
    sim_number(w);
    return;
  }
  uint16_t state[2] = {static_cast<uint16_t>(seed >> 16), static_cast<uint16_t>(seed & 0xFFFF)};
  const uint16_t r1 = io_random(state);
  const uint16_t r2 = io_random(state);
  const uint16_t r3 = io_random(state);
  const uint16_t r4 = io_random(state);
  s->land->genetics[0] = static_cast<uint16_t>(((r1 & 255) << 8) | (r2 & 255));
  s->land->genetics[1] = static_cast<uint16_t>(((r3 & 255) << 8) | (r4 & 255));
  land_clear(s->land, static_cast<uint8_t>(kind));
  land_init(s->land, scratch);
  weather_init(s);
  brain_init(w);
  s->number_beings = 0;
  while (s->number_beings < s->max_beings / 4) {
    const int32_t d = io_random(state);
    // A draw of 0 would read as "a child of slot 0"; it makes a fresh being with
    // seed word 0 instead, like every other draw makes a fresh being.
    being_init(s, 0, d ? -d : -65536);
  }
  sim_number(w);
}

namespace {

// Beings a participant takes at a time from the spread pass's shared count, and the
// least population the automatic mode spreads: at 150 beings the whole pass takes
// about 80 us, which waking the threads on a busy machine can cost by itself.
constexpr uint32_t SIM_BEING_SHARE = 16;
constexpr uint32_t SIM_BEING_SPREAD_LEAST = 400;

struct sim_being_work {
  world* w;
  uint32_t count;  // the beings at the start of the pass
  std::atomic<uint32_t> next{0};
};

// One participant's part of the spread pass: shares of beings in turn, each awake one
// run apart from its record as it stood, each sleeper's state cleared.
void sim_being_share(void* context, uint32_t, uint64_t* words) {
  sim_being_work& work = *static_cast<sim_being_work*>(context);
  world* w = work.w;
  sim_space& space = w->space;
  for (;;) {
    const uint32_t first = work.next.fetch_add(SIM_BEING_SHARE, std::memory_order_relaxed);
    if (first >= work.count) return;
    const uint32_t end = std::min(first + SIM_BEING_SHARE, work.count);
    for (uint32_t j = first; j < end; j++) {
      if (being_awake(w, j)) {
        space.before[j] = w->sim.beings[j];
        being_cycle_apart(w, j, &space.turns[j], words);
      } else {
        w->sim.beings[j].state = BEING_STATE_ASLEEP;
        space.turns[j] = being_turn{0, BEING_TURN_NONE, 0, {}};
      }
    }
  }
}

// True when this pass runs spread: a being's built-in behaviour reads the positions and
// sexes of the others, which the pass never changes, and writes only its own record,
// except for what being_settle takes in order. A script may read any being's state and
// speech as the beings before it left them, so it runs in order.
bool sim_being_spreads(world* w) {
  if (w->interpret != nullptr || w->space.turns == nullptr || !w->space.grid.live) return false;
  if (w->being_pass == sim_being_pass::spread) return true;
  if (w->being_pass == sim_being_pass::ordered || w->sim.number_beings < SIM_BEING_SPREAD_LEAST) return false;
  return brain_participants(w) > 1;
}

}  // namespace

// Spread, every being present at the start runs apart on the pool, and the turns are
// then settled in slot order (each birth among them made there); the children born
// in the pass take their turns after, in order, as every turn does in an ordered pass.
void sim_being(world* w) {
  sim_record* s = &w->sim;
  s->speaking = 0;
  being_grid_build(w);
  uint32_t j = 0;
  w->space.again = 0;
  if (sim_being_spreads(w)) {
    sim_being_work work{w, s->number_beings};
    brain_spread(w, sim_being_share, &work, w->space.grid.keys);
    for (; j < work.count; j++) w->space.again += being_settle(w, j, work.count);
  }
  for (; j < s->number_beings; j++) {  // births during the pass take their turn too
    if (being_awake(w, j)) {
      // A loaded script replaces the built-in step; one that fails is dropped, and
      // this being and every later one take the built-in step instead.
      if (w->interpret == nullptr || sketch_being(w, j) != 0) being_cycle(w, j);
    } else {
      s->beings[j].state = BEING_STATE_ASLEEP;
    }
  }
  w->space.grid.live = false;
}

bool sim_brain_coefficients(const world* w, uint32_t i, uint16_t out[3]) {
  const uint16_t* own = w->sim.beings[i].brain_state + (being_awake(w, i) ? 0 : 3);
  if (w->braindisplay == brain_mode::fear) {
    out[0] = 0;
    out[1] = 500;
    out[2] = static_cast<uint16_t>((own[2] * 5u) >> 3);
    return true;
  }
  if (w->braindisplay == brain_mode::desire) {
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

// The stimuli are drawn here in slot order; the steps are then made together by the
// brain batch, which may spread them over threads: each touches only its own brain.
// Every block stepped turns its halves round here, as the step will leave them.
static void sim_brain_start(world* w) {
  sim_record* s = &w->sim;
  sim_space& space = w->space;
  uint32_t count = 0;
  for (uint32_t i = 0; i < s->number_beings; i++) {  // number_beings < max_beings, the lists' length
    if (!sim_brain_coefficients(w, i, space.coefficients[count])) continue;
    being_record* being = &s->beings[i];
    const uint16_t a = io_random(being->seed);  // drawn with or without a brain block
    uint8_t* block = being_brain(w, being);
    if (block == nullptr) continue;
    const uint16_t b = io_random(being->seed);
    space.stimuli[count] = {static_cast<uint16_t>(a & 0x7FFF), static_cast<uint8_t>(b), 0};
    space.current[count] = brain_current(w, block);
    space.previous[count] = brain_previous(w, block);
    space.sides[brain_block_index(w, block)] ^= 1;
    count++;
  }
  brain_batch_start(w, space.current, space.previous, space.coefficients, space.stimuli, count);
}

void sim_brain(world* w) {
  sim_brain_start(w);
  brain_batch_finish(w);
}

void sim_time(sim_record* s) {
  s->cycle_count += s->number_beings;
  if (s->real_time - s->sample_time > 600) {
    s->sample_time = s->real_time;
    s->sample_cycles = s->cycle_count;
    s->cycle_count = 0;
  }
}

// The steps after the brain pass read and write only the beings' records, their notes
// and the error list, never a brain, so they run while the pool's threads step the
// brains; a listener hears the deaths and may read anything, so with one attached the
// brains are stepped first.
void sim_cycle_start(world* w) {
  sim_record* s = &w->sim;
  land_cycle(s);
  const uint32_t before_births = s->number_beings;
  sim_being(w);
  w->totals.births += s->number_beings - before_births;
  weather_cycle(s);
  sim_brain_start(w);
  if (w->listener != nullptr) brain_batch_finish(w);
  being_tidy(s, w->notes);
  const uint32_t before_deaths = s->number_beings;
  being_remove(w);
  w->totals.deaths += before_deaths - s->number_beings;
  w->totals.cycles++;
  sim_time(s);
}

void sim_cycle_finish(world* w) { brain_batch_finish(w); }

void sim_cycle(world* w) {
  sim_cycle_start(w);
  sim_cycle_finish(w);
}

void sim_close(world* w) {
  io_free(w->offbuffer);
  w->offbuffer = nullptr;
  w->work_bytes = 0;
  io_free(w->notes);
  w->notes = nullptr;
  io_free(w->space.block);
  w->space = sim_space{};
  w->sim.land = nullptr;  // the records lived in the allocation
  w->sim.weather = nullptr;
  w->sim.beings = nullptr;
  w->sim.number_beings = 0;
  w->sim.max_beings = 0;
  sketch_release(w);
}
