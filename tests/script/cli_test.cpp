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
  const cli_result r =
      run("--seed 2 --script " + script("function(being){speed=0;}").string() + " --cycles 10 --summary");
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
  const cli_result r =
      run("--seed 2 --script " + script("function(being){brain_value=300;}").string() + " --cycles 3 --summary");
  EXPECT_EQ(r.status, 3) << r.err;  // every output written, but not the scripted run asked for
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
  EXPECT_EQ(r.status, 3) << r.err;
  // Seed 2 has a being awake in the first cycle (see ScriptThatFailsWhileRunningIsDropped).
  const std::string line = "script.zs:4: the script failed in cycle 1 for the being in slot ";
  const size_t at = r.err.find(line);
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_NE(r.err.find(": Brain value out of range, Assign value failed; the built-in behaviour", at),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("\"script_loaded\":false"), std::string::npos) << r.out;
  const size_t slot = at + line.size();
  EXPECT_NE(r.out.find(",\"ended\":\"completed\",\"script\":{\"cycle\":1,\"being\":" +
                       r.err.substr(slot, r.err.find(':', slot) - slot) +
                       ",\"line\":4,\"message\":\"Brain value out of range, Assign value failed\"},"),
            std::string::npos)
      << r.out;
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
       {"script.zs:2:3: warning: \"facng\" is assigned but never read; did you mean \"facing\"?",
        "compiles, 1 warning\n"}},
      // Blocks still open at the end (issue of a run going past the end of the script):
      // the runs on the scratch worlds show that the being's slow steps skip the block
      // and find no end to it.
      {"function(being){\n  if(speed>1){\n    speed=1;\n",
       1,
       {"script.zs:1:16: warning: this block is never closed", "script.zs:2:14: warning: this block is never closed",
        "script.zs:2:3: No } to end of file (in 4 of 4 scratch worlds;"}},
      {"function(being){speed=1;}\n}",
       1,
       {"script.zs:2:1: warning: this \"}\" closes no block",
        "script.zs:2:1: Too many } (every run of the script fails here)"}},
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
  const cli_result warned =
      run("--seed 2 --script " + script("function(being){\nspeeed=8;\n}").string() + " --cycles 3 --summary");
  EXPECT_EQ(warned.status, 0);
  EXPECT_NE(warned.err.find("script.zs:2:1: warning: \"speeed\" is assigned but never read; did you mean \"speed\"?"),
            std::string::npos)
      << warned.err;
  const cli_result clean = run("--seed 2 --script " + script("function(being){\nspeeed=8;speeed=speeed;\n}").string() +
                               " --cycles 3 --summary");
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

// --script-failure stop ends the cycles after the one whose run failed: the outputs are
// those of a run of that many cycles (the time series' last row at that cycle), the
// summary says why it ended, and the status is 3 as when the run goes on.
TEST_F(CliScript, ScriptFailureStopEndsTheRunThere) {
  // Seed 5 has no being awake until its first dawn; the failure comes at the first
  // being's first run, whichever cycle that is.
  const std::string failing =
      script("function(being){\n  select_being = number_beings;\n  x = location_x;\n}\n").string();
  const cli_result going = run("--seed 5 --script " + failing + " --cycles 800 --summary");
  ASSERT_EQ(going.status, 3) << going.err;
  const std::string mark = "\"script\":{\"cycle\":";
  const size_t at = going.out.find(mark);
  ASSERT_NE(at, std::string::npos) << going.out;
  const std::string cycle = going.out.substr(at + mark.size(), going.out.find(',', at) - at - mark.size());
  ASSERT_GT(std::stoul(cycle), 1u);
  EXPECT_NE(going.out.find("\"cycles_asked\":800,\"cycles_run\":800,\"ended\":\"completed\""), std::string::npos);

  const std::filesystem::path stats = dir / "stats.csv", save = dir / "stopped.txt", whole = dir / "whole.txt";
  const cli_result stopped = run("--seed 5 --script " + failing + " --cycles 800 --script-failure stop --summary" +
                                 " --stats " + stats.string() + " --every 100 --save " + save.string());
  EXPECT_EQ(stopped.status, 3) << stopped.err;
  EXPECT_NE(stopped.err.find("script.zs:3: the script failed in cycle " + cycle), std::string::npos) << stopped.err;
  EXPECT_NE(stopped.err.find("the run stops there (--script-failure stop)"), std::string::npos) << stopped.err;
  EXPECT_NE(stopped.out.find("\"cycles_asked\":800,\"cycles_run\":" + cycle + ",\"ended\":\"script failed\""),
            std::string::npos)
      << stopped.out;
  const std::string rows = cli_slurp(stats);
  EXPECT_EQ(rows.substr(rows.rfind('\n', rows.size() - 2) + 1, cycle.size() + 1), cycle + ",");
  // The world is that of a run asked for exactly those cycles.
  const cli_result exact = run("--seed 5 --script " + failing + " --cycles " + cycle + " --save " + whole.string());
  EXPECT_EQ(exact.status, 3);
  EXPECT_EQ(cli_slurp(save), cli_slurp(whole));
  // Without a script there is nothing to stop for, and the option needs one.
  EXPECT_EQ(run("--seed 5 --cycles 3 --script-failure stop").status, 2);
  EXPECT_EQ(run("--seed 5 --script " + failing + " --cycles 3 --script-failure halt").status, 2);
}

