// The runner's checkpoints: N cycles, a checkpoint, a resumed run of M cycles gives
// what one run of N + M cycles gives (summary, native file, XML, pictures and the
// checkpoint itself); numbered checkpoints; refused resumes and option conflicts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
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
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) c = (c == '/') ? '_' : c;
    path = fs::path(::testing::TempDir()) / ("zelvo_cli_checkpoint_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~scratch_dir() { fs::remove_all(path); }
  std::string operator/(const std::string& name) const { return "'" + (path / name).string() + "'"; }
};

const std::string example_scripts = std::string(ZELVO_SOURCE_DIR) + "/examples/scripts/";

// Cycles are cut to a quarter under the sanitizers.
uint32_t cycles_of(uint32_t n) { return files_sanitized ? n / 4 : n; }

struct resume_case {
  const char* name;
  uint32_t seed;
  uint32_t before;     // N: cycles before the checkpoint
  uint32_t after;      // M: cycles of the resumed run
  const char* script;  // an example script loaded at the start, or ""
  const char* mode;    // --brain-mode at the start, or ""
  int threads_before;
  int threads_after;
};

const resume_case resume_cases[] = {
    {"plain", 5, 120, 180, "", "", 1, 1},
    {"other_seed_four_threads", 77, 200, 100, "", "", 4, 4},
    {"threads_change_at_the_break", 1234, 150, 150, "", "", 1, 4},
    {"brain_reader_script", 9, 100, 200, "brain_reader.zs", "", 4, 1},
    {"high_ground_script", 31, 160, 140, "high_ground.zs", "", 1, 4},
    {"fear", 3, 120, 120, "", "fear", 1, 4},
    {"desire", 3, 120, 120, "", "desire", 4, 1},
    {"normal", 8, 120, 120, "", "normal", 4, 4},
    {"nothing_before", 12, 0, 150, "", "", 1, 1},
    {"nothing_after", 13, 150, 0, "", "", 1, 1},
};

class CliCheckpointResume : public ::testing::TestWithParam<resume_case> {};

// Every output the runner makes after the cycles, into files named with `tag`.
std::string outputs(const scratch_dir& dir, const std::string& tag) {
  return " --summary --save " + (dir / (tag + ".txt")) + " --save-xml " + (dir / (tag + ".xml")) + " --checkpoint " +
         (dir / (tag + ".zck")) + " --terrain-png " + (dir / (tag + "-terrain.png")) + " --map-png " +
         (dir / (tag + "-map.png"));
}

TEST_P(CliCheckpointResume, ResumedRunEqualsUnbrokenRun) {
  const resume_case& c = GetParam();
  scratch_dir dir;
  std::string start = "--seed " + std::to_string(c.seed);
  if (*c.script) start += " --script '" + example_scripts + c.script + "'";
  if (*c.mode) start += std::string(" --brain-mode ") + c.mode;
  const uint32_t n = cycles_of(c.before), m = cycles_of(c.after);

  const cli_result whole = cli_run(start + " --threads " + std::to_string(c.threads_before) + " --cycles " +
                                       std::to_string(n + m) + outputs(dir, "whole"),
                                   dir.path);
  ASSERT_EQ(whole.status, 0) << whole.err;
  const cli_result first = cli_run(start + " --threads " + std::to_string(c.threads_before) + " --cycles " +
                                       std::to_string(n) + " --checkpoint " + (dir / "break.zck"),
                                   dir.path);
  ASSERT_EQ(first.status, 0) << first.err;
  const cli_result second =
      cli_run("--resume " + (dir / "break.zck") + " --threads " + std::to_string(c.threads_after) + " --cycles " +
                  std::to_string(m) + outputs(dir, "resumed"),
              dir.path);
  ASSERT_EQ(second.status, 0) << second.err;

  EXPECT_EQ(second.out, whole.out);
  if (*c.script) {
    EXPECT_NE(whole.out.find("\"script_loaded\":true"), std::string::npos) << whole.out;
  }
  for (const char* suffix : {".txt", ".xml", ".zck", "-terrain.png", "-map.png"}) {
    const std::string a = cli_slurp(dir.path / (std::string("whole") + suffix));
    EXPECT_FALSE(a.empty()) << suffix;
    EXPECT_TRUE(a == cli_slurp(dir.path / (std::string("resumed") + suffix))) << suffix << " differs";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CliCheckpointResume, ::testing::ValuesIn(resume_cases),
                         [](const ::testing::TestParamInfo<resume_case>& param) { return param.param.name; });

}  // namespace

