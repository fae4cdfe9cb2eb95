// Making, starting and advancing worlds, the input handling and the readings of the
// control layer. The front ends never touch the simulation records themselves: they
// call these functions, which are the only ones here that include the core.
#include "control/control.h"

#include <new>

#include "being/being.h"
#include "brain/brain.h"
#include "core/sim.h"
#include "draw/draw.h"
#include "draw/draw_png.h"
#include "files/file.h"
#include "script/sketch.h"
#include "util/error.h"

world* control_new() { return new (std::nothrow) world; }

void control_free(world* w) { delete w; }

void control_init(world* w, control_start kind, uint32_t seed) {
  draw_error(w, nullptr);
  sim_init(w, static_cast<sim_start>(kind), seed, SIM_LAND_OFFSET, SIM_SCRATCH_OFFSET);
}

void control_close(world* w) { sim_close(w); }

bool control_started(const world* w) { return w->offbuffer != nullptr; }

void control_advance(world* w, uint8_t pause, uint32_t ticks) {
  w->sim.real_time = ticks;
  if (pause != 1) sim_cycle(w);
}

void control_simulate(world* w, uint8_t weather, uint8_t pause, uint32_t ticks) {
  if (w->offbuffer == nullptr) return;  // no world was made: nothing to run or draw
  control_advance(w, pause, ticks);
  draw_cycle(w, weather);
}

void control_draw(world* w, uint8_t weather) {
  if (w->offbuffer != nullptr) draw_cycle(w, weather);
}

// The selected being, or null when there is no selection or no being alive (a file
// holding no beings leaves selection 0 pointing at an empty slot).
static being_record* control_selected_being(world* w) {
  const sim_record& sim = w->sim;
  if (sim.beings == nullptr || sim.selected_being < 0) return nullptr;
  if (static_cast<uint32_t>(sim.selected_being) >= sim.number_beings) return nullptr;
  return &sim.beings[sim.selected_being];
}

void control_key(world* w, uint8_t identification, uint16_t key_code) {
  sim_record& sim = w->sim;
  being_record* being = control_selected_being(w);
  if (being == nullptr) return;
  const uint32_t count = sim.number_beings;
  const uint32_t selected = static_cast<uint32_t>(sim.selected_being);
  switch (key_code) {
    case CONTROL_KEY_LEFT:
    case CONTROL_KEY_RIGHT:
    case CONTROL_KEY_UP:
    case CONTROL_KEY_DOWN:
      if (identification == CONTROL_MAP_VIEW) {
        being_move(being, 31 - key_code, being_move_kind::nudge);  // 3 left, 2 right, 1 up, 0 down
      } else if (key_code == CONTROL_KEY_LEFT) {
        being_move(being, 1, being_move_kind::turn);
      } else if (key_code == CONTROL_KEY_RIGHT) {
        being_move(being, -1, being_move_kind::turn);
      } else {
        being_move(being, key_code == CONTROL_KEY_UP ? 32 : -32, being_move_kind::walk);
      }
      break;
    case CONTROL_KEY_OPTION + CONTROL_KEY_LEFT:
      being_move(being, 1, being_move_kind::turn);
      break;
    case CONTROL_KEY_OPTION + CONTROL_KEY_RIGHT:
      being_move(being, -1, being_move_kind::turn);
      break;
    case CONTROL_KEY_NEXT:
      sim.selected_being = static_cast<int32_t>((selected + 1) % count);
      break;
    case CONTROL_KEY_PREVIOUS:
      sim.selected_being = static_cast<int32_t>((selected + count - 1) % count);
      break;
    default:
      break;
  }
}

// Map view: the nearest being to cell (x, y) by squared distance in cells; only one
// within 30 is taken, the lowest slot wins a tie, and a far click keeps the selection.
static void control_select_near(sim_record& sim, int32_t x, int32_t y) {
  int32_t best = sim.selected_being;
  int64_t best_distance = 31;
  for (uint32_t i = 0; i < sim.number_beings; i++) {
    const int64_t dx = static_cast<int64_t>(sim.beings[i].x >> 6) - x;
    const int64_t dy = static_cast<int64_t>(sim.beings[i].y >> 6) - y;
    const int64_t d = dx * dx + dy * dy;
    if (d < best_distance) {
      best = static_cast<int32_t>(i);
      best_distance = d;
    }
  }
  sim.selected_being = best;
}

static uint16_t control_place(int32_t cell) {
  const int64_t position = static_cast<int64_t>(cell) * 64;
  return static_cast<uint16_t>(position < 0 ? 0 : position > BEING_POSITION_MAX ? BEING_POSITION_MAX : position);
}

void control_mouse(world* w, uint8_t identification, int32_t x, int32_t y, uint8_t option) {
  if (identification == CONTROL_TERRAIN_VIEW && w->check_about == 1) {
    w->check_about = 0;
    return;
  }
  being_record* being = control_selected_being(w);
  if (being == nullptr) return;
  if (identification == CONTROL_MAP_VIEW) {
    if (option == 0) {
      control_select_near(w->sim, x, y);
    } else {
      being->x = control_place(x);
      being->y = control_place(y);
    }
    return;
  }
  if (identification != CONTROL_TERRAIN_VIEW) return;
  switch (control_cursor(CONTROL_TERRAIN_VIEW, x, y, option, 1)) {
    case control_region::lower: being_move(being, -32, being_move_kind::walk); break;
    case control_region::upper: being_move(being, 32, being_move_kind::walk); break;
    case control_region::left: being_move(being, 1, being_move_kind::turn); break;
    case control_region::right: being_move(being, -1, being_move_kind::turn); break;
    case control_region::tilt_down: w->tilt_z = (w->tilt_z - 1) & 255; break;
    case control_region::tilt_up: w->tilt_z = (w->tilt_z + 1) & 255; break;
    default: break;
  }
}

