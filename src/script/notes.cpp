// Script diagnostics: the map from stripped text back to lines and columns, the place
// and token where compiling stopped, the line of every code byte for run-time
// failures, and the warnings found by one walk over the compiled tokens. Compiling
// itself is parse.cpp's; these only read what it traced.
#include "script/notes.h"

#include <cstring>

#include "script/certain.h"
#include "script/parse.h"
#include "script/sketch.h"
#include "util/io.h"

namespace {

// The text's line starts, made before stripping, and the stripped bytes' origins.
struct notes_map {
  const int32_t* origin;   // stripped offset -> offset in the text
  const uint32_t* starts;  // offset of each line's first byte, ascending
  uint32_t lines;
};

note_place notes_place(const notes_map& map, int32_t stripped) {
  const uint32_t offset = static_cast<uint32_t>(map.origin[stripped]);
  uint32_t low = 0;
  uint32_t high = map.lines;  // the line is the last start at or before the offset
  while (high - low > 1) {
    const uint32_t middle = low + (high - low) / 2;
    if (map.starts[middle] <= offset) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return note_place{low + 1, offset - map.starts[low] + 1};
}

// The token as shown: printable bytes as they are, others as \xNN, cut with "..."
// when it does not fit.
void notes_token(char* out, const uint8_t* token, int32_t length) {
  static constexpr char hex[] = "0123456789abcdef";
  int32_t n = 0;
  for (int32_t k = 0; k < length; k++) {
    const uint8_t c = token[k];
    const int32_t width = (c >= 32 && c < 127) ? 1 : 4;
    if (n + width > NOTES_TOKEN - 4) {
      out[n++] = '.';
      out[n++] = '.';
      out[n++] = '.';
      break;
    }
    if (width == 1) {
      out[n++] = static_cast<char>(c);
    } else {
      out[n++] = '\\';
      out[n++] = 'x';
      out[n++] = hex[c >> 4];
      out[n++] = hex[c & 15];
    }
  }
  out[n] = 0;
}

int32_t notes_length(const uint8_t* name) {
  int32_t n = 0;
  while (n < INTERPRET_NAME_BYTES && name[n] != 0) n++;
  return n;
}

// The edit distance of two names (insertions, deletions, replacements), or 3 when it
// is at least 3: only near misses matter.
int32_t notes_distance(const uint8_t* a, const uint8_t* b) {
  const int32_t m = notes_length(a);
  const int32_t n = notes_length(b);
  if (m - n > 2 || n - m > 2) return 3;
  int32_t row[INTERPRET_NAME_BYTES + 1];
  for (int32_t j = 0; j <= n; j++) row[j] = j;
  for (int32_t i = 1; i <= m; i++) {
    int32_t diagonal = row[0];
    row[0] = i;
    for (int32_t j = 1; j <= n; j++) {
      const int32_t above = row[j];
      const int32_t replace = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
      const int32_t shorter = (above < row[j - 1] ? above : row[j - 1]) + 1;
      row[j] = replace < shorter ? replace : shorter;
      diagonal = above;
    }
  }
  return row[n] < 3 ? row[n] : 3;
}

// The predefined name (past the keywords) nearest to `name`, if two edits or fewer
// away and the name has three characters or more; "" otherwise.
void notes_hint(char* out, const uint8_t* name) {
  out[0] = 0;
  if (notes_length(name) < 3) return;
  int32_t best = 3;
  for (int32_t k = SKETCH_KEYWORD_COUNT; k < SKETCH_PREDEFINED; k++) {
    const int32_t d = notes_distance(name, sketch_predefined[k]);
    if (d < best) {
      best = d;
      for (int32_t c = 0; c < INTERPRET_NAME_BYTES; c++) out[c] = static_cast<char>(sketch_predefined[k][c]);
    }
  }
}

// One warning before it is placed: its kind, the code position and the name slot.
struct notes_found {
  note_kind kind;
  int32_t position;
  uint8_t slot;
};

constexpr int32_t NOTES_FOUND = 512;      // candidates sorted before the first are kept
constexpr int32_t NOTES_OPEN_KEPT = 256;  // depths whose '{' position is remembered

void notes_add(notes_found* found, int32_t* count, note_kind kind, int32_t position, uint8_t slot) {
  if (*count < NOTES_FOUND) found[*count] = notes_found{kind, position, slot};
  (*count)++;
}

// Walks the code tokens once. A name at the start of a statement followed by '=' is
// assigned, one inside function( ) is set; every other use of a name reads it.
void notes_scan(const interpret_context* context, const uint32_t* code_text, const notes_map& map,
                script_notes* notes) {
  const uint8_t* code = context->code->data;
  const int32_t length = code[0] | code[1] << 8;
  int32_t assigned[INTERPRET_NAMES];
  int32_t read_at[INTERPRET_NAMES];
  bool read[INTERPRET_NAMES] = {};
  bool set[INTERPRET_NAMES] = {};
  for (int32_t& at : assigned) at = -1;
  for (int32_t& at : read_at) at = -1;
  int32_t open[NOTES_OPEN_KEPT];
  int32_t depth = 0;
  notes_found found[NOTES_FOUND];
  int32_t count = 0;
  bool start = true;
  int32_t header = 0;  // 1 after the keyword function, 2 after its '(': the next name is set
  for (int32_t q = 2; q < length;) {
    const uint8_t byte = code[q];
    if (byte == INTERPRET_KIND_OPERATOR || byte == INTERPRET_KIND_NUMBER || byte == INTERPRET_KIND_NAME) {
      if (byte == INTERPRET_KIND_NAME && q + 1 < length) {
        const uint8_t slot = code[q + 1];
        const bool assigns =
            start && q + 3 < length && code[q + 2] == INTERPRET_KIND_OPERATOR && code[q + 3] == INTERPRET_ASSIGN;
        const bool defines = header == 2;
        set[slot] = set[slot] || assigns || defines;
        if (!assigns) {
          read[slot] = true;
          if (read_at[slot] < 0 && !defines) read_at[slot] = q;
        } else if (assigned[slot] < 0) {
          assigned[slot] = q;
        }
      }
      header = byte == INTERPRET_KIND_NAME && q + 1 < length && code[q + 1] == INTERPRET_FUNCTION ? 1 : 0;
      start = false;
      q += 2;
      continue;
    }
    header = header == 1 && byte == '(' ? 2 : 0;
    start = byte == ';' || byte == '{' || byte == '}';
    if (byte == '{') {
      if (depth < NOTES_OPEN_KEPT) open[depth] = q;
      depth++;
    } else if (byte == '}') {
      if (depth == 0) {
        notes_add(found, &count, note_kind::stray_close, q, 0);
      } else {
        depth--;
      }
    }
    q++;
  }
  for (int32_t slot = SKETCH_PREDEFINED; slot < context->variable_num; slot++) {
    if (assigned[slot] >= 0 && !read[slot]) {
      notes_add(found, &count, note_kind::unread, assigned[slot], static_cast<uint8_t>(slot));
    }
    if (!set[slot] && read_at[slot] >= 0) {
      notes_add(found, &count, note_kind::unset, read_at[slot], static_cast<uint8_t>(slot));
    }
  }
  for (int32_t d = 0; d < depth && d < NOTES_OPEN_KEPT; d++)
    notes_add(found, &count, note_kind::open_block, open[d], 0);
  const int32_t kept = count < NOTES_FOUND ? count : NOTES_FOUND;
  for (int32_t i = 1; i < kept; i++) {  // into text order; few candidates, so insertion
    const notes_found item = found[i];
    int32_t j = i;
    for (; j > 0 && found[j - 1].position > item.position; j--) found[j] = found[j - 1];
    found[j] = item;
  }
  notes->count = static_cast<uint32_t>(count);
  for (int32_t i = 0; i < kept && i < NOTES_MAXIMUM; i++) {
    script_note& note = notes->notes[i];
    note.kind = found[i].kind;
    note.at = notes_place(map, static_cast<int32_t>(code_text[found[i].position]));
    if (note.kind == note_kind::unread || note.kind == note_kind::unset) {
      const uint8_t* name = context->names[found[i].slot];
      for (int32_t c = 0; c < INTERPRET_NAME_BYTES; c++) note.name[c] = static_cast<char>(name[c]);
      note.name[INTERPRET_NAME_BYTES - 1] = 0;
      notes_hint(note.hint, name);
    }
  }
}

}  // namespace

note_place notes_code_place(const interpret_context* context, int32_t position) {
  int32_t at = position;
  const bool mapped = context->lines != nullptr && at >= 0 && at <= PARSE_CODE_MAXIMUM;
  if (!mapped) return note_place{};
  while (at > 2 && context->lines[at] == 0) at--;
  return note_place{context->lines[at], context->columns[at]};
}

int32_t sketch_interpret_noted(world* w, uint8_t* contents, int32_t length, script_notes* notes) {
  *notes = script_notes{};
  if (contents == nullptr || length <= 0) return sim_interpret(w, contents, length);
  uint32_t lines = 1;
  for (int32_t k = 0; k < length; k++) lines += contents[k] == '\n';
  const size_t code_entries = static_cast<size_t>(PARSE_CODE_MAXIMUM) + 1;
  auto* origin = static_cast<int32_t*>(io_new(w, sizeof(int32_t) * static_cast<size_t>(length)));
  auto* starts = static_cast<uint32_t*>(io_new(w, sizeof(uint32_t) * lines));
  auto* code_text = static_cast<uint32_t*>(io_new(w, sizeof(uint32_t) * code_entries));
  auto* code_columns = static_cast<uint32_t*>(io_new(w, sizeof(uint32_t) * code_entries));
  if (origin == nullptr || starts == nullptr || code_text == nullptr || code_columns == nullptr) {
    io_free(origin);
    io_free(starts);
    io_free(code_text);
    io_free(code_columns);
    return sim_interpret(w, contents, length);
  }
  uint32_t line = 1;
  for (int32_t k = 0; k < length; k++) {
    if (contents[k] == '\n') starts[line++] = static_cast<uint32_t>(k) + 1;
  }
  const notes_map map{origin, starts, lines};
  io_buffer text = {length, 0, contents, w};
  io_whitespace_map(&text, origin);
  parse_trace trace;
  trace.code_text = code_text;
  const int32_t result = sketch_compile(w, &text, &trace);
  if (result != 0) {
    if (trace.stop >= 0 && trace.stop < text.size) {
      notes->stopped = 1;
      notes->stop = notes_place(map, trace.stop);
      const int32_t left = text.size - trace.stop;
      notes_token(notes->token, text.data + trace.stop, trace.stop_length < left ? trace.stop_length : left);
    }
    io_free(code_text);
    io_free(code_columns);
  } else {
    const interpret_context* context = w->interpret;
    notes_scan(context, code_text, map, notes);
    const int32_t code_length = context->code->data[0] | context->code->data[1] << 8;
    for (int32_t q = 0; q < static_cast<int32_t>(code_entries); q++) {
      const bool coded = q >= 2 && q < code_length;
      const note_place place = coded ? notes_place(map, static_cast<int32_t>(code_text[q])) : note_place{};
      code_text[q] = coded ? place.line : 0;
      code_columns[q] = coded ? place.column : 0;
    }
    w->interpret->lines = code_text;
    w->interpret->columns = code_columns;
    const certain_failure certain = sketch_certain(context);
    if (certain.found) {
      notes->fails = 1;
      notes->fails_at = notes_code_place(context, certain.position);
      std::memcpy(notes->fails_message, certain.message, sizeof notes->fails_message);
    }
  }
  io_free(origin);
  io_free(starts);
  return result;
}