// Numbered checkpoints count the cycles since the first start, in a resumed run too,
// and each is the checkpoint a run stopped at that cycle writes.
TEST(CliCheckpoint, EveryKCyclesNumberedFromTheFirstStart) {
  scratch_dir dir;
  const uint32_t k = cycles_of(40);
  const cli_result run = cli_run("--seed 21 --cycles " + std::to_string(3 * k) + " --checkpoint-every " +
                                     std::to_string(k) + " --checkpoint-dir " + (dir / "every") + " --summary",
                                 dir.path);
  ASSERT_EQ(run.status, 0) << run.err;
  auto numbered = [&](const char* folder, uint32_t cycle) {
    char name[32];
    std::snprintf(name, sizeof name, "cycle-%09u.zck", cycle);
    return cli_slurp(dir.path / folder / name);
  };
  const cli_result stopped =
      cli_run("--seed 21 --cycles " + std::to_string(2 * k) + " --checkpoint " + (dir / "two.zck"), dir.path);
  ASSERT_EQ(stopped.status, 0) << stopped.err;
  ASSERT_FALSE(numbered("every", k).empty());
  EXPECT_TRUE(numbered("every", 2 * k) == cli_slurp(dir.path / "two.zck"));

  const cli_result resumed = cli_run("--resume '" + (dir.path / "every").string() + "/" + "cycle-" +
                                         std::string(9 - std::to_string(k).size(), '0') + std::to_string(k) +
                                         ".zck' --cycles " + std::to_string(2 * k) + " --checkpoint-every " +
                                         std::to_string(k) + " --checkpoint-dir " + (dir / "again") + " --summary",
                                     dir.path);
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(resumed.out, run.out);
  EXPECT_TRUE(numbered("again", 2 * k) == numbered("every", 2 * k));
  EXPECT_TRUE(numbered("again", 3 * k) == numbered("every", 3 * k));
  EXPECT_TRUE(numbered("again", k).empty());
}

// The time series of a resumed run goes on with the unbroken run's cycle numbers. The
// break comes at a row after the first deaths of seed 4, so the resumed run's first row
// is seen to count from itself, and its next row is the unbroken run's.
TEST(CliCheckpoint, StatsRowsContinueTheCycleCount) {
  scratch_dir dir;
  const cli_result whole = cli_run("--seed 4 --cycles 1800 --stats - --every 600", dir.path);
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_EQ(cli_run("--seed 4 --cycles 1200 --checkpoint " + (dir / "c.zck"), dir.path).status, 0);
  const cli_result resumed = cli_run("--resume " + (dir / "c.zck") + " --cycles 600 --stats - --every 600", dir.path);
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  // The columns after the cycle: century, day, time, beings, females, males, births, deaths.
  auto counts = [](const std::string& out, const std::string& cycle) {
    const size_t at = out.find("\n" + cycle + ",");
    if (at == std::string::npos) return std::string("no row ") + cycle;
    std::string row = out.substr(at + 1, out.find('\n', at + 1) - at - 1);
    for (int column = 0; column < 7; column++) row.erase(0, row.find(',') + 1);
    return row.substr(0, row.find(',', row.find(',') + 1));
  };
  EXPECT_EQ(counts(resumed.out, "1200"), "0,0");
  EXPECT_NE(counts(whole.out, "1200"), "0,0");
  ASSERT_NE(resumed.out.find("\n1800,"), std::string::npos) << resumed.out;
  EXPECT_EQ(resumed.out.substr(resumed.out.find("\n1800,")), whole.out.substr(whole.out.find("\n1800,")));
}

