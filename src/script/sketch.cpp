// The script bindings: what each predefined name reads or writes, loading a script
// into a world, and the run of the loaded script for one awake being with the
// write-back of its results. The compiler and the interpreter know none of this.
#include "script/sketch.h"

#include "being/being.h"
#include "land/land.h"
#include "script/notes.h"
#include "script/parse.h"
#include "util/error.h"

// Stored names by index; values[index - 38] holds each.
static int32_t sketch_value(const interpret_context* context, uint8_t name) {
  // Only names from 38 up have an entry: SKETCH_TEST_X, 47, reads values[9], while a lower name
  // would index before the array.
  return context->values[name - SKETCH_STORED_FIRST];
}

static bool sketch_test_point(const interpret_context* context) {
  // The bounds keep both coordinates in 14 bits, so the callers' shift by 6 gives a cell of 0 ..
  // 255, which survives the narrowing to uint8_t.
  const int32_t x = sketch_value(context, SKETCH_TEST_X);
  const int32_t y = sketch_value(context, SKETCH_TEST_Y);
  return x >= 0 && x <= 16383 && y >= 0 && y <= 16383;
}

// The brain byte at (brain_x, brain_y, brain_z) of the current being's current cube,
// or null when the being has no brain block. -1 (recorded) when a coordinate is off.
static int32_t sketch_brain_cell(const interpret_context* context, uint8_t** cell) {
  const int32_t x = sketch_value(context, SKETCH_BRAIN_X);
  const int32_t y = sketch_value(context, SKETCH_BRAIN_Y);
  const int32_t z = sketch_value(context, SKETCH_BRAIN_Z);
  // All three are checked before the offset is formed; the largest, 31 + 32 * 31 + 1024 * 31, is
  // 32767, the last byte of a 32 by 32 by 32 cube.
  if (x < 0 || x > 31 || y < 0 || y > 31 || z < 0 || z > 31) {
    return draw_error(context->w, "Brain location(s) out of range");
  }
  uint8_t* brain = brain_current(context->w, being_brain(context->w, &context->w->sim.beings[context->current_being]));
  *cell = brain ? brain + x + 32 * y + 1024 * z : nullptr;
  return 0;
}

// The value of a computed name (4 .. 7 and 21 .. 37); -1 when it cannot be had.
static int32_t sketch_computed(interpret_context* context, uint8_t name, int32_t* result) {
  const sim_record* s = &context->w->sim;
  being_record* current = &s->beings[context->current_being];
  // Unsigned, so that the masks below wrap any angle, a negative one too: -1 indexes entry 255.
  const uint32_t angle = static_cast<uint32_t>(sketch_value(context, SKETCH_VECTOR_ANGLE));
  const int32_t test_x = sketch_value(context, SKETCH_TEST_X);
  const int32_t test_y = sketch_value(context, SKETCH_TEST_Y);
  const int32_t chosen = sketch_value(context, SKETCH_SELECT_BEING);
  const being_record* selected = nullptr;
  // Checked once here for the six names that read another being, so `selected` is set in each of
  // their cases and stays null for the rest. The limit is the present population, not the slots.
  if (name >= 30 && name <= 35) {
    if (chosen < 0 || static_cast<uint32_t>(chosen) >= s->number_beings) {
      return draw_error(context->w, "Selected being out of range");
    }
    selected = &s->beings[chosen];
  }
  // Only the names that use the test point fail on a bad one; a script may leave test_x and test_y
  // off the map while it reads anything else.
  if ((name == 21 || name == 24 || name == 25 || name == 36) && !sketch_test_point(context)) {
    return draw_error(context->w, "Test value(s) out of range");
  }
  switch (name) {
    // The 64 is a quarter of the 256-step circle, and the mask wraps it: angle 224 gives 288,
    // which reads entry 32.
    case 4: *result = new_sd[(angle + 64) & 255] >> 5; return 0;  // vector_x
    case 5: *result = new_sd[angle & 255] >> 5; return 0;         // vector_y
    // Each read advances the being's own seed, so two reads in one run are successive draws, and
    // the brain pass later draws on from there.
    case 6: *result = io_random(current->seed); return 0;         // random
    case 7: *result = 128; return 0;                              // water_level
    case 21: {                                                    // biology_output
      const int32_t op = sketch_value(context, SKETCH_OPERATOR);
      // The same 0 .. 12 that the names 8 .. 20 read as, so a script can assign one of those names
      // to the operator.
      if (op < 0 || op > 12) return draw_error(context->w, "Operator out of range");
      *result = land_operator(s->land, s->weather, static_cast<uint8_t>(test_x >> 6), static_cast<uint8_t>(test_y >> 6),
                              static_cast<uint8_t>(op));
      return 0;
    }
    case 22: *result = 1280; return 0;  // hungry
    case 23: *result = land_height(s->land, current->x >> 6, current->y >> 6); return 0;
    case 24: *result = land_height(s->land, test_x >> 6, test_y >> 6); return 0;  // test_z
    case 25:                                                                      // is_visible
      *result = being_los(s, static_cast<uint32_t>(context->current_being), static_cast<uint16_t>(test_x),
                          static_cast<uint16_t>(test_y));
      return 0;
    case 26: *result = s->land->time; return 0;
    case 27: *result = static_cast<int32_t>(s->land->century * LAND_CENTURY_DAYS + s->land->day); return 0;
    case 28: *result = context->current_being; return 0;
    case 29: *result = static_cast<int32_t>(s->number_beings); return 0;
    case 30: *result = selected->x; return 0;  // location_x
    case 31: *result = selected->y; return 0;
    case 32: *result = selected->state; return 0;
    // Speech is written back when a run ends: this shows what beings earlier in the pass have just
    // said, but not what the running script has assigned for its own being.
    case 33: *result = selected->speak; return 0;  // listen
    case 34: *result = selected->id_number; return 0;
    case 35: *result = selected->date_of_birth; return 0;
    case 36:  // weather
      *result = land_weather(s->land, s->weather, static_cast<uint16_t>(test_x), static_cast<uint16_t>(test_y));
      return 0;
    case SKETCH_BRAIN_VALUE: {
      uint8_t* cell = nullptr;
      if (sketch_brain_cell(context, &cell) != 0) return -1;
      *result = cell ? *cell : 0;
      return 0;
    }
    default: return -1;
  }
}

