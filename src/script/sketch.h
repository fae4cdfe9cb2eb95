// The bindings between the script language and the simulation: the 51 predefined
// names, loading a script into a world (its `interpret`), the two callbacks through
// which a script reads the world and drives its being, and the run for one being.
// Loading a script keeps its given name, sim_interpret, though it lives here.
#pragma once
#include <cstdint>

#include "record/world.h"
#include "script/interpret.h"

// Indices of the predefined names that the bindings treat specially.
enum : uint8_t {
  SKETCH_TYPES_FIRST = 8,  // biology_area .. biology_eagle read as 0 .. 12
  SKETCH_TYPES_LAST = 20,
  SKETCH_BRAIN_VALUE = 37,   // the one computed name that can be written
  SKETCH_STORED_FIRST = 38,  // names from here on keep a value, entry index - 38
  SKETCH_VECTOR_ANGLE = 38,
  SKETCH_FACING = 39,
  SKETCH_SPEED = 40,
  SKETCH_ENERGY = 41,
  SKETCH_SPEAK = 42,
  SKETCH_BRAIN_X = 43,
  SKETCH_BRAIN_Y = 44,
  SKETCH_BRAIN_Z = 45,
  SKETCH_SELECT_BEING = 46,
  SKETCH_TEST_X = 47,
  SKETCH_TEST_Y = 48,
  SKETCH_OPERATOR = 49,
  SKETCH_MAIN_ENTRY = 50,  // "being", the entry function
  SKETCH_PREDEFINED = 51,
};

constexpr uint8_t SKETCH_VALUE_COUNT = 218;  // stored names 38 .. 255
constexpr int32_t SKETCH_READONLY_LAST = 36;
constexpr int32_t SKETCH_KEYWORD_COUNT = 4;

// The predefined names in slots 0 .. 50 of every world's name table; the script's own
// names follow them as the compiler appends them.
extern const uint8_t sketch_predefined[SKETCH_PREDEFINED][INTERPRET_NAME_BYTES];

// Fills w's name table with the predefined names and empties the other slots.
void sketch_names_reset(world* w);

// After a world has moved: points its script's back references at it again.
void sketch_rehome(world* w);

// Loads a script into w from a file's contents, which are stripped of comments and
// white space in place and stay the caller's. The script loaded before is dropped
// first, whether or not the new one compiles. 0 when loaded, -1 when not.
int32_t sim_interpret(world* w, uint8_t* contents, int32_t length);

// The part of sim_interpret after stripping: drops the script before, forgets its
// failure, compiles the stripped text (traced when a trace is given) and loads it.
struct parse_trace;
int32_t sketch_compile(world* w, const io_buffer* text, parse_trace* trace);

// Releases w's loaded script, if any; w->interpret is null afterwards.
void sketch_release(world* w);

// The callbacks of the loaded script: the value of a number or name token, and the
// storing of a value into a name. 0, or -1 (with a message of their own, or none).
int32_t sketch_output(interpret_context* context, const uint8_t* token, int32_t* result);
int32_t sketch_input(interpret_context* context, uint8_t name, int32_t value);

// Runs w's loaded script for awake being `index` and writes facing, speed, energy and
// speak back within their ranges. On failure the script is released, where it stopped
// is kept in w->script_failed and -1 returned; the being is left as the run left it and should take its built-in step.
int32_t sketch_being(world* w, uint32_t index);