TEST(CliCheckpoint, ResumeRefusesSeedAndLoadAndEveryNeedsAFolder) {
  scratch_dir dir;
  for (const std::string args :
       {"--resume x.zck --seed 1", "--resume x.zck --load x.txt", "--cycles 5 --checkpoint-every 2"}) {
    const cli_result r = cli_run(args, dir.path);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(r.err.rfind("zelvo-cli: ", 0), 0u) << r.err;
  }
}

TEST(CliCheckpoint, RefusedResumeNamesTheFileAndTheReason) {
  scratch_dir dir;
  ASSERT_EQ(cli_run("--seed 2 --save " + (dir / "native.txt"), dir.path).status, 0);
  ASSERT_EQ(cli_run("--seed 2 --cycles 3 --checkpoint " + (dir / "c.zck"), dir.path).status, 0);
  const std::string whole = cli_slurp(dir.path / "c.zck");
  {
    std::ofstream cut(dir.path / "cut.zck", std::ios::binary);
    cut << whole.substr(0, whole.size() / 2);
  }
  struct refusal {
    const char* file;
    const char* reason;
  };
  for (const refusal& r : {refusal{"native.txt", "not a checkpoint (no checkpoint magic word)"},
                           refusal{"cut.zck", "the checkpoint is cut short"},
                           refusal{"missing.zck", "the file cannot be read: No such file or directory"}}) {
    const cli_result run = cli_run("--resume " + (dir / r.file) + " --cycles 2 --summary", dir.path);
    EXPECT_EQ(run.status, 1) << r.file;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_EQ(run.err, "zelvo-cli: cannot resume from " + (dir.path / r.file).string() + ": " + r.reason + "\n");
  }
}

// The serials travel with the checkpoint: the events of a resumed run are the rows of
// the unbroken run after the checkpoint's cycle, serials and parents included.
TEST(CliCheckpoint, EventsOfAResumedRunAreTheUnbrokenRunsRest) {
  // The first births come after some days; runs that long take minutes under the
  // sanitizers, which the other resume tests already watch.
  if (files_sanitized) GTEST_SKIP() << "20,000 cycles are too long for the sanitizer build";
  scratch_dir dir;
  const uint32_t n = 10000;  // seed 3 has births and deaths after cycle 10000
  const std::string whole = "--seed 3 --cycles " + std::to_string(2 * n) + " --events " + (dir / "whole.csv");
  ASSERT_EQ(cli_run(whole, dir.path).status, 0);
  ASSERT_EQ(cli_run("--seed 3 --cycles " + std::to_string(n) + " --checkpoint " + (dir / "half.zck"), dir.path).status,
            0);
  ASSERT_EQ(
      cli_run("--resume " + (dir / "half.zck") + " --cycles " + std::to_string(n) + " --events " + (dir / "rest.csv"),
              dir.path)
          .status,
      0);
  std::ifstream all(dir.path / "whole.csv");
  std::string line, expected;
  std::getline(all, line);
  const std::string header = line;
  while (std::getline(all, line))
    if (std::stoull(line.substr(0, line.find(','))) > n) expected += line + "\n";
  const std::string rest = cli_slurp(dir.path / "rest.csv");
  ASSERT_EQ(rest.substr(0, header.size()), header);
  EXPECT_EQ(rest.substr(header.size() + 1), expected);
  EXPECT_FALSE(expected.empty()) << "no event after the checkpoint: the comparison shows nothing";
}

