// What runs that did not end well leave on disk: the hidden temporary of a movie whose
// run was killed is removed by the next movie of that target, as every other output's
// is; and a second SIGINT ends the runner at once, leaving each output either as a
// finished step wrote it or as it was before the run, and no temporary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_run.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct scratch_dir {
  fs::path path;
  scratch_dir() {
    path = fs::path(::testing::TempDir()) / ("zelvo_leftovers_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path / "out");
  }
  ~scratch_dir() { fs::remove_all(path); }
  // The names in out/ that are hidden temporaries of the writers.
  std::vector<std::string> temporaries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path / "out"))
      if (entry.path().filename().string().rfind(".zelvo-", 0) == 0) names.push_back(entry.path().filename());
    return names;
  }
};

// Starts the runner with `args`, its standard error into `err`.
pid_t spawn_cli(std::vector<std::string> args, const fs::path& err) {
  const std::string cli = ZELVO_CLI;
  args.insert(args.begin(), cli);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// Waits (a minute at most) until `ready` holds, checking every 20 ms.
template <typename Ready>
bool wait_until(Ready ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace

TEST(Leftovers, AKilledMoviesTemporaryIsRemovedByTheNextMovieOfItsTarget) {
  scratch_dir dir;
  const std::string target = (dir.path / "out" / "run.gif").string();
  const pid_t pid = spawn_cli({"--seed", "1", "--cycles", "1000000000000", "--movie", target}, dir.path / "err");
  ASSERT_GT(pid, 0);
  const bool recording = wait_until([&] {
    for (const std::string& name : dir.temporaries())
      if (fs::file_size(dir.path / "out" / name) > 100000) return true;
    return false;
  });
  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(recording);
  ASSERT_EQ(dir.temporaries().size(), 1u);  // what the kill left
  EXPECT_FALSE(fs::exists(target));
  // A movie of another target leaves it; the next movie of this one removes it.
  ASSERT_EQ(cli_run("--seed 1 --cycles 2 --movie '" + (dir.path / "out" / "other.gif").string() + "'", dir.path).status,
            0);
  EXPECT_EQ(dir.temporaries().size(), 1u);
  const cli_result again = cli_run("--seed 1 --cycles 2 --movie '" + target + "'", dir.path);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(dir.temporaries().empty());
  EXPECT_TRUE(fs::exists(target));
}

// The first SIGINT stops the cycles and the outputs are written in their order: the
// time series, the native file, then the checkpoint, here into a FIFO whose reader does
// not read, so the runner waits there. The second SIGINT ends it at once: the time
// series and the native file stay as the finished steps wrote them, the picture that
// came after stays as it was before the run, and no temporary is left.
TEST(Leftovers, ASecondInterruptEndsAtOnceKeepingWhatWasFinished) {
  scratch_dir dir;
  const fs::path out = dir.path / "out";
  const std::string fifo = (out / "checkpoint.fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // there, but never reading
  ASSERT_GE(reader, 0);
  std::ofstream(out / "world.txt") << "before the run";
  std::ofstream(out / "map.png") << "before the run";
  const pid_t pid =
      spawn_cli({"--seed", "1", "--cycles", "1000000000000", "--stats", (out / "stats.csv").string(), "--save",
                 (out / "world.txt").string(), "--checkpoint", fifo, "--map-png", (out / "map.png").string()},
                dir.path / "err");
  ASSERT_GT(pid, 0);
  // The time series holds its first row (written straight into the named file) just
  // before the first cycle.
  const bool running = wait_until([&] {
    std::error_code error;
    return fs::file_size(out / "stats.csv", error) > 0 && !error;
  });
  if (!running) kill(pid, SIGKILL);  // never leave the endless run behind
  ASSERT_TRUE(running);
  kill(pid, SIGINT);
  const bool writing = wait_until([&] {
    pollfd watch{reader, POLLIN, 0};
    return poll(&watch, 1, 0) == 1;  // the checkpoint's first bytes came
  });
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(reader);
  ASSERT_TRUE(writing);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_NE(cli_slurp(out / "stats.csv").find("cycle,"), std::string::npos);  // finished before the native file
  EXPECT_EQ(cli_slurp(out / "world.txt").rfind("/*", 0), 0u);                 // the native file, written whole
  EXPECT_EQ(cli_slurp(out / "map.png"), "before the run");
  EXPECT_TRUE(dir.temporaries().empty());
  EXPECT_NE(cli_slurp(dir.path / "err").find("interrupted"), std::string::npos);
}