int32_t sketch_output(interpret_context* context, const uint8_t* token, int32_t* result) {
  const uint8_t kind = token[0];
  const uint8_t index = token[1];
  if (kind == INTERPRET_KIND_NUMBER) {
    *result = context->numbers[index];
    return 0;
  }
  // Indices 0 .. 3 are keywords and have no value; they fail without a message.
  if (kind != INTERPRET_KIND_NAME || index < context->keyword_count) return -1;
  if (index >= SKETCH_TYPES_FIRST && index <= SKETCH_TYPES_LAST) {
    *result = index - SKETCH_TYPES_FIRST;
    return 0;
  }
  if (index >= SKETCH_STORED_FIRST) {
    *result = sketch_value(context, index);
    return 0;
  }
  // What is left after the tests above is 4 .. 7 and 21 .. 37, the names the switch there handles.
  return sketch_computed(context, index, result);
}

// A brain write reaches the being at once and stays even if the run fails later; a stored name
// only changes the context until sketch_being writes the results back.
int32_t sketch_input(interpret_context* context, uint8_t name, int32_t value) {
  if (name == SKETCH_BRAIN_VALUE) {
    // The cast turns a negative value into a huge one, so a single comparison refuses both sides:
    // -1 becomes 4294967295.
    if (static_cast<uint32_t>(value) > 255) return draw_error(context->w, "Brain value out of range");
    uint8_t* cell = nullptr;
    if (sketch_brain_cell(context, &cell) != 0) return -1;
    if (cell) *cell = static_cast<uint8_t>(value);  // a being without a brain stays unchanged
    return 0;
  }
  // Names below 37 are read-only here. Past this test the name is 38 or more, and the highest,
  // 255, lands on entry 217, the last of the 218.
  if (name < SKETCH_BRAIN_VALUE) return -1;
  context->values[name - SKETCH_STORED_FIRST] = value;
  return 0;
}

void sketch_release(world* w) {
  // The cleanup needs the context to find what it holds, so it comes before the free. The null set
  // last is what sends sim_being to the built-in step.
  interpret_cleanup(w->interpret);
  io_free(w->interpret);
  w->interpret = nullptr;
}

void sketch_rehome(world* w) {
  if (w->interpret == nullptr) return;
  w->interpret->w = w;
  // The name table is an array inside the world object, so a moved world has it at a new address.
  w->interpret->names = w->variable_codes;
}

