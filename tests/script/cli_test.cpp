// zelvo-cli --script: a script that compiles drives the run, one that does not stops
// the runner with its messages, and one that fails while running is dropped and shows
// so in the summary.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cli_run.h"

namespace {

class CliScript : public ::testing::Test {
 protected:
  std::filesystem::path dir;

  void SetUp() override {
    dir = std::filesystem::path(::testing::TempDir()) /
          ("zelvo_cli_script_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::filesystem::path script(const std::string& text) {
    const std::filesystem::path path = dir / "script.zs";
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  cli_result run(const std::string& arguments) { return cli_run(arguments, dir); }
};

}  // namespace

TEST_F(CliScript, LoadedScriptDrivesTheRun) {
  const cli_result r = run("--seed 2 --script " + script("function(being){speed=0;}").string() + " --cycles 10 --summary");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"errors\":[]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"script_loaded\":true"), std::string::npos) << r.out;
}

TEST_F(CliScript, ScriptThatDoesNotCompileStopsTheRunner) {
  const cli_result r = run("--seed 7 --script " + script("function(being){x=-1;}").string() + " --cycles 5 --summary");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Unknown syntax"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(CliScript, MissingScriptFileStopsTheRunner) {
  const cli_result r = run("--seed 7 --script " + (dir / "absent.zs").string() + " --cycles 5");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("absent.zs"), std::string::npos) << r.err;
}

TEST_F(CliScript, ScriptThatFailsWhileRunningIsDropped) {
  // Seed 2 places a being that is awake at the first cycle, before dawn.
  const cli_result r = run("--seed 2 --script " + script("function(being){brain_value=300;}").string() +
                       " --cycles 3 --summary");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"errors\":[\"Brain value out of range\",\"Assign value failed\"]"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"script_loaded\":false"), std::string::npos) << r.out;
}
