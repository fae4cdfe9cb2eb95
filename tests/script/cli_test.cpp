// zelvo-cli --script: a script that compiles drives the run, one that does not stops
// the runner with its messages, and one that fails while running is dropped and shows
// so in the summary.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// Where compiling stopped, as FILE:LINE:COLUMN with the error list's first message and
// the token there, before the messages as they always were.
TEST_F(CliScript, CompileErrorsTellLineColumnAndToken) {
  struct stop_case {
    std::string text;
    std::string line;
  };
  const std::vector<stop_case> cases = {
      {"function(being){\n  speed=8;\n  x=-1;\n}\n", "script.zs:3:4: Unknown syntax near \"=-\""},
      {"/* a\n   comment */ function(being){\n  x = 99999;\n}", "script.zs:3:7: Number out of range near \"99999\""},
      {"function(being){\n  x=1;\n  y=$;\n}", "script.zs:3:5: Unknown syntax near \"$\""},
  };
  for (const stop_case& c : cases) {
    const cli_result r = run("--seed 7 --script " + script(c.text).string() + " --cycles 5");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.line + "\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("does not compile"), std::string::npos) << r.err;
  }
}

// A run that fails is told of with its cycle, its being's slot and its line; the run
// goes on with the built-in behaviour as before.
TEST_F(CliScript, RunTimeFailureTellsCycleSlotAndLine) {
  const std::string text = "function(being){\n  speed=8;\n  brain_x=1;\n  brain_value=300;\n}\n";
  const cli_result r = run("--seed 2 --script " + script(text).string() + " --cycles 3 --summary");
  EXPECT_EQ(r.status, 0) << r.err;
  // Seed 2 has a being awake in the first cycle (see ScriptThatFailsWhileRunningIsDropped).
  const std::string line = "script.zs:4: the script failed in cycle 1 for the being in slot ";
  const size_t at = r.err.find(line);
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_NE(r.err.find(": Brain value out of range, Assign value failed; the built-in behaviour", at), std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("\"script_loaded\":false"), std::string::npos) << r.out;
  // A script that never fails says nothing.
  const cli_result quiet = run("--seed 2 --script " + script("function(being){speed=8;}").string() + " --cycles 3");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
}

TEST_F(CliScript, CheckScriptCompilesOnly) {
  struct check_case {
    std::string text;
    int status;
    std::vector<std::string> said;
  };
  const std::vector<check_case> cases = {
      {"function(being){speed=8;}", 0, {"compiles, 0 warnings"}},
      {"function(being){\n  x=-1;\n}", 1, {"script.zs:2:4: Unknown syntax near \"=-\"", "does not compile"}},
      {"function(being){\n  facng=facing+2;\n}",
       0,
       {"script.zs:2:3: warning: \"facng\" is assigned but never read; did you mean \"facing\"?", "compiles, 1 warning\n"}},
      // Blocks still open at the end (issue of a run going past the end of the script).
      {"function(being){\n  if(speed>1){\n    speed=1;\n",
       0,
       {"script.zs:1:16: warning: this block is never closed", "script.zs:2:14: warning: this block is never closed",
        "compiles, 2 warnings"}},
      {"function(being){speed=1;}\n}", 0, {"script.zs:2:1: warning: this \"}\" closes no block"}},
  };
  for (const check_case& c : cases) {
    SCOPED_TRACE(c.text);
    const cli_result r = run("--check-script " + script(c.text).string() + " --summary");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");  // nothing else runs
    for (const std::string& s : c.said) EXPECT_NE(r.err.find(s), std::string::npos) << r.err;
  }
  const cli_result absent = run("--check-script " + (dir / "absent.zs").string());
  EXPECT_EQ(absent.status, 1);
  EXPECT_NE(absent.err.find("absent.zs"), std::string::npos) << absent.err;
}

// The typo warning also comes when the script drives a run; the run is unchanged.
TEST_F(CliScript, WarningsOfALoadedScript) {
  const cli_result warned = run("--seed 2 --script " + script("function(being){\nspeeed=8;\n}").string() +
                                " --cycles 3 --summary");
  EXPECT_EQ(warned.status, 0);
  EXPECT_NE(warned.err.find("script.zs:2:1: warning: \"speeed\" is assigned but never read; did you mean \"speed\"?"),
            std::string::npos)
      << warned.err;
  const cli_result clean =
      run("--seed 2 --script " + script("function(being){\nspeeed=8;speeed=speeed;\n}").string() + " --cycles 3 --summary");
  EXPECT_EQ(clean.err, "");
  EXPECT_EQ(warned.out, clean.out);
}

// A script larger than any that could compile is refused before it is read whole.
TEST_F(CliScript, OversizedScriptIsRefused) {
  const std::filesystem::path path = dir / "script.zs";
  {
    std::ofstream out(path, std::ios::binary);
    out << "function(being){speed=8;}";
    out << std::string((4u << 20) - 10, ' ');
  }
  const cli_result r = run("--seed 2 --script " + path.string() + " --cycles 1");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("it is 4194319 bytes, more than the 4194304 bytes a script can be"), std::string::npos) << r.err;
}
