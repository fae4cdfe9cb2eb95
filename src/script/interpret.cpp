// The script interpreter: one run of a compiled context, statement by statement, with
// the brace stack for blocks, calls and loops, and the 18 expression operators. It
// knows nothing of beings: values come through `output` and go through `input`.
#include "script/interpret.h"

#include "util/error.h"

// Byte `position` of the code buffer. Every read of the run goes through here, so a
// statement that runs past the written bytes (or a jump anywhere) reads 0, which is
// no token kind and no bracket, and fails like any other malformed statement.
static uint8_t interpret_byte(const interpret_context* context, int32_t position) {
  const io_buffer* code = context->code;
  if (position < 0 || position >= code->location) return 0;
  return code->data[position];
}

static int32_t interpret_word(const interpret_context* context, int32_t position) {
  return interpret_byte(context, position) | interpret_byte(context, position + 1) << 8;
}

void interpret_start(interpret_context* context) {
  context->main_started = 0;
  for (interpret_brace& brace : context->braces) {
    for (uint8_t& byte : brace.saved) byte = 0;
    brace.position = 0;
  }
  context->brace_count = 0;
  context->failed_at = -1;
  const int32_t length = interpret_word(context, 0);
  int32_t count = interpret_word(context, length);
  if (count > INTERPRET_NUMBERS) count = INTERPRET_NUMBERS;
  context->numbers[0] = 0;
  for (int32_t k = 1; k < count; k++) context->numbers[k] = interpret_word(context, length + 2 * k);
  for (int32_t k = 0; k < context->value_count; k++) context->values[k] = 0;
}

// Shifts by the low five bits of the count: left for a count above 0, right (copying
// the sign) for one below 0. The count's magnitude is taken in unsigned arithmetic.
static int32_t interpret_shift_left(int32_t a, int32_t b) {
  if (b > 0) return static_cast<int32_t>(static_cast<uint32_t>(a) << (b & 31));
  if (b < 0) return a >> ((0u - static_cast<uint32_t>(b)) & 31);
  return a;
}

static int32_t interpret_shift_right(int32_t a, int32_t b) {
  if (b > 0) return a >> (b & 31);
  if (b < 0) return static_cast<int32_t>(static_cast<uint32_t>(a) << ((0u - static_cast<uint32_t>(b)) & 31));
  return a;
}

// In step with syntax_codes in parse.cpp. The ordering comparisons test the sign of
// the wrapped difference, so they are exact for values less than 2^31 apart.
int32_t interpret_operator(uint8_t op, int32_t a, int32_t b) {
  const uint32_t ua = static_cast<uint32_t>(a);
  const uint32_t ub = static_cast<uint32_t>(b);
  switch (op) {
    case 0: return static_cast<int32_t>(ua - ub);  // a - b
    case 1: return static_cast<int32_t>(ua + ub);  // a + b
    case 2: return static_cast<int32_t>(ua * ub);  // low 32 bits of a * b
    case 3: return a & b;
    case 4: return a ^ b;
    case 5: return a | b;
    case 6: return static_cast<int32_t>(ub - ua) < 0;  // a > b
    case 7: return static_cast<int32_t>(ua - ub) < 0;  // a < b
    case 8: return a == b;
    case 9: return a != b;
    case 10: return a != 0 && b != 0;
    case 11: return a != 0 || b != 0;
    case 12: return b == 0 ? 0 : (b == -1 ? static_cast<int32_t>(0u - ua) : a / b);  // toward 0
    case 13: return (b == 0 || b == -1) ? 0 : a % b;                                 // sign of a
    case 14: return interpret_shift_right(a, b);
    case 15: return interpret_shift_left(a, b);
    case 16: return static_cast<int32_t>(ua - ub) <= 0;  // a <= b
    case 17: return static_cast<int32_t>(ub - ua) <= 0;  // a >= b
    default: return 0;
  }
}

// Evaluates the expression in the first seven bytes of `bytes`: value, then either
// `end` (3 consumed) or an operator token, a second value and `end` (7 consumed).
static int32_t interpret_expression(interpret_context* context, const uint8_t* bytes, int32_t* result, uint8_t end) {
  int32_t a = 0;
  if (context->output(context, bytes, &a) != 0) return draw_error(context->w, "First value failed");
  if (bytes[2] == end) {
    *result = a;
    return 3;
  }
  if (bytes[2] != INTERPRET_KIND_OPERATOR) return draw_error(context->w, "Unknown syntax");
  int32_t b = 0;
  if (context->output(context, bytes + 4, &b) != 0) return draw_error(context->w, "Second value failed");
  if (bytes[3] >= INTERPRET_ASSIGN) return draw_error(context->w, "Unknown syntax");
  *result = interpret_operator(bytes[3], a, b);
  if (bytes[6] != end) return draw_error(context->w, "Wrong end");
  return 7;
}

