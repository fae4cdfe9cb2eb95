// Rebuilding a loaded script from its compiled state, as a checkpoint keeps it: the
// byte code, the number table and the name counts. Compiling text is parse.h's; the
// bindings the rebuilt script runs with are sketch.h's.
#pragma once
#include <cstdint>

#include "record/world.h"
#include "script/interpret.h"

// The compiled state of a script that a checkpoint holds besides the world's name table.
struct sketch_saved {
  const uint8_t* code;  // the byte code as written, `code_length` bytes
  int32_t code_size;    // the capacity of the code buffer, at least code_length
  int32_t code_length;
  const int32_t* numbers;  // INTERPRET_NUMBERS entries
  int32_t variable_num;
  int32_t number_num;
  // The line and column of each byte of the code part (L entries of 8 bytes, 4 each,
  // little-endian, L from the code's first two bytes), or null for a script that had
  // no line map.
  const uint8_t* places;
};

// The code part's length L of a saved script, as its first two bytes give it; a saved
// line map needs it within code_length.
int32_t sketch_saved_code_part(const sketch_saved* saved);

// Whether the counts and sizes are those a compiled script can have.
bool sketch_saved_valid(const sketch_saved* saved);

// A new context for w holding the saved state and the bindings of sketch.h, not yet
// installed (w->interpret is untouched), or null when the memory could not be had.
// Release it with sketch_release after installing it, or interpret_cleanup and io_free.
interpret_context* sketch_restore(world* w, const sketch_saved* saved);
