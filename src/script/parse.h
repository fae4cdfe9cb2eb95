// The script compiler: turns script text (comments and white space already removed)
// into the byte code of an interpreter context. Running it is interpret.h's part.
#pragma once
#include <cstdint>

#include "script/interpret.h"

constexpr int32_t PARSE_RUN = 30;              // characters of one token run at most
constexpr int32_t PARSE_CODE_START = 4096;     // first size of the code buffer
constexpr int32_t PARSE_CODE_MAXIMUM = 65535;  // the code part's length is 16 bits
constexpr int32_t PARSE_OPERATORS = 19;

// The written forms of the operators, indexed as the byte code stores them; each is
// its characters in the low bytes of the word. Indices 0 .. 17 are the expression
// operators of interpret_operator, 18 is the assignment.
extern const uint32_t syntax_codes[PARSE_OPERATORS];

// What a compilation tells its diagnostics, beside the context it gives: where in the
// text it stopped and, when `code_text` is set (room for PARSE_CODE_MAXIMUM + 1
// entries, the caller's), the text offset of the token each code byte came from.
struct parse_trace {
  int32_t stop = -1;        // text offset of the token or character it stopped at; -1 none
  int32_t stop_length = 0;  // that token's characters (PARSE_RUN + 1 for one too long)
  uint32_t* code_text = nullptr;
};

// Compiles the `size` bytes at text->data (location is ignored) for world w, whose
// hook sees the requests and whose error list hears the reasons. New names are
// appended to `names` after slot main_entry. Returns the new context, owned by the
// caller, or null with the reason in the error list (none when memory ran out). A
// trace, when given, is filled as above; it never changes what is compiled.
interpret_context* parse_convert(world* w, const io_buffer* text, uint8_t value_count, uint8_t main_entry,
                                 uint8_t (*names)[INTERPRET_NAME_BYTES], parse_trace* trace = nullptr);

// Converts one completed run of `kind` ('=', 'n', 't' or a bracket or ';') and appends
// its tokens. 0, or -1 with the reason recorded.
int32_t parse_buffer(interpret_context* context, uint8_t kind, const uint8_t* run);

// Appends the kind byte and, for '=', 'n' and 't', the value byte. 0, or -1 after
// "Maximum script size reached" when the code part would pass 65535 bytes or the
// buffer cannot grow.
int32_t parse_write_code(interpret_context* context, uint8_t kind, uint8_t value);