int32_t interpret_apply(interpret_context* context, int32_t place, int32_t* result, uint8_t end) {
  uint8_t bytes[7];
  for (int32_t k = 0; k < 7; k++) bytes[k] = interpret_byte(context, place + k);
  return interpret_expression(context, bytes, result, end);
}

int32_t interpret_braces(interpret_context* context, const uint8_t* saved, int32_t position) {
  if (position == -1) {
    if (context->brace_count == 0) return draw_error(context->w, "Too many }");
    context->brace_count--;
    return 0;
  }
  if (context->brace_count >= INTERPRET_BRACES) return draw_error(context->w, "Maximum braces reached");
  interpret_brace* brace = &context->braces[context->brace_count++];
  for (int32_t k = 0; k < 8; k++) brace->saved[k] = saved ? saved[k] : 0;
  brace->position = position;
  return 0;
}

int32_t interpret_body_end(const interpret_context* context, int32_t length, int32_t position) {
  int32_t depth = 1;
  for (int32_t q = position; q < length;) {
    const uint8_t byte = interpret_byte(context, q);
    if (byte == INTERPRET_KIND_OPERATOR || byte == INTERPRET_KIND_NUMBER || byte == INTERPRET_KIND_NAME) {
      q += 2;
      continue;
    }
    q++;
    if (byte == '{') depth++;
    if (byte == '}' && --depth == 0) return q;
  }
  return -1;
}

// Moves past a body that does not run.
static int32_t interpret_skip(const interpret_context* context, int32_t length, int32_t* position) {
  const int32_t end = interpret_body_end(context, length, *position);
  if (end < 0) return draw_error(context->w, "No } to end of file");
  *position = end;
  return 0;
}

// Control leaves the top entry that is not plain: a finished call returns, a call
// just made enters its body, a loop (whose '}' stands at *position) tests again.
static int32_t interpret_transfer(interpret_context* context, int32_t* position) {
  if (context->brace_count == 0) return draw_error(context->w, "Too many }");
  interpret_brace* top = &context->braces[context->brace_count - 1];
  switch (top->saved[0]) {
    case INTERPRET_BRACE_BODY:
      *position = top->saved[3] | top->saved[4] << 8;
      return interpret_braces(context, nullptr, -1);
    case INTERPRET_BRACE_CALL:
      top->saved[0] = INTERPRET_BRACE_BODY;
      *position = top->saved[1] | top->saved[2] << 8;
      return 0;
    default: break;
  }
  int32_t value = 0;
  if (interpret_expression(context, top->saved, &value, ')') == -1) return -1;
  if (value != 0) {
    *position = top->position;
    return 0;
  }
  *position += 1;
  return interpret_braces(context, nullptr, -1);
}

