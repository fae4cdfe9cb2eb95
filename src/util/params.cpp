// The parameter table by name: lookups, range-checked setting, the nearest names to a
// misspelt one, and the comment block that saved files carry. The rows are the list of
// record/params.h; nothing here is read by the cycle.
#include "util/params.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Each row ties a parameter's name, range and texts to its member of sim_params, and the row index
// is the handle the functions share. Text from a caller or a file goes through params_assign,
// which finds the row, parses the number and lets params_set check the range before it stores. In
// the other direction, params_changed and params_block walk the table in order and print the rows
// that differ from their defaults. params_from_file reads back the block that params_comment
// writes. No state is kept here: the caller owns the sim_params and the error string.
const params_row params_rows[SIM_PARAMS_COUNT] = {
#define SIM_PARAMS_ROW(name, fallback, least, most, unit, meaning) \
  {#name, fallback, least, most, unit, meaning, &sim_params::name},
    SIM_PARAMS(SIM_PARAMS_ROW)
#undef SIM_PARAMS_ROW
};

// Every default lies in its own range, and every range is a range.
#define SIM_PARAMS_CHECK(name, fallback, least, most, unit, meaning)                                \
  static_assert((least) <= (fallback) && (fallback) <= (most), #name " default outside its range"); \
  static_assert(sizeof #name <= 32, #name " is longer than a checkpoint's name field");
// sizeof counts the closing zero, so a name may have at most 31 characters.
SIM_PARAMS(SIM_PARAMS_CHECK)
#undef SIM_PARAMS_CHECK

int32_t params_find(const char* name, size_t length) {
  for (uint32_t k = 0; k < SIM_PARAMS_COUNT; k++) {
    const char* row = params_rows[k].name;
    // The lengths are compared first, so memcmp stays inside both names and `name` needs no
    // closing zero.
    if (std::strlen(row) == length && std::memcmp(row, name, length) == 0) return static_cast<int32_t>(k);
  }
  return -1;
}

int32_t params_find(const std::string& name) { return params_find(name.data(), name.size()); }

bool params_set(sim_params* p, uint32_t index, int64_t value) {
  if (index >= SIM_PARAMS_COUNT) return false;
  const params_row& row = params_rows[index];
  // The check is made in 64 bits, before the value is narrowed: 4294967296 would otherwise be
  // stored as 0.
  if (value < row.minimum || value > row.maximum) return false;
  p->*(row.field) = static_cast<int32_t>(value);
  return true;
}

bool params_all_default(const sim_params& p) {
  for (uint32_t k = 0; k < SIM_PARAMS_COUNT; k++) {
    if (!params_is_default(p, k)) return false;
  }
  return true;
}

namespace {

// The edit distance (insertions, deletions, substitutions) between two short names.
size_t params_distance(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  std::vector<size_t> row(n + 1);
  for (size_t j = 0; j <= n; j++) row[j] = j;
  for (size_t i = 1; i <= a.size(); i++) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= n; j++) {
      // One row serves the whole table: row[j] still belongs to the previous character of a until
      // it is overwritten, so its old value is kept as the next diagonal. "sead" against "seed"
      // ends at 1, for one substitution.
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[n];
}

void params_line(std::string* out, const params_row& row, int32_t value) {
  *out += '\t';
  *out += row.name;
  *out += " = ";
  *out += std::to_string(value);
  *out += '\n';
}

}  // namespace

std::string params_nearest(const std::string& name) {
  std::vector<std::pair<size_t, uint32_t>> near;
  for (uint32_t k = 0; k < SIM_PARAMS_COUNT; k++) {
    const char* row = params_rows[k].name;
    const size_t d = params_distance(name, row);
    // A third of the longer name may be wrong; a name that holds the word given is near.
    const size_t allowed = std::max<size_t>(2, std::max(name.size(), std::strlen(row)) / 3);
    // A fragment of a long name is many insertions away from it, so it would fail the distance
    // limit; it counts as distance 0 instead and sorts first. Under three characters too many
    // names would match.
    const bool inside = name.size() >= 3 && std::strstr(row, name.c_str()) != nullptr;
    if (d <= allowed || inside) near.emplace_back(inside ? 0 : d, k);
  }
  // The sort is stable, so names at equal distance stay in table order and the three suggestions
  // do not vary.
  std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (size_t k = 0; k < near.size() && k < 3; k++) {
    if (k > 0) out += ", ";
    out += params_rows[near[k].second].name;
  }
  return out;
}

// Takes an optional sign and then digits alone; an empty text, a lone sign or a space is refused,
// and *value is written only on success.
bool params_number(const std::string& text, int64_t* value) {
  size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  if (at == text.size()) return false;
  uint64_t magnitude = 0;
  for (; at < text.size(); at++) {
    const char c = text[at];
    if (c < '0' || c > '9') return false;
    // Leaves room for one more digit of any value: at the limit, 922337203685477579 * 10 + 9 is
    // still below INT64_MAX, so neither the product nor the later negation can overflow.
    if (magnitude > (uint64_t{INT64_MAX} - 9) / 10) return false;
    magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
  }
  *value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

bool params_assign(sim_params* p, const std::string& name, const std::string& value, std::string* error) {
  const int32_t index = params_find(name);
  if (index < 0) {
    const std::string near = params_nearest(name);
    *error = "unknown parameter \"" + name + "\"";
    *error += near.empty() ? " (--list-params lists them)" : " (did you mean " + near + "?)";
    return false;
  }
  const params_row& row = params_rows[index];
  int64_t number = 0;
  const std::string range = std::to_string(row.minimum) + " .. " + std::to_string(row.maximum);
  if (!params_number(value, &number)) {
    *error = "parameter " + name + " takes a whole number in " + range + ", not \"" + value + "\"";
    return false;
  }
  if (!params_set(p, static_cast<uint32_t>(index), number)) {
    *error = "parameter " + name + " must lie in " + range + ", not " + value;
    return false;
  }
  return true;
}

// Splits at the first "=" and trims nothing, so "name = 3" looks up a name that ends in a space
// and is refused. A second "=" lands in the value, which then fails as a number.
bool params_assign(sim_params* p, const std::string& text, std::string* error) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos) {
    *error = "a parameter is given as NAME=VALUE, not \"" + text + "\"";
    return false;
  }
  return params_assign(p, text.substr(0, equals), text.substr(equals + 1), error);
}

std::string params_changed(const sim_params& p, const char* separator) {
  std::string out;
  for (uint32_t k = 0; k < SIM_PARAMS_COUNT; k++) {
    if (params_is_default(p, k)) continue;
    if (!out.empty()) out += separator;
    out += params_rows[k].name;
    out += '=';
    out += std::to_string(params_get(p, k));
  }
  return out;
}

// Bit k of `pinned` keeps row k of `into`, so the mask serves at most 64 rows and depends on the
// table's order. The values are copied without a range check; `from` must already hold valid ones.
void params_merge(sim_params* into, const sim_params& from, uint64_t pinned) {
  for (uint32_t k = 0; k < SIM_PARAMS_COUNT; k++) {
    if ((pinned >> k & 1) == 0) into->*(params_rows[k].field) = from.*(params_rows[k].field);
  }
}

namespace {

// params_from_file matches this text byte for byte, line feed included; after a change here,
// blocks saved earlier would be passed over as absent.
constexpr char PARAMS_OPEN[] = "/* parameters\n";
constexpr char PARAMS_CLOSE[] = "*/\n\n";
constexpr char PARAMS_XML_OPEN[] = "<!-- parameters\n";
constexpr char PARAMS_XML_CLOSE[] = "-->\n\n";

std::string params_block(const sim_params& p, const char* open, const char* close) {
  // Defaults are left out of the block, so changing a default in the table also changes what an
  // already saved file gives.
  if (params_all_default(p)) return {};
  std::string out = open;
  for (uint32_t k = 0; k < SIM_PARAMS_COUNT; k++) {
    if (!params_is_default(p, k)) params_line(&out, params_rows[k], params_get(p, k));
  }
  out += close;
  return out;
}

bool params_space(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string params_comment(const sim_params& p) { return params_block(p, PARAMS_OPEN, PARAMS_CLOSE); }
std::string params_xml_comment(const sim_params& p) { return params_block(p, PARAMS_XML_OPEN, PARAMS_XML_CLOSE); }

// Gives 1 when a block was read, 0 when there is none (*p then holds the defaults) and -1 with
// *error set when it is malformed. The block must be the second comment: the first is skipped
// whatever it holds, with only white space allowed around it. A name given twice keeps its last
// value.
int32_t params_from_file(const uint8_t* contents, size_t length, sim_params* p, std::string* error) {
  *p = sim_params{};
  const char* text = reinterpret_cast<const char*>(contents);
  size_t at = 0;
  while (at < length && params_space(contents[at])) at++;
  if (length - at < 2 || std::memcmp(text + at, "/*", 2) != 0) return 0;
  const char* end = static_cast<const char*>(memmem(text + at + 2, length - at - 2, "*/", 2));
  if (end == nullptr) return 0;
  at = static_cast<size_t>(end - text) + 2;
  while (at < length && params_space(contents[at])) at++;
  const size_t open = sizeof PARAMS_OPEN - 1;
  if (length - at < open || std::memcmp(text + at, PARAMS_OPEN, open) != 0) return 0;
  at += open;
  // The lines up to the closing "*/": each "name = value", blank lines allowed.
  while (true) {
    const char* line_end = static_cast<const char*>(std::memchr(text + at, '\n', length - at));
    const size_t stop = line_end ? static_cast<size_t>(line_end - text) : length;
    std::string line(text + at, stop - at);
    const size_t first = line.find_first_not_of(" \t\r");
    line = first == std::string::npos ? std::string() : line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
    // The closing mark must stand alone on its line; it is tested before the end of the contents,
    // so it needs no line feed after it.
    if (line == "*/") return 1;
    if (!line.empty()) {
      const size_t equals = line.find('=');
      if (equals == std::string::npos) {
        *error = "the parameter block of the file has a line that is not \"name = value\": " + line;
        return -1;
      }
      std::string name = line.substr(0, equals);
      std::string value = line.substr(equals + 1);
      // For a blank name find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string
      // is erased and the lookup fails with a message.
      name.erase(name.find_last_not_of(" \t") + 1);
      value.erase(0, value.find_first_not_of(" \t"));
      std::string why;
      if (!params_assign(p, name, value, &why)) {
        *p = sim_params{};
        *error = "the file's " + why;
        return -1;
      }
    }
    if (line_end == nullptr) {
      *p = sim_params{};
      *error = "the parameter block of the file is not closed by */";
      return -1;
    }
    at = stop + 1;
  }
}
