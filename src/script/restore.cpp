// Rebuilding a compiled script from the state a checkpoint keeps. Each run starts from
// interpret_start, which reloads the numbers and zeroes the variables, so the code,
// the table and the counts are all a script carries from one cycle to the next.
#include "script/restore.h"

#include "script/parse.h"
#include "script/sketch.h"

// The code buffer grows by doubling from PARSE_CODE_START while its code part stays
// within PARSE_CODE_MAXIMUM; the number section after it adds two bytes an entry.
constexpr int32_t RESTORE_CODE_MOST = 2 * (PARSE_CODE_MAXIMUM + 1) + 2 * INTERPRET_NUMBERS;

bool sketch_saved_valid(const sketch_saved* saved) {
  return saved->code_length >= 2 && saved->code_length <= saved->code_size && saved->code_size <= RESTORE_CODE_MOST &&
         saved->variable_num > SKETCH_MAIN_ENTRY && saved->variable_num <= INTERPRET_NAMES && saved->number_num >= 1 &&
         saved->number_num <= INTERPRET_NUMBERS;
}

int32_t sketch_saved_code_part(const sketch_saved* saved) { return saved->code[0] | saved->code[1] << 8; }

// The line map of a restored script: each code byte's place, 0 past the code part.
static bool sketch_restore_places(world* w, const sketch_saved* saved, interpret_context* context) {
  const size_t entries = static_cast<size_t>(PARSE_CODE_MAXIMUM) + 1;
  context->lines = static_cast<uint32_t*>(io_new(w, sizeof(uint32_t) * entries));
  context->columns = static_cast<uint32_t*>(io_new(w, sizeof(uint32_t) * entries));
  if (context->lines == nullptr || context->columns == nullptr) return false;
  const int32_t part = sketch_saved_code_part(saved);
  const auto word = [saved](int32_t at) {
    const uint8_t* p = saved->places + 4 * at;
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
  };
  for (int32_t q = 0; q < static_cast<int32_t>(entries); q++) {
    context->lines[q] = q < part ? word(2 * q) : 0;
    context->columns[q] = q < part ? word(2 * q + 1) : 0;
  }
  return true;
}

interpret_context* sketch_restore(world* w, const sketch_saved* saved) {
  auto* context = static_cast<interpret_context*>(io_new(w, sizeof(interpret_context)));
  if (context == nullptr) return nullptr;
  context->code = static_cast<io_buffer*>(io_new(w, sizeof(io_buffer)));
  if (context->code != nullptr) {
    context->values = static_cast<int32_t*>(io_new(w, sizeof(int32_t) * SKETCH_VALUE_COUNT));
    context->code->data = static_cast<uint8_t*>(io_new(w, static_cast<size_t>(saved->code_size)));
  }
  if (context->code == nullptr || context->values == nullptr || context->code->data == nullptr ||
      (saved->places != nullptr && !sketch_restore_places(w, saved, context))) {
    interpret_cleanup(context);
    io_free(context);
    return nullptr;
  }
  io_copy(saved->code, context->code->data, static_cast<size_t>(saved->code_length));
  context->code->size = saved->code_size;
  context->code->location = saved->code_length;
  context->code->owner = w;
  for (int32_t k = 0; k < INTERPRET_NUMBERS; k++) context->numbers[k] = saved->numbers[k];
  context->names = w->variable_codes;
  context->value_count = SKETCH_VALUE_COUNT;
  context->main_entry = SKETCH_MAIN_ENTRY;
  context->readonly_last = SKETCH_READONLY_LAST;
  context->keyword_count = SKETCH_KEYWORD_COUNT;
  context->input = sketch_input;
  context->output = sketch_output;
  context->w = w;
  context->variable_num = saved->variable_num;
  context->number_num = saved->number_num;
  return context;
}