control_region control_cursor(uint8_t identification, int32_t x, int32_t y, uint8_t option,
                              uint8_t ignore_bounds) {
  const int32_t size = identification == CONTROL_TERRAIN_VIEW ? CONTROL_TERRAIN_SIZE : CONTROL_MAP_SIZE;
  if (ignore_bounds == 0 && !(x >= 0 && x < size && y >= 0 && y < size)) return control_region::none;
  if (identification != CONTROL_TERRAIN_VIEW) return control_region::other_view;
  if (option != 0) {
    if (x < 129 || x > 383) return control_region::none;
    if (y <= 127) return control_region::tilt_up;  // top quarter of the middle band
    if (y <= 255) return control_region::tilt_down;
    return control_region::none;
  }
  // The diagonals split the square into four triangles; x + y is summed in 64 bits
  // so that positions handed in from far outside the view cannot overflow.
  if (static_cast<int64_t>(x) + y > 512) return x > y ? control_region::right : control_region::lower;
  return x <= y ? control_region::left : control_region::upper;
}

const uint8_t* control_view(world* w, uint8_t identification) { return draw_pointer(w, identification); }

void control_palette(uint16_t* palette) { draw_init(palette); }

void control_about(world* w, const char* one, const char* two) { draw_about(w, one, two); }

bool control_about_shown(const world* w) { return w->check_about == 1; }

control_clock control_time(const world* w) {
  const land_record* land = w->sim.land;
  if (land == nullptr) return control_clock{};
  return control_clock{land->time, land->day, land->century};
}

uint32_t control_population(const world* w) { return w->sim.number_beings; }
uint32_t control_capacity(const world* w) { return w->sim.max_beings; }
int32_t control_selected(const world* w) { return w->sim.selected_being; }
void control_select(world* w, int32_t index) { w->sim.selected_being = index; }

void control_brain_mode(world* w, uint8_t mode) {
  w->braindisplay = mode == 1 ? brain_mode::fear : mode == 2 ? brain_mode::desire : brain_mode::normal;
}
uint8_t control_brain_mode_of(const world* w) { return static_cast<uint8_t>(w->braindisplay); }

void control_threads(world* w, uint32_t count) { brain_threads(w, count); }

control_totals control_totals_of(const world* w) {
  return control_totals{w->totals.cycles, w->totals.births, w->totals.deaths};
}
void control_totals_reset(world* w) { w->totals = sim_counts{}; }

uint32_t control_error_count(const world* w) { return w->errors.number_errors; }
const char* control_error(const world* w, uint32_t index) {
  return index < w->errors.number_errors ? w->errors.error_array[index] : "";
}

int32_t control_script(world* w, uint8_t* contents, int32_t length) { return sim_interpret(w, contents, length); }
bool control_script_loaded(const world* w) { return w->interpret != nullptr; }

int32_t control_read(world* w, uint8_t* contents, int32_t length) { return sim_filein(w, contents, length); }

uint8_t* control_write(world* w, control_format format, int32_t* length) {
  return format == control_format::xml ? sim_fileoutXML(w, length) : sim_fileout(w, length);
}
void control_release(uint8_t* block) { io_free(block); }

int32_t control_save(world* w, const char* path, control_format format) {
  return file_save(w, path, format == control_format::xml ? sim_fileoutXML : sim_fileout);
}

int32_t control_replace_file(const char* path, const uint8_t* data, size_t length) {
  return file_write_atomic(path, data, length);
}

int32_t control_pictures(world* w, uint8_t weather, const char* terrain_path, const char* map_path) {
  return draw_snapshot(w, weather, terrain_path, map_path);
}

control_summary control_summarise(const world* w) {
  const sim_record& sim = w->sim;
  control_summary c{};
  c.number_beings = sim.number_beings;
  c.max_beings = sim.max_beings;
  c.selected_being = sim.selected_being;
  c.ratio_female = sim.ratio_female;
  c.ratio_male = sim.ratio_male;
  c.sample_cycles = sim.sample_cycles;
  const land_record* land = sim.land;
  if (land == nullptr) return c;
  c.genetics[0] = land->genetics[0];
  c.genetics[1] = land->genetics[1];
  c.time = land->time;
  c.day = land->day;
  c.century = land->century;
  for (uint32_t i = 0; i < 65536; i++) {
    c.land_cells += land_map(land)[i] >= 128;
    c.map_sum += land_map(land)[i];
  }
  for (uint32_t i = 0; i < WEATHER_WORDS; i += 2) c.weather_sum += sim.weather[i];
  c.weather_total = sim.weather[WEATHER_TOTAL];
  const uint8_t* brains = reinterpret_cast<const uint8_t*>(sim.beings + sim.max_beings);
  for (uint64_t i = 0; i < uint64_t{BRAIN_BYTES} * sim.max_beings; i++) c.brain_sum += brains[i];
  return c;
}

static_assert(CONTROL_CAPACITY_LEAST == SIM_CAPACITY_LEAST && CONTROL_CAPACITY_MOST == SIM_CAPACITY_MOST,
              "the control layer's capacities are the core's");

bool control_capacity_request(world* w, uint32_t slots) {
  if (slots != 0 && (slots < SIM_CAPACITY_LEAST || slots > SIM_CAPACITY_MOST)) return false;
  w->capacity_request = slots;
  return true;
}

uint32_t control_capacity_requested(const world* w) {
  return (sim_request_bytes(w->capacity_request, SIM_LAND_OFFSET) - SIM_LAND_OFFSET - SIM_BEINGS_AFTER_LAND) /
         SIM_SLOT_BYTES;
}
