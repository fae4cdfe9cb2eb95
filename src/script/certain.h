// The failure every run of a compiled script meets, found without running it on a
// world: a walk of the byte code in step with the interpreter that knows only what
// the code fixes. Running the script is interpret.h's; telling its line is notes.h's.
#pragma once
#include <cstdint>

#include "record/world.h"
#include "script/interpret.h"

// The walk follows both ways of an `if` or a loop test it cannot decide, up to this
// many ways in all; past them it gives up and finds nothing.
constexpr int32_t CERTAIN_PATHS = 32;

struct certain_failure {
  uint8_t found;                      // 1 when every run fails the same way
  int32_t position;                   // the code position a failing run stops at
  char message[SCRIPT_FAILURE_TEXT];  // its messages as a run lists them, joined by ", "
};

// Walks `context` (compiled with the bindings of sketch.h) as a run does for any being
// of any world: numbers, the constant names and every stored name that a run does not
// load from its being start as known values (0 for the stored ones); what the being or
// the world gives is unknown. Where an unknown value could change what happens (a
// test, a call, a check that may fail) the walk takes both ways of a test and stops
// on anything else. Found only when every way ends in the same failure at the same
// statement, which is then what every run of the script meets.
certain_failure sketch_certain(const interpret_context* context);
