// The control layer: the one way the front ends start the world, advance it and hand
// it their input. The desktop app ticks with control_simulate (cycle and frame); the
// headless runner uses control_advance (the same cycle without drawing).
#pragma once
#include <cstdint>

// Empties the error list, then starts or resets the world (kind 2 first start,
// 1 new island, 0 after a file load).
void control_init(uint8_t kind, uint32_t seed);

// One tick without a frame: real_time = ticks, then one cycle unless pause is 1.
void control_advance(uint8_t pause, uint32_t ticks);

// One tick of the desktop app: real_time = ticks, one cycle unless pause is 1, then
// one frame of both view buffers (the map view shows the weather when weather is 1).
void control_simulate(uint8_t weather, uint8_t pause, uint32_t ticks);

// Key codes handed in by the views: the arrows, and the arrows with Control or Alt.
enum : uint16_t {
  CONTROL_KEY_LEFT = 28,
  CONTROL_KEY_RIGHT = 29,
  CONTROL_KEY_UP = 30,
  CONTROL_KEY_DOWN = 31,
  CONTROL_KEY_OPTION = 2048,  // added while Control or Alt is held
  CONTROL_KEY_NEXT = CONTROL_KEY_OPTION + CONTROL_KEY_UP,
  CONTROL_KEY_PREVIOUS = CONTROL_KEY_OPTION + CONTROL_KEY_DOWN,
};

// View identifications.
enum : uint8_t { CONTROL_TERRAIN_VIEW = 0, CONTROL_MAP_VIEW = 1 };

// Moves or turns the selected being for an arrow key of a view (0 terrain, 1 map);
// Control/Alt-up and -down move the selection to the next or previous slot. Other
// codes, no selection or no being alive: nothing.
void control_key(uint8_t identification, uint16_t key_code);

// A held mouse button at view pixel (x, y), row 0 at the top. Map view: select the
// nearest being within squared distance 30 cells, or with option place the selected
// being at the cell. Terrain view: move or turn it by region (see control_cursor),
// or tilt the brain view; a click while the about screen shows only dismisses it.
void control_mouse(uint8_t identification, int32_t x, int32_t y, uint8_t option);

// Region of a view position: 0 none, 1 .. 4 the lower, upper, left and right
// triangles of the terrain view, 5 and 6 the tilt bands (option held), 7 any position
// of another view. Outside the view gives 0 unless ignore_bounds is set.
uint8_t control_cursor(uint8_t identification, int32_t x, int32_t y, uint8_t option,
                       uint8_t ignore_bounds);
