// The plain rules of the desktop app that need no widget: the wall clock and its
// conversions, the 1/120 s schedule of the ticks, the seed of File New, the memory a
// capacity takes and the key codes of Qt key events. Kept apart from the widgets so
// tests can pin them; the census comes from the control layer.
#pragma once
#include <cstdint>

// Seconds since 1 January 2001 00:00 UTC, the epoch the world's clock values use.
double front_wall_clock();

// A wall-clock value as unsigned 32-bit: truncated, below 0 gives 0, above
// 4294967295 gives 4294967295.
uint32_t front_clock_convert(double seconds);

// The time handed to control_simulate: whole seconds modulo 2^26, in sixtieths.
uint32_t front_ticks(double seconds);

// One tick of the 1/120 s schedule, in nanoseconds; tick k falls due k ticks after the
// window's clock started.
constexpr int64_t FRONT_TICK_NS = 1000000000 / 120;

// The tick to run when `due` ticks have fallen due and the last one run was `done`:
// the next one (a late tick is made up by the next timeouts), or `due` when the window
// is more than two ticks behind (a dialog, a slow machine), dropping the ones missed;
// `done` itself when none is due yet.
int64_t front_schedule_take(int64_t due, int64_t done);

// Milliseconds from `now_ns` on the window's clock until the tick after `done` is due,
// rounded up so that a timeout never comes early; 0 when it is due already.
int front_schedule_wait_ms(int64_t done, int64_t now_ns);

// The bytes of the work allocation a world of `capacity` beings asks for at its first
// start: 524,308 for the land, weather and the rest, and 65,576 for each slot with its
// brain.
uint64_t front_capacity_bytes(uint32_t capacity);

// The File New counter runs 2, 3, .. 254, 1, 2, ..
int32_t front_next_generator(int32_t generator);

// The seed of File New: counter times wall clock, converted as above.
uint32_t front_new_seed(int32_t generator, double seconds);

// The control-layer key code of a key press (Qt key and modifiers as plain ints):
// 2048 while Control or Alt is held, plus 28 .. 31 for the left, right, up and down
// arrows. *arrow tells whether the key was an arrow (a non-arrow key still counts as
// held, with code 0 or 2048, which moves nothing).
uint16_t front_key_value(int key, unsigned modifiers, bool* arrow);
