// The runner under an early end and a failing standard output: Ctrl+C or SIGTERM stops
// the cycles and every output asked for is still written, exactly as a run of the
// cycles done; a write to standard output that fails is a failure; the progress line
// on a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cli_run.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A scratch folder of the test; `tag` tells apart two folders of one test, which would
// otherwise be one (and the second would empty the first).
struct interrupt_dir {
  fs::path path;
  explicit interrupt_dir(const std::string& tag = "") {
    path = fs::path(::testing::TempDir()) / ("zelvo_cli_interrupt_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + tag);
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~interrupt_dir() { fs::remove_all(path); }
};

// Starts the runner with `args`, its standard output and error in files of `dir`.
pid_t interrupt_spawn(const interrupt_dir& dir, std::vector<std::string> args) {
  const std::string cli = ZELVO_CLI;
  args.insert(args.begin(), cli);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string out = (dir.path / "stdout").string();
  const std::string err = (dir.path / "stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// A summary line cut before the keys of how the run ended, and those keys' text.
std::string interrupt_world_part(const std::string& summary) {
  return summary.substr(0, summary.find(",\"cycles_asked\":"));
}
std::string interrupt_ending(const std::string& summary) {
  const size_t at = summary.find(",\"cycles_asked\":");
  return at == std::string::npos ? "" : summary.substr(at, summary.find(",\"females\":") - at);
}

}  // namespace

// A run stopped by Ctrl+C after N cycles gives the saved file, the summary and the time
// series of a run of exactly N cycles, and status 130.
TEST(CliInterrupt, OutputsAreThoseOfTheCyclesRun) {
  interrupt_dir dir;
  const std::string save = (dir.path / "world.txt").string();
  const std::string stats = (dir.path / "stats.csv").string();
  const pid_t pid = interrupt_spawn(dir, {"--seed", "305419896", "--cycles", "1000000000000", "--save", save, "--stats",
                                          stats, "--every", "100", "--summary"});
  ASSERT_GT(pid, 0);
  // Waits until the named time series shows a few rows while the run goes on (a minute
  // at most, for the slowest builds), so that cycles have run when the signal comes;
  // every row read then is whole (a reader such as tail -f never sees half of one).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool running = false;
  std::string seen;
  while (!running && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    seen = cli_slurp(stats);
    running = std::count(seen.begin(), seen.end(), '\n') >= 4;
  }
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(running);
  EXPECT_EQ(seen.back(), '\n');
  for (size_t row = 0, end; (end = seen.find('\n', row)) != std::string::npos; row = end + 1)
    EXPECT_EQ(std::count(seen.begin() + static_cast<std::ptrdiff_t>(row),
                         seen.begin() + static_cast<std::ptrdiff_t>(end), ','),
              47);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  const std::string err = cli_slurp(dir.path / "stderr");
  const size_t at = err.find("interrupted after ");
  ASSERT_NE(at, std::string::npos) << err;
  const unsigned long long done = std::stoull(err.substr(at + 18));
  ASSERT_GT(done, 0u);

  interrupt_dir again("_whole");
  const std::string save2 = (again.path / "world.txt").string();
  const std::string stats2 = (again.path / "stats.csv").string();
  const cli_result whole = cli_run("--seed 305419896 --cycles " + std::to_string(done) + " --save '" + save2 +
                                       "' --stats '" + stats2 + "' --every 100 --summary",
                                   again.path);
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string summary = cli_slurp(dir.path / "stdout");
  EXPECT_EQ(interrupt_world_part(summary), interrupt_world_part(whole.out));
  EXPECT_EQ(interrupt_ending(summary), ",\"cycles_asked\":1000000000000,\"cycles_run\":" + std::to_string(done) +
                                           ",\"ended\":\"SIGINT\",\"script\":null");
  EXPECT_EQ(interrupt_ending(whole.out), ",\"cycles_asked\":" + std::to_string(done) + ",\"cycles_run\":" +
                                             std::to_string(done) + ",\"ended\":\"completed\",\"script\":null");
  EXPECT_EQ(cli_slurp(save), cli_slurp(save2));
  EXPECT_EQ(cli_slurp(stats), cli_slurp(stats2));
}

// Standard output that cannot take what is written: status 1 and a message, never a
// success with the output lost.
TEST(CliInterrupt, FullStandardOutputFails) {
  const char* const cases[] = {"--seed 1 --cycles 5 --summary", "--help", "--seed 1 --cycles 5 --stats -"};
  interrupt_dir dir;
  const fs::path err = dir.path / "stderr";
  for (const char* args : cases) {
    const std::string command = std::string("'") + ZELVO_CLI + "' " + args + " >/dev/full 2>'" + err.string() + "'";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << args;
    EXPECT_NE(cli_slurp(err).find("No space left on device"), std::string::npos) << args;
  }
}

// SIGTERM, as a batch system sends it at the end of a job's time, ends the cycles as
// Ctrl+C does: every output of the cycles run (whole rows only in the time series), a
// line naming the signal, status 143. Standard error here is a file, not a terminal,
// so it holds no progress line although the run went on for more than a second.
TEST(CliInterrupt, TerminateWritesTheOutputsWithStatus143) {
  interrupt_dir dir;
  const std::string save = (dir.path / "world.txt").string();
  const std::string stats = (dir.path / "stats.csv").string();
  const pid_t pid = interrupt_spawn(
      dir, {"--seed", "7", "--cycles", "1000000000000", "--save", save, "--stats", stats, "--every", "7", "--summary"});
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 143);
  const std::string err = cli_slurp(dir.path / "stderr");
  const size_t at = err.find("zelvo-cli: interrupted after ");
  ASSERT_NE(at, std::string::npos) << err;
  const unsigned long long done = std::stoull(err.substr(at + 29));
  EXPECT_NE(err.find(" of 1000000000000 cycles by SIGTERM; writing the outputs\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("cycles/s"), std::string::npos) << err;

  interrupt_dir again("_whole");
  const cli_result whole =
      cli_run("--seed 7 --cycles " + std::to_string(done) + " --save '" + (again.path / "world.txt").string() +
                  "' --stats '" + (again.path / "stats.csv").string() + "' --every 7 --summary",
              again.path);
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string summary = cli_slurp(dir.path / "stdout");
  EXPECT_EQ(interrupt_world_part(summary), interrupt_world_part(whole.out));
  EXPECT_EQ(interrupt_ending(summary), ",\"cycles_asked\":1000000000000,\"cycles_run\":" + std::to_string(done) +
                                           ",\"ended\":\"SIGTERM\",\"script\":null");
  EXPECT_EQ(cli_slurp(save), cli_slurp(again.path / "world.txt"));
  const std::string rows = cli_slurp(stats);
  EXPECT_EQ(rows, cli_slurp(again.path / "stats.csv"));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back(), '\n');
}

// On a terminal the runner shows the cycles done, the rate and the time left, about
// once a second; the line is ended before the message of the interrupt.
TEST(CliInterrupt, ProgressOnATerminal) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string terminal = ptsname(master);
  const std::string cli = ZELVO_CLI;
  std::vector<std::string> args = {cli, "--seed", "7", "--cycles", "1000000000000"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, terminal.c_str(), O_RDWR | O_NOCTTY, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  fcntl(master, F_SETFL, O_NONBLOCK);
  std::string seen;
  auto drain = [&] {
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<size_t>(n));
  };
  // Two lines a second apart or more; the wait gives up after a minute.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto count = [&] {
    size_t lines = 0;
    for (size_t at = seen.find("\rcycle "); at != std::string::npos; at = seen.find("\rcycle ", at + 1)) lines++;
    return lines;
  };
  const auto started = std::chrono::steady_clock::now();
  while (count() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    drain();
  }
  const auto waited = std::chrono::steady_clock::now() - started;
  kill(pid, SIGINT);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    drain();
  }
  drain();
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130);
  ASSERT_GE(count(), 2u) << seen;
  EXPECT_GE(waited, std::chrono::milliseconds(1900));  // none before the first second, then one a second
  const std::regex line("\rcycle [0-9]+ of 1000000000000, [0-9]+ cycles/s, [0-9]+ days left *");
  const size_t first = seen.find("\rcycle ");
  const size_t end = seen.find("\rcycle ", first + 1);
  EXPECT_TRUE(std::regex_match(seen.substr(first, end - first), line)) << seen;
  EXPECT_NE(seen.find("\n"
                      "zelvo-cli: interrupted after "),
            std::string::npos)
      << seen;
}
