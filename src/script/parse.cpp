// The script compiler: character classes, token runs, the operator, name and number
// tables, and the byte code writer. The text arrives with comments and white space
// already stripped; running the byte code is interpret.cpp's part.
#include "script/parse.h"

#include "util/error.h"

// In step with interpret_operator: index k here is operator k there.
const uint32_t syntax_codes[PARSE_OPERATORS] = {
    '-',             // 0  difference
    '+',             // 1  sum
    '*',             // 2  product
    '&',             // 3  bitwise and
    '^',             // 4  bitwise exclusive or
    '|',             // 5  bitwise or
    '>',             // 6  greater
    '<',             // 7  less
    '=' | '=' << 8,  // 8  equal
    '!' | '=' << 8,  // 9  not equal
    '&' | '&' << 8,  // 10 both non-zero
    '|' | '|' << 8,  // 11 either non-zero
    '/',             // 12 quotient
    '%',             // 13 remainder
    '>' | '>' << 8,  // 14 shift right
    '<' | '<' << 8,  // 15 shift left
    '<' | '=' << 8,  // 16 less or equal
    '>' | '=' << 8,  // 17 greater or equal
    '=',             // 18 assignment
};

// The kind of token a character makes, or 0 for a character outside every class.
static uint8_t parse_class(uint8_t c) {
  switch (c) {
    case '=':
    case '&':
    case '|':
    case '^':
    case '!':
    case '+':
    case '-':
    case '*':
    case '/':
    case '%':
    case '<':
    case '>': return INTERPRET_KIND_OPERATOR;
    case '(':
    case ')':
    case '{':
    case '}':
    case ';': return c;
    default: break;
  }
  if (c >= '0' && c <= '9') return INTERPRET_KIND_NUMBER;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') return INTERPRET_KIND_NAME;
  return 0;
}

// Releases everything a compilation allocated, in the order interpret_cleanup uses.
static void parse_release(interpret_context* context) {
  interpret_cleanup(context);
  io_free(context);
}

int32_t parse_write_code(interpret_context* context, uint8_t kind, uint8_t value) {
  const bool pair = kind == INTERPRET_KIND_OPERATOR || kind == INTERPRET_KIND_NUMBER || kind == INTERPRET_KIND_NAME;
  io_buffer* code = context->code;
  // The code part's length is stored in 16 bits: refuse the byte that would pass it.
  if (code->location + (pair ? 2 : 1) > PARSE_CODE_MAXIMUM || io_file_write(code, kind) != 0 ||
      (pair && io_file_write(code, value) != 0)) {
    return draw_error(context->w, "Maximum script size reached");
  }
  if (context->code_text != nullptr) {
    const uint32_t from = static_cast<uint32_t>(context->run_start);
    context->code_text[code->location - 1] = from;
    if (pair) context->code_text[code->location - 2] = from;
  }
  return 0;
}

// A number run: its decimal value, an entry of the number table, then 'n' and the entry.
static int32_t parse_number(interpret_context* context, const uint8_t* run) {
  int32_t value = 0;
  for (int32_t k = 0; run[k] != 0; k++) {
    value = value * 10 + (run[k] - '0');
    if (value > 65535) return draw_error(context->w, "Number out of range");  // stops before overflow
  }
  int32_t entry = 0;
  while (entry < context->number_num && context->numbers[entry] != value) entry++;
  if (entry == context->number_num) {
    if (context->number_num == INTERPRET_NUMBERS) return draw_error(context->w, "Maximum numbers reached");
    context->numbers[context->number_num++] = value;
  }
  return parse_write_code(context, INTERPRET_KIND_NUMBER, static_cast<uint8_t>(entry));
}

// A name run: the first slot equal in all 32 bytes, or a new slot; then 't' and the slot.
static int32_t parse_name(interpret_context* context, const uint8_t* run) {
  int32_t slot = 0;
  while (slot < context->variable_num) {
    int32_t k = 0;
    while (k < INTERPRET_NAME_BYTES && context->names[slot][k] == run[k]) k++;
    if (k == INTERPRET_NAME_BYTES) break;
    slot++;
  }
  if (slot == context->variable_num) {
    if (context->variable_num == INTERPRET_NAMES) return draw_error(context->w, "Maximum variables reached");
    io_copy(run, context->names[context->variable_num++], INTERPRET_NAME_BYTES);
  }
  return parse_write_code(context, INTERPRET_KIND_NAME, static_cast<uint8_t>(slot));
}

// An operator run: its first four bytes against each written form in turn. A run of
// three or more characters has a non-zero third byte and so matches no form.
static int32_t parse_operator(interpret_context* context, const uint8_t* run) {
  const uint32_t word = run[0] | run[1] << 8 | run[2] << 16 | static_cast<uint32_t>(run[3]) << 24;
  for (int32_t k = 0; k < PARSE_OPERATORS; k++) {
    if (syntax_codes[k] == word) {
      return parse_write_code(context, INTERPRET_KIND_OPERATOR, static_cast<uint8_t>(k));
    }
  }
  return draw_error(context->w, "Unknown syntax");
}

