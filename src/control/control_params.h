// The model's parameters as the front ends see them: the table (name, default, range,
// unit, meaning), a world's values, setting one (which pins it against loaded files and
// checkpoints) and the listings of the table. The values themselves live in the world.
#pragma once
#include <cstdint>
#include <string>

struct world;

struct control_param {
  const char* name;
  int32_t fallback;  // the default
  int32_t minimum;
  int32_t maximum;
  const char* unit;
  const char* meaning;
  bool live;  // a change takes effect in the running world; else at its next start
};

uint32_t control_param_count();
// Row `index` of the table (0 .. control_param_count() - 1).
control_param control_param_at(uint32_t index);
// The row of `name`, or -1.
int32_t control_param_find(const std::string& name);
// Up to three names nearest to a misspelt one, joined by ", "; empty when none is near.
std::string control_param_nearest(const std::string& name);

// Checks a parameter given as NAME=VALUE (or as its name and its value): empty when
// good, with the row and value in *index and *value; else one line saying what is
// wrong (an unknown name with the nearest ones, not a number, out of range).
std::string control_param_parse(const std::string& text, uint32_t* index, int32_t* value);
std::string control_param_check(const std::string& name, const std::string& text, uint32_t* index, int32_t* value);

int32_t control_param_value(const world* w, uint32_t index);
// Sets a parameter of w and, with `pin`, pins it: files and checkpoints read later bring
// their own values for the other parameters, never for this one (the runner's and
// Python's way); unpinned, the next file read brings its own value (the app's way).
// False, with nothing changed, for an index or value out of range.
bool control_param_set(world* w, uint32_t index, int32_t value, bool pin = true);
// Every parameter back to its default, none pinned.
void control_params_reset(world* w);
// Whether every parameter of w is at its default.
bool control_params_default(const world* w);
// The non-default parameters as "name=value" joined by `separator`; empty at the defaults.
std::string control_params_changed(const world* w, const char* separator);

// The table as text: `text` aligned columns for a terminal, `markdown` the page of
// docs/parameters.md, `csv` with a header row.
enum class control_params_format : uint8_t { text = 0, markdown = 1, csv = 2 };
std::string control_params_table(control_params_format format);
