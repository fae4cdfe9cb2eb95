// The walk behind sketch_certain: the steps of interpret.cpp taken with values that are
// known or not, the bindings' checks of sketch.cpp on known values, and the ways a
// walk forks at a test it cannot decide. Every rule here follows the interpreter's; a
// test runs the two side by side on scripts that fail.
#include "script/certain.h"

#include <cstring>
#include <initializer_list>

#include "script/sketch.h"

namespace {

struct certain_value {
  int32_t v;
  bool known;
};

// How a piece of a step ended: it went on, the run fails (messages listed), or what
// happens depends on a value the walk does not know.
enum class certain_end : uint8_t { go, fail, unsure };

// One way through a run: the interpreter's run state with known flags beside the values.
struct certain_path {
  int32_t position;
  int32_t steps;
  uint8_t main_started;
  int32_t brace_count;
  interpret_brace braces[INTERPRET_BRACES];
  int32_t values[SKETCH_VALUE_COUNT];
  bool known[SKETCH_VALUE_COUNT];
  bool chosen_valid;  // select_being names a being that exists (the run's own at first)
  char message[SCRIPT_FAILURE_TEXT];
};

struct certain_walk {
  const interpret_context* context;
  int32_t length;
  int32_t paths;  // ways begun
  bool mixed;     // some way did not end in the failure found first
  certain_failure found;
};

uint8_t certain_byte(const certain_walk& walk, int32_t position) {
  const io_buffer* code = walk.context->code;
  return position < 0 || position >= code->location ? 0 : code->data[position];
}

// Lists a message as the error list would, joined to those before by ", ".
certain_end certain_fail(certain_path& path, const char* message) {
  size_t used = std::strlen(path.message);
  for (const char* c = used == 0 ? "" : ", "; *c && used + 1 < SCRIPT_FAILURE_TEXT; c++) path.message[used++] = *c;
  for (const char* c = message; *c && used + 1 < SCRIPT_FAILURE_TEXT; c++) path.message[used++] = *c;
  path.message[used] = 0;
  return certain_end::fail;
}

certain_value certain_stored(const certain_path& path, uint8_t name) {
  return certain_value{path.values[name - SKETCH_STORED_FIRST], path.known[name - SKETCH_STORED_FIRST]};
}

// A coordinate check that fails when any known value is outside [low, high], and may
// fail when all known ones are inside but one is unknown.
certain_end certain_range(const certain_path& path, const uint8_t* names, int32_t count, int32_t low, int32_t high) {
  bool unknown = false;
  for (int32_t k = 0; k < count; k++) {
    const certain_value c = certain_stored(path, names[k]);
    if (c.known && (c.v < low || c.v > high)) return certain_end::fail;
    unknown = unknown || !c.known;
  }
  return unknown ? certain_end::unsure : certain_end::go;
}

constexpr uint8_t certain_test_point[] = {SKETCH_TEST_X, SKETCH_TEST_Y};
constexpr uint8_t certain_brain_cell[] = {SKETCH_BRAIN_X, SKETCH_BRAIN_Y, SKETCH_BRAIN_Z};

// sketch_output on what is known. -1 messages are the bindings' own.
certain_end certain_read(const certain_walk& walk, certain_path& path, const uint8_t* token, certain_value* out) {
  const uint8_t kind = token[0];
  const uint8_t name = token[1];
  *out = certain_value{0, false};
  if (kind == INTERPRET_KIND_NUMBER) {
    *out = certain_value{walk.context->numbers[name], true};
    return certain_end::go;
  }
  if (kind != INTERPRET_KIND_NAME || name < walk.context->keyword_count) return certain_end::fail;
  if (name >= SKETCH_TYPES_FIRST && name <= SKETCH_TYPES_LAST) {
    *out = certain_value{name - SKETCH_TYPES_FIRST, true};
    return certain_end::go;
  }
  if (name >= SKETCH_STORED_FIRST) {
    *out = certain_stored(path, name);
    return certain_end::go;
  }
  if (name >= 30 && name <= 35) {
    // The being a run is for exists, so slot 0 always does; no world has more slots.
    const certain_value chosen = certain_stored(path, SKETCH_SELECT_BEING);
    if (chosen.known && (chosen.v < 0 || chosen.v >= static_cast<int32_t>(SIM_CAPACITY_MOST))) {
      return certain_fail(path, "Selected being out of range");
    }
    return path.chosen_valid || (chosen.known && chosen.v == 0) ? certain_end::go : certain_end::unsure;
  }
  if (name == 21 || name == 24 || name == 25 || name == 36) {
    const certain_end point = certain_range(path, certain_test_point, 2, 0, 16383);
    if (point == certain_end::fail) return certain_fail(path, "Test value(s) out of range");
    if (point == certain_end::unsure) return point;
    if (name == 21) {
      const uint8_t op[] = {SKETCH_OPERATOR};
      const certain_end row = certain_range(path, op, 1, 0, 12);
      if (row == certain_end::fail) return certain_fail(path, "Operator out of range");
      return row;
    }
    return certain_end::go;
  }
  if (name == SKETCH_BRAIN_VALUE) {
    const certain_end cell = certain_range(path, certain_brain_cell, 3, 0, 31);
    return cell == certain_end::fail ? certain_fail(path, "Brain location(s) out of range") : cell;
  }
  if (name == 7) *out = certain_value{128, true};    // water_level
  if (name == 22) *out = certain_value{1280, true};  // hungry
  return certain_end::go;
}

// sketch_input on what is known.
certain_end certain_store(certain_path& path, uint8_t name, certain_value value) {
  if (name == SKETCH_BRAIN_VALUE) {
    if (!value.known) return certain_end::unsure;
    if (static_cast<uint32_t>(value.v) > 255) return certain_fail(path, "Brain value out of range");
    const certain_end cell = certain_range(path, certain_brain_cell, 3, 0, 31);
    return cell == certain_end::fail ? certain_fail(path, "Brain location(s) out of range") : cell;
  }
  if (name < SKETCH_BRAIN_VALUE) return certain_end::fail;
  if (name == SKETCH_SELECT_BEING) path.chosen_valid = false;
  path.values[name - SKETCH_STORED_FIRST] = value.v;
  path.known[name - SKETCH_STORED_FIRST] = value.known;
  return certain_end::go;
}

// interpret_expression: the bytes consumed in *consumed.
certain_end certain_expression(const certain_walk& walk, certain_path& path, const uint8_t* bytes, uint8_t end,
                               certain_value* result, int32_t* consumed) {
  certain_value a{};
  certain_end e = certain_read(walk, path, bytes, &a);
  if (e == certain_end::unsure) return e;
  if (e == certain_end::fail) return certain_fail(path, "First value failed");
  if (bytes[2] == end) {
    *result = a;
    *consumed = 3;
    return certain_end::go;
  }
  if (bytes[2] != INTERPRET_KIND_OPERATOR) return certain_fail(path, "Unknown syntax");
  certain_value b{};
  e = certain_read(walk, path, bytes + 4, &b);
  if (e == certain_end::unsure) return e;
  if (e == certain_end::fail) return certain_fail(path, "Second value failed");
  if (bytes[3] >= INTERPRET_ASSIGN) return certain_fail(path, "Unknown syntax");
  *result = certain_value{a.known && b.known ? interpret_operator(bytes[3], a.v, b.v) : 0, a.known && b.known};
  if (bytes[6] != end) return certain_fail(path, "Wrong end");
  *consumed = 7;
  return certain_end::go;
}

certain_end certain_apply(const certain_walk& walk, certain_path& path, int32_t place, uint8_t end,
                          certain_value* result, int32_t* consumed) {
  uint8_t bytes[7];
  for (int32_t k = 0; k < 7; k++) bytes[k] = certain_byte(walk, place + k);
  return certain_expression(walk, path, bytes, end, result, consumed);
}

certain_end certain_push(certain_path& path, const uint8_t* saved, int32_t position) {
  if (path.brace_count >= INTERPRET_BRACES) return certain_fail(path, "Maximum braces reached");
  interpret_brace& brace = path.braces[path.brace_count++];
  for (int32_t k = 0; k < 8; k++) brace.saved[k] = saved ? saved[k] : 0;
  brace.position = position;
  return certain_end::go;
}

void certain_go(certain_walk& walk, certain_path& path);
bool certain_next(certain_walk& walk, certain_path& path);
void certain_ended(certain_walk& walk, const certain_path& path, bool failed, int32_t at);

// Takes the way of a test the walk cannot decide that `taken` sets up, as a way of
// its own, when ways are left; the caller goes on with the other way. The step is the
// one at path.position in both.
template <typename Taken>
certain_end certain_fork(certain_walk& walk, const certain_path& path, Taken taken) {
  if (walk.paths >= CERTAIN_PATHS) return certain_end::unsure;
  walk.paths++;
  certain_path other = path;
  const certain_end e = taken(other);
  if (e == certain_end::go) {
    if (certain_next(walk, other)) certain_go(walk, other);
  } else {
    certain_ended(walk, other, e == certain_end::fail, path.position);
  }
  return certain_end::go;
}

certain_end certain_skip(const certain_walk& walk, certain_path& path, int32_t body) {
  const int32_t end = interpret_body_end(walk.context, walk.length, body);
  if (end < 0) return certain_fail(path, "No } to end of file");
  path.position = end;
  return certain_end::go;
}

// interpret_transfer.
certain_end certain_transfer(certain_walk& walk, certain_path& path) {
  if (path.brace_count == 0) return certain_fail(path, "Too many }");
  interpret_brace& top = path.braces[path.brace_count - 1];
  if (top.saved[0] == INTERPRET_BRACE_BODY) {
    path.position = top.saved[3] | top.saved[4] << 8;
    path.brace_count--;
    return certain_end::go;
  }
  if (top.saved[0] == INTERPRET_BRACE_CALL) {
    top.saved[0] = INTERPRET_BRACE_BODY;
    path.position = top.saved[1] | top.saved[2] << 8;
    return certain_end::go;
  }
  certain_value value{};
  int32_t consumed = 0;
  const certain_end e = certain_expression(walk, path, top.saved, ')', &value, &consumed);
  if (e != certain_end::go) return e;
  const int32_t again = top.position;
  if (!value.known) {
    const certain_end forked = certain_fork(walk, path, [again](certain_path& p) {
      p.position = again;
      return certain_end::go;
    });
    if (forked != certain_end::go) return forked;
  } else if (value.v != 0) {
    path.position = again;
    return certain_end::go;
  }
  path.position += 1;
  path.brace_count--;
  return certain_end::go;
}

// interpret_keyword.
certain_end certain_keyword(certain_walk& walk, certain_path& path, uint8_t keyword) {
  const int32_t p = path.position;
  if (certain_byte(walk, p + 2) != '(') return certain_fail(path, "if/while not followed by (");
  certain_value value{};
  int32_t consumed = 0;
  const certain_end e = certain_apply(walk, path, p + 3, ')', &value, &consumed);
  if (e != certain_end::go) return e;
  const bool callable = keyword == INTERPRET_FUNCTION || keyword == INTERPRET_RUN;
  if (callable && certain_byte(walk, p + 3) != INTERPRET_KIND_NAME)
    return certain_fail(path, "Function isn't variable");
  if (callable && consumed != 3) return certain_fail(path, "Non-function applied");
  if (callable && !value.known) return certain_end::unsure;
  if (keyword == INTERPRET_FUNCTION && value.v != 0) return certain_fail(path, "Function defined prior");
  if (keyword == INTERPRET_RUN) {
    if (value.v < 1 || value.v > 65535) return certain_fail(path, "Function out of range");
    if (certain_byte(walk, p + 6) != ';') return certain_fail(path, "Without ;");
    const int32_t back = p + 7;
    const uint8_t call[8] = {INTERPRET_BRACE_CALL,
                             static_cast<uint8_t>(value.v),
                             static_cast<uint8_t>(value.v >> 8),
                             static_cast<uint8_t>(back),
                             static_cast<uint8_t>(back >> 8),
                             0,
                             0,
                             0};
    if (certain_push(path, call, 0) != certain_end::go) return certain_end::fail;
    return certain_transfer(walk, path);
  }
  if (certain_byte(walk, p + 3 + consumed) != '{') return certain_fail(path, "Without {");
  const int32_t body = p + 4 + consumed;
  if (keyword == INTERPRET_FUNCTION) {
    const uint8_t name = certain_byte(walk, p + 4);
    const certain_end set = certain_store(path, name, certain_value{body, true});
    if (set == certain_end::unsure) return set;
    if (set == certain_end::fail) return certain_fail(path, "Function setting failed");
    if (name == walk.context->main_entry) {
      if (certain_push(path, nullptr, 0) != certain_end::go) return certain_fail(path, "Error starting being");
      path.main_started = 1;
      path.position = body;
      return certain_end::go;
    }
    if (path.main_started) return certain_fail(path, "Code after being");
    return certain_skip(walk, path, body);
  }
  uint8_t condition[8];
  for (int32_t k = 0; k < 8; k++) condition[k] = certain_byte(walk, p + 3 + k);
  const bool loop = keyword == INTERPRET_WHILE;
  auto enter = [&condition, body, loop](certain_path& way) {
    way.position = body;
    return certain_push(way, loop ? condition : nullptr, loop ? body : 0);
  };
  if (!value.known) {
    const certain_end forked = certain_fork(walk, path, enter);
    if (forked != certain_end::go) return forked;
  } else if (value.v != 0) {
    return enter(path);
  }
  return certain_skip(walk, path, body);
}

// interpret_assign.
certain_end certain_assign(certain_walk& walk, certain_path& path, uint8_t name) {
  const int32_t p = path.position;
  if (!path.main_started) return certain_fail(path, "Code outside function");
  if (name <= walk.context->readonly_last) return certain_fail(path, "Unknown syntax");
  if (certain_byte(walk, p + 2) != INTERPRET_KIND_OPERATOR || certain_byte(walk, p + 3) != INTERPRET_ASSIGN) {
    return certain_fail(path, "Input variable without equals");
  }
  certain_value value{};
  int32_t consumed = 0;
  const certain_end e = certain_apply(walk, path, p + 4, ';', &value, &consumed);
  if (e != certain_end::go) return e;
  const certain_end set = certain_store(path, name, value);
  if (set == certain_end::unsure) return set;
  if (set == certain_end::fail) return certain_fail(path, "Assign value failed");
  path.position = p + 4 + consumed;
  return certain_end::go;
}

// interpret_step.
certain_end certain_step(certain_walk& walk, certain_path& path) {
  const int32_t p = path.position;
  const uint8_t first = certain_byte(walk, p);
  if (first == '}') {
    if (path.brace_count == 0) return certain_fail(path, "Too many }");
    if (path.braces[path.brace_count - 1].saved[0] != INTERPRET_BRACE_PLAIN) return certain_transfer(walk, path);
    path.brace_count--;
    path.position = p + 1;
    return certain_end::go;
  }
  if (first != INTERPRET_KIND_NAME) return certain_fail(path, "Line start incorrect");
  const uint8_t name = certain_byte(walk, p + 1);
  if (name >= INTERPRET_OUTPUT_FIRST && name <= INTERPRET_OUTPUT_LAST) {
    return certain_fail(path, "Output set as input variable");
  }
  if (name < walk.context->keyword_count) {
    return certain_keyword(walk, path, name > INTERPRET_IF ? uint8_t{INTERPRET_IF} : name);
  }
  return certain_assign(walk, path, name);
}

// How one way ended: a failure at `at`, or anything else (a success, or a way the
// walk cannot follow), which leaves nothing certain.
void certain_ended(certain_walk& walk, const certain_path& path, bool failed, int32_t at) {
  if (failed && !walk.found.found) {
    walk.found.found = 1;
    walk.found.position = at;
    std::memcpy(walk.found.message, path.message, sizeof path.message);
    return;
  }
  const bool same = failed && walk.found.position == at && std::strcmp(walk.found.message, path.message) == 0;
  if (!same) walk.mixed = true;
}

// After a step, as interpret_code's loop goes on: true while the code lasts and steps
// are left; otherwise the way's end is told.
bool certain_next(certain_walk& walk, certain_path& path) {
  path.steps++;
  if (path.position < walk.length && path.steps < INTERPRET_STEPS) return true;
  if (path.steps == INTERPRET_STEPS) {
    certain_ended(walk, path, certain_fail(path, "Code execution too long") == certain_end::fail, path.position);
  } else if (!path.main_started) {
    certain_ended(walk, path, certain_fail(path, "No being code") == certain_end::fail, path.position);
  } else {
    certain_ended(walk, path, false, path.position);
  }
  return false;
}

// interpret_code from the path's position; each way that forks off goes on its own.
void certain_go(certain_walk& walk, certain_path& path) {
  do {
    if (walk.mixed) return;
    const int32_t at = path.position;
    const certain_end e = certain_step(walk, path);
    if (e != certain_end::go) {
      certain_ended(walk, path, e == certain_end::fail, at);
      return;
    }
  } while (certain_next(walk, path));
}

}  // namespace

certain_failure sketch_certain(const interpret_context* context) {
  const uint8_t* code = context->code->data;
  certain_walk walk{context, code[0] | code[1] << 8, 1, false, {}};
  certain_path path{};
  path.position = 2;
  for (bool& known : path.known) known = true;
  for (const uint8_t loaded : {SKETCH_FACING, SKETCH_SPEED, SKETCH_ENERGY, SKETCH_SPEAK, SKETCH_SELECT_BEING}) {
    path.known[loaded - SKETCH_STORED_FIRST] = false;
  }
  path.chosen_valid = true;
  certain_go(walk, path);
  if (walk.mixed) walk.found = certain_failure{};
  return walk.found;
}
