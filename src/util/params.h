// The parameter table by name: finding a row, reading and setting a value within its
// range, the nearest names to a misspelt one, and the text forms the files, the runner
// and the front ends share. The rows themselves are record/params.h's list.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "record/params.h"

struct params_row {
  const char* name;
  int32_t fallback;  // the default
  int32_t minimum;
  int32_t maximum;
  const char* unit;
  const char* meaning;
  int32_t sim_params::*field;
};

// The rows in the list's order, SIM_PARAMS_COUNT of them.
extern const params_row params_rows[SIM_PARAMS_COUNT];

// The row of `name` (the whole name, case as written), or -1.
int32_t params_find(const char* name, size_t length);
int32_t params_find(const std::string& name);

inline int32_t params_get(const sim_params& p, uint32_t index) { return p.*(params_rows[index].field); }
// Sets row `index` to `value` when it lies in the row's range; false changes nothing.
bool params_set(sim_params* p, uint32_t index, int64_t value);
inline bool params_is_default(const sim_params& p, uint32_t index) {
  return params_get(p, index) == params_rows[index].fallback;
}
// True when every value is its default.
bool params_all_default(const sim_params& p);

// Up to three names nearest to `name` by edit distance (the closest first), joined by
// ", "; empty when none is near enough to be the one meant.
std::string params_nearest(const std::string& name);

// Reads a whole decimal integer (an optional sign, digits, nothing else); false for
// anything else or a value beyond 64 bits.
bool params_number(const std::string& text, int64_t* value);

// Sets the parameter of "NAME=VALUE" (or NAME and VALUE apart). On a fault gives false
// with a one-line reason in *error: an unknown name with the nearest ones, a value that
// is not a number, or one outside the range.
bool params_assign(sim_params* p, const std::string& name, const std::string& value, std::string* error);
bool params_assign(sim_params* p, const std::string& text, std::string* error);

// The non-default values as "name=value" joined by `separator`, in table order; empty
// at the defaults.
std::string params_changed(const sim_params& p, const char* separator);

// Merges `from` into `into`, leaving the rows whose bit is set in `pinned` alone.
void params_merge(sim_params* into, const sim_params& from, uint64_t pinned);
static_assert(SIM_PARAMS_COUNT <= 64, "a pinned mask has a bit a parameter");

// The comment block a saved file carries after its header comment when a parameter is
// not at its default: "/* parameters", LF, then a line TAB name " = " value LF for each
// non-default one, "*/", LF, LF. Empty at the defaults, so such files stay as they were.
std::string params_comment(const sim_params& p);
// The XML form: "<!-- parameters", LF, the same lines, "-->", LF, LF.
std::string params_xml_comment(const sim_params& p);

// Finds a parameter block directly after the first comment of a native file's
// `contents` (white space between them allowed) and reads it into *p, starting from the
// defaults. 0 when there is no block (*p left at the defaults), 1 when one was read, -1
// for a block that does not read (an unknown name, a value out of range or a line that
// is not "name = value"), with the reason in *error.
int32_t params_from_file(const uint8_t* contents, size_t length, sim_params* p, std::string* error);
