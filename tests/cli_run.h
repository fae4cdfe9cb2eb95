// Running the headless runner from a test: zelvo-cli with arguments already quoted for
// the shell, its standard output and standard error caught in files of a scratch folder
// and read back whole.
#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

struct cli_result {
  int status;  // the exit status, -1 when the runner did not exit normally
  std::string out;
  std::string err;
};

// The whole content of a file, empty when it cannot be read.
inline std::string cli_slurp(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Runs ZELVO_CLI with `args`; its output goes through `dir`/stdout and `dir`/stderr.
inline cli_result cli_run(const std::string& args, const std::filesystem::path& dir) {
  const std::filesystem::path out = dir / "stdout", err = dir / "stderr";
  const std::string command =
      std::string("'") + ZELVO_CLI + "' " + args + " >'" + out.string() + "' 2>'" + err.string() + "'";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, cli_slurp(out), cli_slurp(err)};
}