// A checkpoint carries its script with its line map, and a failure before it: a run
// resumed before or after the script fails ends as the unbroken run does, with status
// 3, the same summary (its script object, line included) and the same report.
TEST_F(CliScript, ScriptThatFailsAroundAResume) {
  const std::string failing =
      script("function(being){\n  select_being = number_beings;\n  x = location_x;\n}\n").string();
  const cli_result whole = run("--seed 5 --script " + failing + " --cycles 800 --summary");
  ASSERT_EQ(whole.status, 3) << whole.err;
  ASSERT_NE(whole.out.find("\"script\":{\"cycle\":"), std::string::npos) << whole.out;
  ASSERT_NE(whole.out.find("\"line\":3,"), std::string::npos) << whole.out;
  const auto report = [](const std::string& err) {  // the failure's line, from the script's line on
    const size_t at = err.find(":3: the script failed in cycle ");
    return at == std::string::npos ? std::string() : err.substr(at, err.find('\n', at) - at);
  };
  ASSERT_FALSE(report(whole.err).empty()) << whole.err;
  for (const int before : {10, 400}) {  // the script fails in cycle 352
    SCOPED_TRACE(before);
    const std::filesystem::path checkpoint = dir / ("at" + std::to_string(before) + ".zck");
    const cli_result first = run("--seed 5 --script " + failing + " --cycles " + std::to_string(before) +
                                 " --checkpoint " + checkpoint.string());
    EXPECT_EQ(first.status, before < 352 ? 0 : 3) << first.err;
    const cli_result resumed =
        run("--resume " + checkpoint.string() + " --cycles " + std::to_string(800 - before) + " --summary");
    EXPECT_EQ(resumed.status, 3) << resumed.err;
    EXPECT_EQ(resumed.out, whole.out);
    EXPECT_NE(resumed.err.find("the script of " + checkpoint.string() + ":"), std::string::npos) << resumed.err;
    EXPECT_EQ(report(resumed.err), report(whole.err));
  }
}

// --check-script finds what fails on every world: from the code where the walk of it
// can tell, else by running it on scratch worlds (a test whose way the walk cannot
// know); either is an error at FILE:LINE:COLUMN (never line 0).
TEST_F(CliScript, CheckScriptCatchesWhatFailsOnEveryWorld) {
  struct run_case {
    std::string text;
    std::string said;  // the line, from its place on
  };
  const std::string walked = " (every run of the script fails here)";
  const std::string scratch = " (in 4 of 4 scratch worlds;";
  const std::vector<run_case> cases = {
      {"function(being){\n  x=1+2+3;\n}\n", "script.zs:2:3: Wrong end" + walked},
      {"function(helper){\n  speed=1;\n}\n", "script.zs:3:1: No being code" + walked},
      {"function(being){\n  speed=1;\n  else\n}\n", "script.zs:3:3: Input variable without equals" + walked},
      {"function(being){\n  x1=2;\n}\n", "script.zs:2:3: Input variable without equals" + walked},
      {"run(helper);\nfunction(helper){ speed=1; }\nfunction(being){ speed=2; }\n",
       "script.zs:1:1: Function out of range" + walked},
      // energy is never above 3840, which the walk does not know.
      {"function(being){\n  if(energy<5000){\n    x=1+2+3;\n  }\n}\n", "script.zs:3:5: Wrong end" + scratch},
  };
  for (const run_case& c : cases) {
    SCOPED_TRACE(c.text);
    const cli_result r = run("--check-script " + script(c.text).string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("compiles but fails when it runs, on every world"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(":0:"), std::string::npos) << r.err;
  }
  // A script that runs cleanly there passes as before.
  const cli_result clean = run("--check-script " + script("function(being){\n  speed=8;\n}\n").string());
  EXPECT_EQ(clean.status, 0) << clean.err;
  EXPECT_EQ(clean.err.find("scratch"), std::string::npos) << clean.err;
}
