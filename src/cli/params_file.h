// The runner's parameter options: a TOML file of `name = value` lines (--params) and
// the NAME=VALUE texts of --param, checked against the table into (row, value) pairs.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using runner_param_list = std::vector<std::pair<uint32_t, int32_t>>;

// Reads the TOML file at `path`: every key must be a parameter and every value a whole
// number in its range; no tables. Empty when good, with the pairs appended to *out in
// the file's order; else one line naming the file, the line and what is wrong.
std::string runner_params_file(const std::string& path, runner_param_list* out);

// Checks the texts of --param ("NAME=VALUE") into *out: empty, or the first one's fault.
std::string runner_params_texts(const std::vector<std::string>& texts, runner_param_list* out);
