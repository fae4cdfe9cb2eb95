// The sentence-giving checks of the runner's options (see checks.h). Nothing here
// touches the disk but the look at whether two outputs name one file.
#include "cli/checks.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

// The text as typed, cut short when it is long, so the message stays one readable line.
static std::string check_quote(const std::string& text) {
  if (text.size() <= 40) return "\"" + text + "\"";
  return "\"" + text.substr(0, 30) + "...\" (" + std::to_string(text.size()) + " characters)";
}

std::string check_whole(const check_number& number, const std::string& text) {
  const std::string name = number.name;
  const bool bounded = number.max != UINT64_MAX;
  const std::string range = bounded ? "from " + std::to_string(number.min) + " to " + std::to_string(number.max)
                                    : "of at least " + std::to_string(number.min);
  const std::string bad = name + " must be a whole number " + range + ", not " + check_quote(text);
  const bool negative = !text.empty() && text[0] == '-';
  const std::string digits = negative ? text.substr(1) : text;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return bad;
  // Accumulates while the value fits 64 bits; a longer number is too large for any
  // option, and says so with the largest it could be.
  uint64_t value = 0;
  for (const char c : digits) {
    const auto digit = static_cast<uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) {
      return negative ? bad
                      : name + " must be a whole number " + (bounded ? range : "of at most 18446744073709551615") +
                            ", not " + check_quote(text);
    }
    value = value * 10 + digit;
  }
  if (negative) {
    if (value == 0) {
      number.store(0);
      return "";
    }
    if (number.min >= 0 || value > static_cast<uint64_t>(-(number.min + 1)) + 1) return bad;
    number.store(~value + 1);
    return "";
  }
  if ((number.min > 0 && value < static_cast<uint64_t>(number.min)) || value > number.max) return bad;
  number.store(value);
  return "";
}

std::string check_word(const check_choice& choice, const std::string& text) {
  for (const auto& [word, value] : choice.words) {
    if (word == text) {
      choice.store(value);
      return "";
    }
  }
  return std::string(choice.name) + " must be " + choice.choices + ", not " + check_quote(text);
}

std::string check_needs(const check_need& need, const std::function<bool(const std::string&)>& given) {
  if (!given(need.name)) return "";
  std::string list;
  for (size_t i = 0; i < need.needed.size(); i++) {
    if (given(need.needed[i])) return "";
    if (i > 0) list += i + 1 == need.needed.size() ? " or " : ", ";
    list += need.needed[i];
  }
  return std::string(need.name) + " needs " + list;
}

bool check_is_standard_output(const std::string& path) {
  return path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1";
}

// The file a path will write, for comparing two outputs: links and ".." resolved as far
// as the path exists. Empty for a device, a FIFO or a socket, which any number may share.
static std::string check_file_of(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return "";
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error).lexically_normal();
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  return error ? absolute.string() : resolved.string();
}

std::string check_collisions(const std::vector<check_output>& outputs) {
  for (size_t i = 0; i < outputs.size(); i++) {
    for (size_t j = i + 1; j < outputs.size(); j++) {
      const check_output& a = outputs[i];
      const check_output& b = outputs[j];
      if (a.standard_output && b.standard_output)
        return a.label + " and " + b.label + " would both write to standard output";
      if (a.standard_output || b.standard_output) continue;
      const std::string file = check_file_of(a.path);
      if (!file.empty() && file == check_file_of(b.path))
        return a.label + " and " + b.label + " would both write " + a.path;
    }
  }
  return "";
}