int32_t sketch_compile(world* w, const io_buffer* text, parse_trace* trace) {
  // The old script has to go first: its context reads names from the same table into which the
  // compiler is about to write the new ones.
  sketch_release(w);
  w->script_failed = script_failure{};
  interpret_context* context = parse_convert(w, text, SKETCH_VALUE_COUNT, SKETCH_MAIN_ENTRY, w->variable_codes, trace);
  if (context == nullptr) return -1;
  // The compiler leaves these four bindings to its caller. sketch_restore sets the same four, so a
  // change here belongs there too.
  context->input = sketch_input;
  context->output = sketch_output;
  context->readonly_last = SKETCH_READONLY_LAST;
  context->keyword_count = SKETCH_KEYWORD_COUNT;
  w->interpret = context;
  return 0;
}

int32_t sim_interpret(world* w, uint8_t* contents, int32_t length) {
  // The buffer wraps the caller's bytes without copying them, so stripping changes `contents`
  // itself.
  io_buffer text = {length, 0, contents, w};
  io_whitespace(&text);
  return sketch_compile(w, &text, nullptr);
}

// Copies the messages the failing run listed, from slot `from` on, into the failure's
// text, joined by ", " and cut to fit.
static void sketch_failure_text(world* w, uint8_t from) {
  char* text = w->script_failed.message;
  size_t used = 0;
  for (uint8_t k = from; k < w->errors.number_errors; k++) {
    // The separator is empty before the first message. Both loops stop one short of the limit,
    // which leaves room for the closing zero.
    for (const char* c = k == from ? "" : ", "; *c && used + 1 < SCRIPT_FAILURE_TEXT; c++) text[used++] = *c;
    for (const char* c = w->errors.error_array[k]; *c && used + 1 < SCRIPT_FAILURE_TEXT; c++) text[used++] = *c;
  }
  text[used] = 0;
}

static int32_t sketch_clamp(int32_t value, int32_t low, int32_t high) {
  return value < low ? low : (value > high ? high : value);
}

int32_t sketch_being(world* w, uint32_t index) {
  // A script must be loaded and the index be that of a present being; neither is checked here.
  interpret_context* context = w->interpret;
  being_record* being = &w->sim.beings[index];
  context->current_being = static_cast<int32_t>(index);
  // This zeroes the variables, so the being's values can only be filled in after it.
  interpret_start(context);
  int32_t* values = context->values;
  values[SKETCH_FACING - SKETCH_STORED_FIRST] = being->facing;
  values[SKETCH_SPEED - SKETCH_STORED_FIRST] = being->speed;
  values[SKETCH_ENERGY - SKETCH_STORED_FIRST] = being->energy;
  // Until the script selects another, the names 30 .. 35 describe the being itself.
  values[SKETCH_SELECT_BEING - SKETCH_STORED_FIRST] = static_cast<int32_t>(index);
  values[SKETCH_SPEAK - SKETCH_STORED_FIRST] = being->speak;
  // Marks where this run's messages begin, so that older entries of the list stay out of the
  // failure text.
  const uint8_t errors_before = w->errors.number_errors;
  if (interpret_code(context) != 0) {
    // A run that fails past the last token (no entry function) takes the last token's
    // place, so that a mapped failure always has a line.
    const note_place place = notes_code_place(context, context->failed_at);
    // The cycle count goes up only after the being pass, so the cycle under way is one more: a
    // failure in the first is kept as 1. This assignment also empties the message, so the text is
    // filled in after it.
    w->script_failed = script_failure{1, index, place.line, w->totals.cycles + 1, place.column, {}};
    sketch_failure_text(w, errors_before);
    // Released only after the place has been looked up, since that reads the context.
    sketch_release(w);
    return -1;
  }
  // A negative facing steps one further down: -1 becomes 254 and -256 becomes 255.
  const int32_t facing = values[SKETCH_FACING - SKETCH_STORED_FIRST];
  // Facings from 0 up simply wrap, 300 to 44. Subtracting in unsigned arithmetic keeps even the
  // lowest int32_t from overflowing.
  const uint32_t turned = static_cast<uint32_t>(facing) - (facing < 0 ? 1u : 0u);
  being->facing = static_cast<uint8_t>(turned & 255);
  // Clamped before narrowing, as a bare cast would wrap: a speak of 70000 is kept as 65535 instead
  // of turning into 4464, and negative values become 0.
  being->speed = static_cast<uint8_t>(sketch_clamp(values[SKETCH_SPEED - SKETCH_STORED_FIRST], 0, BEING_SPEED_MAX));
  being->energy = static_cast<uint16_t>(sketch_clamp(values[SKETCH_ENERGY - SKETCH_STORED_FIRST], 0, BEING_ENERGY_MAX));
  being->speak = static_cast<uint16_t>(sketch_clamp(values[SKETCH_SPEAK - SKETCH_STORED_FIRST], 0, 65535));
  return 0;
}