// A world of another capacity comes back with its capacity: its resumed run equals the
// unbroken one, and --max-beings cannot be given beside --resume.
TEST(CliCheckpoint, ACapacityOtherThanTheDefaultResumes) {
  scratch_dir dir;
  const std::string n = std::to_string(cycles_of(400));
  const cli_result whole = cli_run("--seed 5 --max-beings 300 --cycles " + std::to_string(2 * cycles_of(400)) +
                                       " --summary --save " + (dir / "whole.txt"),
                                   dir.path);
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_EQ(cli_run("--seed 5 --max-beings 300 --cycles " + n + " --checkpoint " + (dir / "half.zck"), dir.path).status,
            0);
  const cli_result rest = cli_run(
      "--resume " + (dir / "half.zck") + " --cycles " + n + " --summary --save " + (dir / "rest.txt"), dir.path);
  ASSERT_EQ(rest.status, 0) << rest.err;
  EXPECT_EQ(rest.out, whole.out);
  EXPECT_NE(rest.out.find("\"max_beings\":300"), std::string::npos) << rest.out;
  EXPECT_EQ(cli_slurp(dir.path / "rest.txt"), cli_slurp(dir.path / "whole.txt"));
  EXPECT_EQ(cli_run("--resume " + (dir / "half.zck") + " --max-beings 300 --cycles 1", dir.path).status, 2);
}

// What the native reader keeps as read (a clock of minute 1440 and day 36400, a being
// at x = 16384) the world runs with; its checkpoints, the numbered ones too, resume
// exactly as the straight run goes on.
TEST(CliCheckpoint, ValuesTheLoaderKeepsComeBack) {
  scratch_dir dir;
  ASSERT_EQ(cli_run("--seed 7 --cycles 10 --save " + (dir / "w.txt"), dir.path).status, 0);
  std::string text = cli_slurp(dir.path / "w.txt");
  const auto set = [&](const std::string& tag, const std::string& value) {
    const size_t at = text.find(tag) + tag.size();
    text.replace(at, text.find_first_of(",;", at) - at, value);
  };
  set("tim=", "1440");
  set("dat=", "36400");
  set("loc=", "16384");
  std::ofstream(dir.path / "odd.txt", std::ios::binary) << text;
  const std::string n = std::to_string(cycles_of(200));
  const cli_result whole = cli_run("--seed 1 --load " + (dir / "odd.txt") + " --cycles " +
                                       std::to_string(2 * cycles_of(200)) + " --summary --save " + (dir / "whole.txt"),
                                   dir.path);
  ASSERT_EQ(whole.status, 0) << whole.err;
  const cli_result half =
      cli_run("--seed 1 --load " + (dir / "odd.txt") + " --cycles " + n + " --checkpoint " + (dir / "half.zck") +
                  " --checkpoint-every " + n + " --checkpoint-dir " + (dir / "every"),
              dir.path);
  ASSERT_EQ(half.status, 0) << half.err;
  char numbered[64];
  std::snprintf(numbered, sizeof numbered, "every/cycle-%09u.zck", cycles_of(200));
  for (const std::string& file : {std::string("half.zck"), std::string(numbered)}) {
    SCOPED_TRACE(file);
    const cli_result rest =
        cli_run("--resume " + (dir / file) + " --cycles " + n + " --summary --save " + (dir / "rest.txt"), dir.path);
    ASSERT_EQ(rest.status, 0) << rest.err;
    EXPECT_EQ(rest.out, whole.out);
    EXPECT_EQ(cli_slurp(dir.path / "rest.txt"), cli_slurp(dir.path / "whole.txt"));
  }
}

// The same world gives the same checkpoint bytes whatever allocation carved its slots:
// the default request and --max-beings 151 hold the same 151 slots.
TEST(CliCheckpoint, TheSameWorldGivesTheSameBytes) {
  scratch_dir dir;
  ASSERT_EQ(cli_run("--seed 3 --cycles 20 --checkpoint " + (dir / "default.zck"), dir.path).status, 0);
  ASSERT_EQ(cli_run("--seed 3 --cycles 20 --max-beings 151 --checkpoint " + (dir / "asked.zck"), dir.path).status, 0);
  const std::string a = cli_slurp(dir.path / "default.zck");
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, cli_slurp(dir.path / "asked.zck"));
}
