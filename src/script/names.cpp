// The 51 predefined names through which a script reaches the world, which open every
// world's name table, and the filling of that table. What each predefined name reads
// or writes is in sketch.cpp.
#include "script/sketch.h"

#include <cstring>

// Slots 0 .. 50 in the order the indices of sketch.h and the table of
// sketch.cpp assume; the keywords must stay in slots 0 .. 3.
const uint8_t sketch_predefined[SKETCH_PREDEFINED][INTERPRET_NAME_BYTES] = {
    "function",
    "run",
    "while",
    "if",
    "vector_x",
    "vector_y",
    "random",
    "water_level",
    "biology_area",
    "biology_height",
    "biology_water",
    "biology_moving_sun",
    "biology_total_sun",
    "biology_bush",
    "biology_grass",
    "biology_tree",
    "biology_insect",
    "biology_mouse",
    "biology_parrot",
    "biology_lizard",
    "biology_eagle",
    "biology_output",
    "hungry",
    "location_z",
    "test_z",
    "is_visible",
    "time",
    "date",
    "current_being",
    "number_beings",
    "location_x",
    "location_y",
    "state",
    "listen",
    "id_number",
    "date_of_birth",
    "weather",
    "brain_value",
    "vector_angle",
    "facing",
    "speed",
    "energy",
    "speak",
    "brain_x",
    "brain_y",
    "brain_z",
    "select_being",
    "test_x",
    "test_y",
    "biology_operator",
    "being",
};

void sketch_names_reset(world* w) {
  std::memset(w->variable_codes, 0, sizeof w->variable_codes);
  std::memcpy(w->variable_codes, sketch_predefined, sizeof sketch_predefined);
}