// A statement that starts with a keyword: function, run, while or if at p.
static int32_t interpret_keyword(interpret_context* context, uint8_t keyword, int32_t length, int32_t* position) {
  const int32_t p = *position;
  if (interpret_byte(context, p + 2) != '(') return draw_error(context->w, "if/while not followed by (");
  int32_t value = 0;
  const int32_t consumed = interpret_apply(context, p + 3, &value, ')');
  if (consumed == -1) return -1;
  const bool callable = keyword == INTERPRET_FUNCTION || keyword == INTERPRET_RUN;
  if (callable && interpret_byte(context, p + 3) != INTERPRET_KIND_NAME) {
    return draw_error(context->w, "Function isn't variable");
  }
  if (callable && consumed != 3) return draw_error(context->w, "Non-function applied");
  if (keyword == INTERPRET_FUNCTION && value != 0) return draw_error(context->w, "Function defined prior");
  if (keyword == INTERPRET_RUN) {
    if (value < 1 || value > 65535) return draw_error(context->w, "Function out of range");
    if (interpret_byte(context, p + 6) != ';') return draw_error(context->w, "Without ;");
    const int32_t back = p + 7;
    const uint8_t call[8] = {INTERPRET_BRACE_CALL,
                             static_cast<uint8_t>(value),
                             static_cast<uint8_t>(value >> 8),
                             static_cast<uint8_t>(back),
                             static_cast<uint8_t>(back >> 8),
                             0,
                             0,
                             0};
    if (interpret_braces(context, call, 0) != 0) return -1;
    return interpret_transfer(context, position);
  }
  if (interpret_byte(context, p + 3 + consumed) != '{') return draw_error(context->w, "Without {");
  const int32_t body = p + 4 + consumed;
  if (keyword == INTERPRET_FUNCTION) {
    const uint8_t name = interpret_byte(context, p + 4);
    if (context->input(context, name, body) != 0) return draw_error(context->w, "Function setting failed");
    if (name == context->main_entry) {
      if (interpret_braces(context, nullptr, 0) != 0) return draw_error(context->w, "Error starting being");
      context->main_started = 1;
      *position = body;
      return 0;
    }
    if (context->main_started) return draw_error(context->w, "Code after being");
    *position = body;
    return interpret_skip(context, length, position);
  }
  *position = body;
  if (value == 0) return interpret_skip(context, length, position);
  if (keyword == INTERPRET_WHILE) {
    uint8_t condition[8];
    for (int32_t k = 0; k < 8; k++) condition[k] = interpret_byte(context, p + 3 + k);
    return interpret_braces(context, condition, body);
  }
  return interpret_braces(context, nullptr, 0);
}

// An assignment at p: name, '=' 18, expression, ';'.
static int32_t interpret_assign(interpret_context* context, uint8_t name, int32_t* position) {
  const int32_t p = *position;
  if (!context->main_started) return draw_error(context->w, "Code outside function");
  if (name <= context->readonly_last) return draw_error(context->w, "Unknown syntax");
  if (interpret_byte(context, p + 2) != INTERPRET_KIND_OPERATOR || interpret_byte(context, p + 3) != INTERPRET_ASSIGN) {
    return draw_error(context->w, "Input variable without equals");
  }
  int32_t value = 0;
  const int32_t consumed = interpret_apply(context, p + 4, &value, ';');
  if (consumed == -1) return -1;
  if (context->input(context, name, value) != 0) return draw_error(context->w, "Assign value failed");
  *position = p + 4 + consumed;
  return 0;
}

// One step at *position: a closing brace, or a statement that starts with a name.
static int32_t interpret_step(interpret_context* context, int32_t length, int32_t* position) {
  const int32_t p = *position;
  const uint8_t first = interpret_byte(context, p);
  if (first == '}') {
    if (context->brace_count == 0) return draw_error(context->w, "Too many }");
    if (context->braces[context->brace_count - 1].saved[0] != INTERPRET_BRACE_PLAIN) {
      return interpret_transfer(context, position);
    }
    context->brace_count--;
    *position = p + 1;
    return 0;
  }
  if (first != INTERPRET_KIND_NAME) return draw_error(context->w, "Line start incorrect");
  const uint8_t name = interpret_byte(context, p + 1);
  if (name >= INTERPRET_OUTPUT_FIRST && name <= INTERPRET_OUTPUT_LAST) {
    return draw_error(context->w, "Output set as input variable");
  }
  if (name < context->keyword_count) {  // a keyword past "if" (never in the system) acts as if
    return interpret_keyword(context, name > INTERPRET_IF ? uint8_t{INTERPRET_IF} : name, length, position);
  }
  return interpret_assign(context, name, position);
}

int32_t interpret_code(interpret_context* context) {
  const int32_t length = interpret_word(context, 0);
  int32_t position = 2;
  int32_t steps = 0;
  do {  // the first step is taken before the position is compared with the length
    const int32_t at = position;
    if (interpret_step(context, length, &position) != 0) {
      context->failed_at = at;
      return -1;
    }
    steps++;
  } while (position < length && steps < INTERPRET_STEPS);
  context->failed_at = position;  // kept only when one of the two checks below fails
  if (steps == INTERPRET_STEPS) return draw_error(context->w, "Code execution too long");
  if (!context->main_started) return draw_error(context->w, "No being code");
  context->failed_at = -1;
  return 0;
}

void interpret_cleanup(interpret_context* context) {
  if (context == nullptr) return;
  if (context->code != nullptr) io_free(context->code->data);
  io_free(context->code);
  io_free(context->values);
  io_free(context->lines);
  io_free(context->columns);
  context->code = nullptr;
  context->values = nullptr;
  context->lines = nullptr;
  context->columns = nullptr;
}
