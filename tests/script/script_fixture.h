// Helpers shared by the script tests: compiling a text with the system's name table in
// a world of its own, the error list as a vector, and callbacks that store every name
// from 38 up.
#pragma once
#include <string>
#include <vector>

#include "record/world.h"
#include "script/interpret.h"
#include "script/parse.h"
#include "script/sketch.h"
#include "util/error.h"

namespace script_test {

inline std::vector<std::string> errors(const world& w) {
  std::vector<std::string> list;
  for (int k = 0; k < w.errors.number_errors; k++) list.emplace_back(w.errors.error_array[k]);
  return list;
}

// The index the last compilation in w gave a name (the first slot that holds it), or
// 255 (a stored slot, so a mistaken lookup fails a comparison rather than the test run).
inline uint8_t name_of(const world& w, const char* name) {
  for (int k = 0; k < INTERPRET_NAMES; k++) {
    if (std::string(reinterpret_cast<const char*>(w.variable_codes[k])) == name) return static_cast<uint8_t>(k);
  }
  return 255;
}

// Names from 38 up are stored; 8 .. 20 read as 0 .. 12; every other name is refused.
inline int32_t plain_output(interpret_context* c, const uint8_t* token, int32_t* result) {
  if (token[0] == 'n') {
    *result = c->numbers[token[1]];
    return 0;
  }
  if (token[0] != 't' || token[1] < c->keyword_count) return -1;
  if (token[1] >= 8 && token[1] <= 20) {
    *result = token[1] - 8;
    return 0;
  }
  if (token[1] < 38) return -1;
  *result = c->values[token[1] - 38];
  return 0;
}

inline int32_t plain_input(interpret_context* c, uint8_t name, int32_t value) {
  if (name < 38) return -1;
  c->values[name - 38] = value;
  return 0;
}

// A script compiled in a world of its own (no allocation, only the name table and the
// error list) with the system's settings and the plain callbacks. `hook`, when given,
// watches the compiler's requests for memory.
struct compiled {
  world w;
  interpret_context* context = nullptr;

  explicit compiled(const std::string& text, io_new_hook hook = nullptr) {
    std::string copy = text;
    io_buffer buffer{static_cast<int32_t>(copy.size()), 0, reinterpret_cast<uint8_t*>(copy.data()), &w};
    w.new_hook = hook;
    context = parse_convert(&w, &buffer, SKETCH_VALUE_COUNT, SKETCH_MAIN_ENTRY, w.variable_codes);
    w.new_hook = nullptr;
    if (context == nullptr) return;
    context->input = plain_input;
    context->output = plain_output;
    context->readonly_last = SKETCH_READONLY_LAST;
    context->keyword_count = SKETCH_KEYWORD_COUNT;
  }
  ~compiled() {
    interpret_cleanup(context);
    io_free(context);
  }
  compiled(const compiled&) = delete;
  compiled& operator=(const compiled&) = delete;

  std::vector<uint8_t> bytes() const {
    return std::vector<uint8_t>(context->code->data, context->code->data + context->code->location);
  }
  // Starts and runs once; the result of interpret_code (-2 when nothing compiled).
  int32_t run() {
    if (context == nullptr) return -2;
    interpret_start(context);
    return interpret_code(context);
  }
  // The messages of the compilation and the runs since the list was last emptied.
  std::vector<std::string> errors() const { return script_test::errors(w); }
  int number_errors() const { return w.errors.number_errors; }
  void clear_errors() { draw_error(&w, nullptr); }
  uint8_t name_of(const char* name) const { return script_test::name_of(w, name); }
  int32_t value(uint8_t name) const { return context->values[name - 38]; }
  int32_t value(const char* name) const { return value(name_of(name)); }
};

}  // namespace script_test