int32_t parse_buffer(interpret_context* context, uint8_t kind, const uint8_t* run) {
  switch (kind) {
    case INTERPRET_KIND_NUMBER: return parse_number(context, run);
    case INTERPRET_KIND_NAME: return parse_name(context, run);
    case INTERPRET_KIND_OPERATOR: return parse_operator(context, run);
    default: break;
  }
  for (int32_t k = 0; run[k] != 0; k++) {  // brackets and ';': one byte per character
    if (parse_write_code(context, kind, 0) != 0) return -1;
    context->run_start++;  // so that each byte's origin is its own character
  }
  return 0;
}

// Step 1 of a compilation: the context, the code buffer's record, the variables and
// the code buffer's block, in this order. Null, with no message, when one fails.
static interpret_context* parse_allocate(world* w, uint8_t value_count) {
  interpret_context* context = static_cast<interpret_context*>(io_new(w, sizeof(interpret_context)));
  if (context == nullptr) return nullptr;
  context->w = w;
  context->code = static_cast<io_buffer*>(io_new(w, sizeof(io_buffer)));
  if (context->code != nullptr) {
    context->code->owner = w;
    context->values = static_cast<int32_t*>(io_new(w, sizeof(int32_t) * value_count));
    if (context->values != nullptr) {
      context->code->data = static_cast<uint8_t*>(io_new(w, PARSE_CODE_START));
      if (context->code->data != nullptr) return context;
    }
  }
  parse_release(context);
  return nullptr;
}

// The number section after the code part: the count of entries in use, then the
// values of entries 1 onward, each 16 bits with the low byte first.
static int32_t parse_numbers(interpret_context* context) {
  io_buffer* code = context->code;
  if (io_file_write(code, static_cast<uint8_t>(context->number_num)) != 0 ||
      io_file_write(code, static_cast<uint8_t>(context->number_num >> 8)) != 0) {
    return -1;
  }
  for (int32_t k = 1; k < context->number_num; k++) {
    const int32_t value = context->numbers[k];
    if (io_file_write(code, static_cast<uint8_t>(value)) != 0 ||
        io_file_write(code, static_cast<uint8_t>(value >> 8)) != 0) {
      return -1;
    }
  }
  return 0;
}

// Notes where compiling stopped, for a trace that asked.
static void parse_stopped(parse_trace* trace, int32_t at, int32_t length) {
  if (trace == nullptr) return;
  trace->stop = at;
  trace->stop_length = length;
}

interpret_context* parse_convert(world* w, const io_buffer* text, uint8_t value_count, uint8_t main_entry,
                                 uint8_t (*names)[INTERPRET_NAME_BYTES], parse_trace* trace) {
  interpret_context* context = parse_allocate(w, value_count);
  if (context == nullptr) return nullptr;
  context->code->size = PARSE_CODE_START;
  context->code->location = 2;
  context->names = names;
  context->value_count = value_count;
  context->main_entry = main_entry;
  context->variable_num = main_entry + 1;
  context->number_num = 1;
  for (int32_t k = 0; k < INTERPRET_NUMBERS; k++) context->numbers[k] = 0;
  context->code_text = trace != nullptr ? trace->code_text : nullptr;

  uint8_t run[INTERPRET_NAME_BYTES] = {};
  int32_t length = 0;
  uint8_t kind = 0;
  for (int32_t r = 0; r < text->size; r++) {
    const uint8_t c = text->data[r];
    const uint8_t next = parse_class(c);
    if (next == 0) {
      parse_stopped(trace, r, 1);
      parse_release(context);
      draw_error(w, "Unknown syntax");
      return nullptr;
    }
    if (length != 0 && next != kind) {
      context->run_start = r - length;
      if (parse_buffer(context, kind, run) != 0) {
        parse_stopped(trace, r - length, length);
        parse_release(context);
        return nullptr;
      }
      for (uint8_t& byte : run) byte = 0;
      length = 0;
    }
    kind = next;
    run[length++] = c;
    if (length > PARSE_RUN) {
      parse_stopped(trace, r + 1 - length, length);
      parse_release(context);
      draw_error(w, "Maximum script size reached");
      return nullptr;
    }
  }
  context->run_start = text->size - length;
  if (length != 0 && parse_buffer(context, kind, run) != 0) {  // the last run; none for an empty text
    parse_stopped(trace, text->size - length, length);
    parse_release(context);
    return nullptr;
  }
  context->code_text = nullptr;
  io_buffer* code = context->code;
  code->data[0] = static_cast<uint8_t>(code->location);
  code->data[1] = static_cast<uint8_t>(code->location >> 8);
  if (parse_numbers(context) != 0) {
    parse_release(context);
    return nullptr;
  }
  return context;
}
