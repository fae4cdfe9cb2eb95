// The runner's file options: a saved run loads into another world and saves the same
// file; a refused load stops the run with the reader's message; failed saves fail.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "files/hand_world.h"

namespace {

namespace fs = std::filesystem;

struct run_result {
  int status;
  std::string out, err;
};

// Runs zelvo-cli with `args` (already quoted for the shell).
run_result cli(const std::string& args, const fs::path& dir) {
  const fs::path out = dir / "stdout", err = dir / "stderr";
  const std::string command = std::string("'") + ZELVO_CLI + "' " + args + " >'" + out.string() + "' 2>'" +
                              err.string() + "'";
  const int raw = std::system(command.c_str());
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read(out), read(err)};
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct scratch_dir {
  fs::path path;
  scratch_dir() {
    path = fs::path(::testing::TempDir()) /
           ("zelvo_cli_files_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~scratch_dir() { fs::remove_all(path); }
  std::string operator/(const char* name) const { return "'" + (path / name).string() + "'"; }
};

}  // namespace

TEST(CliFiles, SavedRunLoadsAndSavesTheSame) {
  scratch_dir dir;
  const std::string cycles = files_sanitized ? "20" : "2000";
  run_result a = cli("--seed 1 --cycles " + cycles + " --save " + (dir / "a.txt") + " --save-xml " +
                         (dir / "a.xml"),
                     dir.path);
  ASSERT_EQ(a.status, 0) << a.err;
  run_result b = cli("--seed 9 --load " + (dir / "a.txt") + " --save " + (dir / "b.txt"), dir.path);
  ASSERT_EQ(b.status, 0) << b.err;
  const std::string saved = slurp(dir.path / "a.txt");
  EXPECT_EQ(saved.rfind("/*\n\tthe Zelvo Ape Simulation 0.691 beta, 30 May 2010\n", 0), 0u);
  EXPECT_EQ(slurp(dir.path / "b.txt"), saved);
  EXPECT_EQ(slurp(dir.path / "a.xml").rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
}

// After a load the world restarts around the file: the island of the saved seeds.
TEST(CliFiles, LoadRestartsAroundTheFile) {
  scratch_dir dir;
  run_result a = cli("--seed 305419896 --save " + (dir / "a.txt") + " --summary", dir.path);
  ASSERT_EQ(a.status, 0) << a.err;
  run_result b = cli("--seed 9 --load " + (dir / "a.txt") + " --summary", dir.path);
  ASSERT_EQ(b.status, 0) << b.err;
  for (const char* key : {"\"genetics\":[30818,24303]", "\"land_cells\":35825", "\"map_sum\":8512182",
                          "\"number_beings\":37", "\"errors\":[]"}) {
    EXPECT_NE(b.out.find(key), std::string::npos) << key << "\n" << b.out;
  }
}

TEST(CliFiles, RefusedLoadStopsTheRun) {
  scratch_dir dir;
  std::ofstream(dir.path / "bad.txt") << "sim{sig=23105;ver=0;};\nbng{fac=256;};\n";
  run_result r = cli("--seed 1 --load " + (dir / "bad.txt") + " --cycles 5 --save " + (dir / "out.txt") +
                         " --summary",
                     dir.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Expected byte too big"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(dir.path / "out.txt"));

  r = cli("--seed 1 --load " + (dir / "missing.txt"), dir.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("missing.txt"), std::string::npos) << r.err;
}

TEST(CliFiles, FailedSaveFails) {
  scratch_dir dir;
  run_result r = cli("--seed 1 --save " + (dir / "no/such/dir.txt"), dir.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("dir.txt"), std::string::npos) << r.err;
  r = cli("--seed 1 --save-xml " + (dir / "no/such/dir.xml"), dir.path);
  EXPECT_EQ(r.status, 1);
}
