// The runner's parameter options: the TOML file of --params, read by toml++ (Debian's
// libtomlplusplus-dev), and the texts of --param, each checked against the table.
#include "cli/params_file.h"

#include <toml++/toml.h>

#include <sstream>

#include "control/control_params.h"

std::string runner_params_file(const std::string& path, runner_param_list* out) {
  toml::table table;
  try {
    table = toml::parse_file(path);
  } catch (const toml::parse_error& e) {
    return "--params " + path + ":" + std::to_string(e.source().begin.line) + ": " + std::string(e.description());
  }
  for (auto&& [key, node] : table) {
    const std::string name(key.str());
    const std::string where = "--params " + path + ":" + std::to_string(key.source().begin.line) + ": ";
    const auto* number = node.as_integer();
    std::string text;
    if (number != nullptr) {
      text = std::to_string(number->get());
    } else if (node.is_string()) {
      text = *node.value<std::string>();  // checked as a number below, so its message says what it is
    } else {
      std::ostringstream shown;  // a float as written, else the kind of value it is
      if (node.is_floating_point()) {
        shown << *node.value<double>();
      } else {
        shown << "a " << node.type();
      }
      text = shown.str();
    }
    uint32_t index = 0;
    int32_t value = 0;
    const std::string fault = control_param_check(name, text, &index, &value);
    if (!fault.empty()) return where + fault;
    out->emplace_back(index, value);
  }
  return {};
}

std::string runner_params_texts(const std::vector<std::string>& texts, runner_param_list* out) {
  for (const std::string& text : texts) {
    uint32_t index = 0;
    int32_t value = 0;
    const std::string fault = control_param_parse(text, &index, &value);
    if (!fault.empty()) return std::string("--param ").append(text).append(": ").append(fault);
    out->emplace_back(index, value);
  }
  return {};
}
