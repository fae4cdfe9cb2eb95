// The model's parameters for the front ends: the table's rows, checking a value given
// as text, a world's values and pins, and the three listings of the table (the markdown
// one is docs/parameters.md, which a test keeps equal to it).
#include "control/control_params.h"

#include <algorithm>
#include <cstring>

#include "record/world.h"
#include "util/params.h"

// Gives front ends access to the parameter table by row index, and to the values and pins that a
// world holds for those rows. Text is checked against a scratch set first, which yields an index
// and a value; setting them on a world is a separate step. The same index picks the table row, the
// value and the pin bit, so all three depend on the table's order. The listings are built from the
// table on each call and need no world.
uint32_t control_param_count() { return SIM_PARAMS_COUNT; }

control_param control_param_at(uint32_t index) {
  // An index past the end gives a row of empty strings and zeros, so the text pointers can be read
  // without a null check.
  if (index >= SIM_PARAMS_COUNT) return control_param{"", 0, 0, 0, "", "", false};
  const params_row& row = params_rows[index];
  // The warm-up runs only as a world starts; every other value is read as the cycles go.
  const bool live = row.field != &sim_params::weather_warmup;
  return control_param{row.name, row.fallback, row.minimum, row.maximum, row.unit, row.meaning, live};
}

int32_t control_param_find(const std::string& name) { return params_find(name); }

std::string control_param_nearest(const std::string& name) { return params_nearest(name); }

std::string control_param_check(const std::string& name, const std::string& text, uint32_t* index, int32_t* value) {
  // The value is assigned to a scratch set, so checking never touches a world. On an error *index
  // and *value are left as they were.
  sim_params scratch{};
  std::string error;
  if (!params_assign(&scratch, name, text, &error)) return error;
  *index = static_cast<uint32_t>(params_find(name));
  *value = params_get(scratch, *index);
  return {};
}

std::string control_param_parse(const std::string& text, uint32_t* index, int32_t* value) {
  // The split is at the first '=', so "meal_energy=480" gives the name "meal_energy" and the text
  // "480"; a second '=' would stay in the value's text. Nothing is trimmed here.
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return "a parameter is given as NAME=VALUE, not \"" + text + "\"";
  return control_param_check(text.substr(0, equals), text.substr(equals + 1), index, value);
}

int32_t control_param_value(const world* w, uint32_t index) {
  // An index out of range reads as 0, which a caller can't tell from a parameter whose value is 0.
  return index < SIM_PARAMS_COUNT ? params_get(w->sim.params, index) : 0;
}

bool control_param_set(world* w, uint32_t index, int32_t value, bool pin) {
  // The value goes in before the pin, so a refused one leaves the pins alone as well.
  if (!params_set(&w->sim.params, index, value)) return false;
  // Each row owns one bit: index 3 sets the bit worth 8. The one is 64 bits wide so that rows from
  // 32 up shift correctly; the mask has room for indexes 0 to 63. Setting without `pin` does not
  // clear an earlier pin.
  if (pin) w->params_pinned |= uint64_t{1} << index;
  return true;
}

void control_params_reset(world* w) {
  w->sim.params = sim_params{};
  w->params_pinned = 0;
}

bool control_params_default(const world* w) { return params_all_default(w->sim.params); }

std::string control_params_changed(const world* w, const char* separator) {
  return params_changed(w->sim.params, separator);
}

namespace {

// A CSV field: quoted when it holds a comma or a quote, quotes doubled.
std::string control_params_csv_field(const std::string& text) {
  if (text.find_first_of(",\"") == std::string::npos) return text;
  // A field such as 5, "a" comes out as "5, ""a""": one quote at each end and every inner quote
  // written twice.
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// This prose is fixed text, including the ranges it quotes, so a change to the table's limits does
// not reach it. The blank line at its end separates the last paragraph from the table that
// follows, which markdown needs to see a table there.
constexpr char CONTROL_PARAMS_PAGE[] =
    "# Parameters\n"
    "\n"
    "Every rule of the model that a researcher may vary is a parameter with a name, a default,\n"
    "a range and a unit. At the defaults every output (runs, files, pictures, checkpoints) is\n"
    "what it always was. This page is made by `zelvo-cli --list-params --format markdown`\n"
    "from the table the program uses, and a test keeps the two equal.\n"
    "\n"
    "    zelvo-cli --seed 7 --cycles 20000 --param meal_energy=480 --summary\n"
    "    zelvo-cli --seed 7 --cycles 20000 --params examples/experiments/levers.toml --summary\n"
    "\n"
    "`--param NAME=VALUE` may be repeated; `--params FILE` reads a TOML file of `name = value`\n"
    "lines (a `--param` wins over the file). A name that is not in the table or a value\n"
    "outside its range is one line on standard error and status 2. A world's parameters\n"
    "travel with it: a checkpoint keeps them, and the native file and the XML export carry\n"
    "the ones that are not at their defaults in a comment after the header comment. Loading\n"
    "a file or resuming a checkpoint brings its parameters, except those set on the command\n"
    "line. In Python: `zelvo.World(seed, params={...})`, `World.params` and\n"
    "`zelvo.parameters()`; in the desktop app the New World dialog and the Parameters dock.\n"
    "\n"
    "The ranges keep every record within its field: energies below 5120, speeds within\n"
    "0 .. 39. `weather_warmup` acts when a world starts; every other parameter is read\n"
    "as the cycles go (the brain weights are given to beings as they are born).\n"
    "\n";

}  // namespace

std::string control_params_table(control_params_format format) {
  std::string out;
  if (format == control_params_format::csv) {
    out = "name,default,minimum,maximum,unit,meaning\n";
    for (const params_row& row : params_rows) {
      // Only the unit and the meaning go through the quoting, so a name has to be free of commas
      // and quotes to stay in its column.
      out += std::string(row.name) + "," + std::to_string(row.fallback) + "," + std::to_string(row.minimum) + "," +
             std::to_string(row.maximum) + "," + control_params_csv_field(row.unit) + "," +
             control_params_csv_field(row.meaning) + "\n";
    }
    return out;
  }
  if (format == control_params_format::markdown) {
    out = CONTROL_PARAMS_PAGE;
    out += "| name | default | minimum | maximum | unit | meaning |\n|---|---|---|---|---|---|\n";
    for (const params_row& row : params_rows) {
      // Cells are written unescaped: a '|' in a unit or meaning would split its cell.
      out += "| `" + std::string(row.name) + "` | " + std::to_string(row.fallback) + " | " +
             std::to_string(row.minimum) + " | " + std::to_string(row.maximum) + " | " + row.unit + " | " +
             row.meaning + " |\n";
    }
    return out;
  }
  // Text: name, default and range in columns, the unit and the meaning after them.
  size_t width = 4;
  // The width starts at 4, the length of the heading "name", and grows to the longest name, so the
  // heading and the rows line up.
  for (const params_row& row : params_rows) width = std::max(width, std::strlen(row.name));
  auto pad = [](std::string text, size_t to) {
    // Text already at or over the width is returned whole, never cut; "480" padded to 9 gains six
    // spaces.
    if (text.size() < to) text.append(to - text.size(), ' ');
    return text;
  };
  out = pad("name", width) + "  " + pad("default", 9) + "  " + pad("range", 22) + "  unit: meaning\n";
  for (const params_row& row : params_rows) {
    const std::string range = std::to_string(row.minimum) + " .. " + std::to_string(row.maximum);
    out += pad(row.name, width) + "  " + pad(std::to_string(row.fallback), 9) + "  " + pad(range, 22) + "  " +
           row.unit + ": " + row.meaning + "\n";
  }
  return out;
}
