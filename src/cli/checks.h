// The checks of the runner's options that read as sentences: whole numbers in their
// range, words from a list, options that need another, outputs that would meet. Each
// gives an empty string when all is well, else the message. Which option is checked
// how is listed in main.cpp; whether a path can be written is the runner's work.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// A whole-number option: its range (min may be negative, max at most 2^64 - 1) and
// where an accepted value goes (a negative one as its two's complement).
struct check_number {
  const char* name;
  int64_t min;
  uint64_t max;
  std::function<void(uint64_t)> store;
};
// Reads `text` as a whole number in decimal digits, with a minus sign only where the
// range allows one; stores it when it lies in the range.
std::string check_whole(const check_number& number, const std::string& text);

// An option that takes one of a few words; `choices` is the list as the message says it.
struct check_choice {
  const char* name;
  const char* choices;
  std::vector<std::pair<std::string, int>> words;
  std::function<void(int)> store;
};
std::string check_word(const check_choice& choice, const std::string& text);

// An option that means something only beside any one of `needed`.
struct check_need {
  const char* name;
  std::vector<const char*> needed;
};
std::string check_needs(const check_need& need, const std::function<bool(const std::string&)>& given);

// An output as the collision check sees it: how the message names it, its path, and
// whether it goes to standard output.
struct check_output {
  std::string label;
  std::string path;
  bool standard_output;
};
// Whether a path is one of the system's names of standard output.
bool check_is_standard_output(const std::string& path);
// Two outputs to standard output (a CSV among the JSON), or two outputs to one file,
// where the second would replace the first. Devices such as /dev/null take any number.
std::string check_collisions(const std::vector<check_output>& outputs);
