// The script interpreter: the interpreter context that the compiler builds and the
// interpreter runs, the brace stack, and one run of the byte code. The compiler is in
// parse.h; the names that tie a script to the beings are in sketch.h.
#pragma once
#include <cstdint>

#include "util/io.h"

constexpr int32_t INTERPRET_NUMBERS = 256;  // entries of the number table, entry 0 is 0
constexpr int32_t INTERPRET_BRACES = 16;    // depth of the brace stack
constexpr int32_t INTERPRET_STEPS = 2048;   // the step that fails a run as too long

// Indices fixed by the interpreter: the four keywords, and the names 4 .. 17 that
// may be read but never start a statement.
enum : uint8_t {
  INTERPRET_FUNCTION = 0,
  INTERPRET_RUN = 1,
  INTERPRET_WHILE = 2,
  INTERPRET_IF = 3,
  INTERPRET_OUTPUT_FIRST = 4,
  INTERPRET_OUTPUT_LAST = 17,
  INTERPRET_ASSIGN = 18,  // operator index of "=", never an expression operator
};

// Kinds of token in the byte code, and the first byte of a brace entry's `saved`.
enum : uint8_t {
  INTERPRET_KIND_OPERATOR = '=',
  INTERPRET_KIND_NUMBER = 'n',
  INTERPRET_KIND_NAME = 't',
  INTERPRET_BRACE_PLAIN = 0,   // body of an if or of the entry function
  INTERPRET_BRACE_CALL = 'f',  // a run that has just been made
  INTERPRET_BRACE_BODY = 'r',  // the same run while the called body executes
};

struct interpret_context;

// Stores `value` into the name of index `name`; 0, or -1 to refuse.
using interpret_input = int32_t (*)(interpret_context* context, uint8_t name, int32_t value);
// Gives the value of the two-byte token (kind, index); 0 with *result set, or -1.
using interpret_output = int32_t (*)(interpret_context* context, const uint8_t* token, int32_t* result);

// One entry of the brace stack. `saved` starts with the kind byte: plain, call, body,
// or otherwise the first byte of a while loop's condition, whose 8 bytes it holds.
struct interpret_brace {
  uint8_t saved[8];
  int32_t position;  // a loop's body; unused by the other kinds
};

// The compiled script and everything one run of it needs. The context owns `code`
// (record and block) and `values`; the name table and the world stay its caller's.
// The world `w` hears of failures (its error list) and is the one the callbacks read.
struct interpret_context {
  io_buffer* code;                         // the byte code: length, tokens, number section
  int32_t numbers[INTERPRET_NUMBERS];      // the number table
  uint8_t (*names)[INTERPRET_NAME_BYTES];  // the caller's 256-slot name table
  int32_t* values;                         // the variables, value_count entries
  uint8_t value_count;
  int32_t brace_count;  // 0 .. 16 entries in use
  interpret_brace braces[INTERPRET_BRACES];
  uint8_t main_started;   // the entry function has begun
  int32_t main_entry;     // name index of the entry function
  int32_t readonly_last;  // names keyword_count .. readonly_last are read only
  int32_t keyword_count;  // names below this are keywords
  interpret_input input;
  interpret_output output;
  int32_t current_being;  // read only by the callbacks
  world* w;
  int32_t variable_num;  // while compiling: name slots in use
  int32_t number_num;    // and number entries in use
  // Diagnostics only; nothing here changes what is compiled or how a run goes.
  int32_t run_start;    // while compiling: where the current run starts in the text
  uint32_t* code_text;  // while compiling, when set: each code byte's run_start (the caller's)
  uint32_t* lines;      // when set: each code byte's source line, 65536 entries (owned)
  uint32_t* columns;    // and its column, set and owned with `lines`
  int32_t failed_at;    // the position of the step a failed run stopped at, else -1
};

// Prepares a context for a run: no braces, entry not started, the number table
// reloaded from the byte code and every variable 0.
void interpret_start(interpret_context* context);

// Runs the byte code once from position 2. 0 on success; -1 with the reason in the
// error list and the failing step's position in failed_at. A run never reads outside the code buffer's written bytes: a byte past
// them reads as 0, which no statement accepts.
int32_t interpret_code(interpret_context* context);

// Evaluates the expression at `place` (one value, or value operator value) that must
// be followed by `end`. Returns the bytes consumed with the end byte (3 or 7) and
// stores the value, or returns -1.
int32_t interpret_apply(interpret_context* context, int32_t place, int32_t* result, uint8_t end);

// The result of expression operator `op` (0 .. 17, the order of syntax_codes in
// parse.cpp) on a and b, with 32-bit wrap-around; 0 for any other index.
int32_t interpret_operator(uint8_t op, int32_t a, int32_t b);

// Where a body that does not run ends: from its first byte at `position` (depth 1)
// to just after the '}' that closes it, two-byte tokens stepped over whole; -1 when
// the code part (`length` bytes) ends first.
int32_t interpret_body_end(const interpret_context* context, int32_t length, int32_t position);

// Pushes an entry (the 8 bytes of `saved`, or zeros for null) with `position`, or pops
// the top entry when position is -1. 0, or -1 when the stack is full or empty.
int32_t interpret_braces(interpret_context* context, const uint8_t* saved, int32_t position);

// Releases the code buffer, the variables and the line map of a context; null is accepted. The
// context record itself is released by its owner afterwards.
void interpret_cleanup(interpret_context* context);
