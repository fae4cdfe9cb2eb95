// Start-up entry, the tick and the input handling of the control layer. The front
// ends never touch the simulation records themselves: they call these functions.
#include "control/control.h"

#include "being/being.h"
#include "core/sim.h"
#include "draw/draw.h"
#include "util/error.h"

void control_init(uint8_t kind, uint32_t seed) {
  draw_error(nullptr);
  sim_init(kind, seed, SIM_LAND_OFFSET, SIM_SCRATCH_OFFSET);
}

void control_advance(uint8_t pause, uint32_t ticks) {
  sim.real_time = ticks;
  if (pause != 1) sim_cycle();
}

void control_simulate(uint8_t weather, uint8_t pause, uint32_t ticks) {
  if (offbuffer == nullptr) return;  // no world was made: nothing to run or draw
  control_advance(pause, ticks);
  draw_cycle(&sim, weather);
}

// The selected being, or null when there is no selection or no being alive (a file
// holding no beings leaves selection 0 pointing at an empty slot).
static being_record* control_selected() {
  if (sim.beings == nullptr || sim.selected_being < 0) return nullptr;
  if (static_cast<uint32_t>(sim.selected_being) >= sim.number_beings) return nullptr;
  return &sim.beings[sim.selected_being];
}

void control_key(uint8_t identification, uint16_t key_code) {
  being_record* being = control_selected();
  if (being == nullptr) return;
  const uint32_t count = sim.number_beings;
  const uint32_t selected = static_cast<uint32_t>(sim.selected_being);
  switch (key_code) {
    case CONTROL_KEY_LEFT:
    case CONTROL_KEY_RIGHT:
    case CONTROL_KEY_UP:
    case CONTROL_KEY_DOWN:
      if (identification == CONTROL_MAP_VIEW) {
        being_move(being, 31 - key_code, 2);  // 3 left, 2 right, 1 up, 0 down
      } else if (key_code == CONTROL_KEY_LEFT) {
        being_move(being, 1, 0);
      } else if (key_code == CONTROL_KEY_RIGHT) {
        being_move(being, -1, 0);
      } else {
        being_move(being, key_code == CONTROL_KEY_UP ? 32 : -32, 1);
      }
      break;
    case CONTROL_KEY_OPTION + CONTROL_KEY_LEFT:
      being_move(being, 1, 0);
      break;
    case CONTROL_KEY_OPTION + CONTROL_KEY_RIGHT:
      being_move(being, -1, 0);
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
static void control_select_near(int32_t x, int32_t y) {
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
  return static_cast<uint16_t>(position < 0 ? 0 : position > 16383 ? 16383 : position);
}

void control_mouse(uint8_t identification, int32_t x, int32_t y, uint8_t option) {
  if (identification == CONTROL_TERRAIN_VIEW && check_about == 1) {
    check_about = 0;
    return;
  }
  being_record* being = control_selected();
  if (being == nullptr) return;
  if (identification == CONTROL_MAP_VIEW) {
    if (option == 0) {
      control_select_near(x, y);
    } else {
      being->x = control_place(x);
      being->y = control_place(y);
    }
    return;
  }
  if (identification != CONTROL_TERRAIN_VIEW) return;
  switch (control_cursor(CONTROL_TERRAIN_VIEW, x, y, option, 1)) {
    case 1: being_move(being, -32, 1); break;
    case 2: being_move(being, 32, 1); break;
    case 3: being_move(being, 1, 0); break;
    case 4: being_move(being, -1, 0); break;
    case 5: tilt_z = (tilt_z - 1) & 255; break;
    case 6: tilt_z = (tilt_z + 1) & 255; break;
    default: break;
  }
}

uint8_t control_cursor(uint8_t identification, int32_t x, int32_t y, uint8_t option,
                       uint8_t ignore_bounds) {
  const int32_t size = identification == CONTROL_TERRAIN_VIEW ? 512 : 256;
  if (ignore_bounds == 0 && !(x >= 0 && x < size && y >= 0 && y < size)) return 0;
  if (identification != CONTROL_TERRAIN_VIEW) return 7;
  if (option != 0) {
    if (x < 129 || x > 383) return 0;
    if (y <= 127) return 6;  // top quarter of the middle band: tilt up
    if (y <= 255) return 5;
    return 0;
  }
  // The diagonals split the square into four triangles; x + y is summed in 64 bits
  // so that positions handed in from far outside the view cannot overflow.
  if (static_cast<int64_t>(x) + y > 512) return x > y ? 4 : 1;
  return x <= y ? 3 : 2;
}
