// Script diagnostics: loading a script exactly as sim_interpret does while mapping
// what the compiler saw back to lines and columns of the text, where compiling
// stopped, and the warnings a person wants before a run. The byte code and the error
// list are never changed by them; printing the notes is the front ends' part.
#pragma once
#include <cstdint>

#include "record/world.h"

constexpr int32_t NOTES_MAXIMUM = 32;  // warnings kept; the count goes on past them
constexpr int32_t NOTES_TOKEN = 40;    // a token as shown, with its terminator

// The warnings: an own name that is assigned but never read (the usual sign of a
// typo), a block still open when the script ends (the run then goes past the end of
// the script instead of failing), a '}' that closes nothing, and an own name that is
// read but never set (by an assignment or as a function's name), so always 0.
enum class note_kind : uint8_t { unread = 0, open_block = 1, stray_close = 2, unset = 3 };

// A place in the text before stripping: line and column (in bytes) from 1.
struct note_place {
  uint32_t line;
  uint32_t column;
};

struct script_note {
  note_kind kind;
  note_place at;                    // the first assignment or read, the '{' or the '}'
  char name[INTERPRET_NAME_BYTES];  // unread, unset: the name
  char hint[INTERPRET_NAME_BYTES];  // unread, unset: a predefined name at most two edits away, or ""
};

struct script_notes {
  uint8_t stopped;          // 1 when compiling stopped at a known token
  note_place stop;          // where: the token's first character
  char token[NOTES_TOKEN];  // the token (a byte that is no character as \xNN)
  uint32_t count;           // warnings found, in text order; notes holds the first ones
  script_note notes[NOTES_MAXIMUM];
  uint8_t fails;                            // 1 when every run of the script fails (certain.h)
  note_place fails_at;                      // at this statement
  char fails_message[SCRIPT_FAILURE_TEXT];  // with these messages, joined by ", "
};

// The line and column of the statement at code `position` of a script loaded here
// (one past the last token takes the last token's); {0, 0} without the line map.
note_place notes_code_place(const interpret_context* context, int32_t position);

// Loads a script into w as sim_interpret does (same byte code, same messages, the
// contents stripped in place) and fills *notes. A loaded script keeps a line for
// each byte of its code, so a failing run can tell its line (w->script_failed). A
// script that compiles is walked for the failure every run meets (notes->fails).
// When the notes cannot have their memory the script is loaded without them.
// 0 when loaded, -1 when not.
int32_t sketch_interpret_noted(world* w, uint8_t* contents, int32_t length, script_notes* notes);
