// The runner's file options: a saved run loads into another world and saves the same
// file; a refused load stops the run with the reader's message; failed saves fail.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cli_run.h"
#include "files/hand_world.h"

namespace {

namespace fs = std::filesystem;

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
  cli_result a = cli_run("--seed 1 --cycles " + cycles + " --save " + (dir / "a.txt") + " --save-xml " +
                         (dir / "a.xml"),
                     dir.path);
  ASSERT_EQ(a.status, 0) << a.err;
  cli_result b = cli_run("--seed 9 --load " + (dir / "a.txt") + " --save " + (dir / "b.txt"), dir.path);
  ASSERT_EQ(b.status, 0) << b.err;
  const std::string saved = cli_slurp(dir.path / "a.txt");
  EXPECT_EQ(saved.rfind("/*\n\tthe Zelvo Ape Simulation 0.691 beta, 30 May 2010\n", 0), 0u);
  EXPECT_EQ(cli_slurp(dir.path / "b.txt"), saved);
  EXPECT_EQ(cli_slurp(dir.path / "a.xml").rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
}

// After a load the world restarts around the file: the island of the saved seeds.
TEST(CliFiles, LoadRestartsAroundTheFile) {
  scratch_dir dir;
  cli_result a = cli_run("--seed 305419896 --save " + (dir / "a.txt") + " --summary", dir.path);
  ASSERT_EQ(a.status, 0) << a.err;
  cli_result b = cli_run("--seed 9 --load " + (dir / "a.txt") + " --summary", dir.path);
  ASSERT_EQ(b.status, 0) << b.err;
  // The island, its seeds and the population are those of the saved world, not of seed 9.
  const auto saved = nlohmann::json::parse(a.out);
  const auto loaded = nlohmann::json::parse(b.out);
  for (const char* key : {"genetics", "land_cells", "map_sum", "number_beings", "errors"}) {
    EXPECT_EQ(loaded[key], saved[key]) << key;
  }
  EXPECT_EQ(loaded["genetics"], nlohmann::json::parse("[30818, 24303]"));
}

TEST(CliFiles, RefusedLoadStopsTheRun) {
  scratch_dir dir;
  std::ofstream(dir.path / "bad.txt") << "sim{sig=23105;ver=0;};\nbng{fac=256;};\n";
  cli_result r = cli_run("--seed 1 --load " + (dir / "bad.txt") + " --cycles 5 --save " + (dir / "out.txt") +
                         " --summary",
                     dir.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Expected byte too big"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(dir.path / "out.txt"));

  r = cli_run("--seed 1 --load " + (dir / "missing.txt"), dir.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("missing.txt"), std::string::npos) << r.err;
}

TEST(CliFiles, FailedSaveFails) {
  scratch_dir dir;
  cli_result r = cli_run("--seed 1 --save " + (dir / "no/such/dir.txt"), dir.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("dir.txt"), std::string::npos) << r.err;
  r = cli_run("--seed 1 --save-xml " + (dir / "no/such/dir.xml"), dir.path);
  EXPECT_EQ(r.status, 1);
}
