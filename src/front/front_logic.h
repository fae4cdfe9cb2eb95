// The plain rules of the desktop app that need no widget: the wall clock and its
// conversions, the seed of File New, the memory a capacity takes and the key codes of
// Qt key events. Kept apart from the widgets so tests can pin them; the census comes
// from the control layer.
#pragma once
#include <cstdint>

// Seconds since 1 January 2001 00:00 UTC, the epoch the world's clock values use.
double front_wall_clock();

// A wall-clock value as unsigned 32-bit: truncated, below 0 gives 0, above
// 4294967295 gives 4294967295.
uint32_t front_clock_convert(double seconds);

// The time handed to control_simulate: whole seconds modulo 2^26, in sixtieths.
uint32_t front_ticks(double seconds);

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
