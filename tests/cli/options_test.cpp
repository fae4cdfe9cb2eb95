// The runner's refusals before anything runs: the message and status of each bad option
// or combination, output paths tried before the first cycle, the version, the bare
// usage, the row offset of the time series and the warning for an island with no land.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"

namespace {

namespace fs = std::filesystem;

struct options_dir {
  fs::path path;
  options_dir() {
    path = fs::path(::testing::TempDir()) / ("zelvo_cli_options_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~options_dir() { fs::remove_all(path); }
  std::string operator/(const char* name) const { return "'" + (path / name).string() + "'"; }
};

size_t lines_of(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace

// Each mistake is one line on standard error that names the option and what it must
// be, status 2, and nothing on standard output. None of these would end within the
// test's time if it ran: the cycles are there to show that nothing ran.
TEST(CliOptions, MistakesAreRefusedInWords) {
  options_dir dir;
  const std::string forever = " --cycles 1000000000000";
  const struct {
    std::string args;
    std::string says;
  } cases[] = {
      {"--every 0 --stats -", "--every must be a whole number of at least 1, not \"0\""},
      {"--every 1.5 --stats -", "--every must be a whole number of at least 1, not \"1.5\""},
      {"--cycles 18446744073709551616", "--cycles must be a whole number of at most 18446744073709551615"},
      {"--cycles " + std::string(309, '9'), "not \"999999999999999999999999999999...\" (309 characters)"},
      {"--cycles -1", "--cycles must be a whole number of at least 0, not \"-1\""},
      {"--seed 4294967296", "--seed must be a whole number from 0 to 4294967295"},
      {"--seed x", "--seed must be a whole number from 0 to 4294967295, not \"x\""},
      {"--select -2", "--select must be a whole number from -1 to 2147483647, not \"-2\""},
      {"--threads 65", "--threads must be a whole number from 1 to 64, not \"65\""},
      {"--movie " + (dir / "a.gif") + " --fps 0", "--fps must be a whole number from 1 to 60"},
      {"--snapshot-every 0 --snapshot-dir " + (dir / "s"), "--snapshot-every must be a whole number of at least 1"},
      {"--stats - --every 10 --stats-offset -5", "--stats-offset must be a whole number of at least 0"},
      {"--brain-mode calm", "--brain-mode must be fear, desire or normal (or 1, 2, 3), not \"calm\""},
      {"--movie " + (dir / "a.gif") + " --movie-view top", "--movie-view must be both, terrain or map, not \"top\""},
      {"--lineage " + (dir / "l.csv") + " --lineage-format nexml",
       "--lineage-format must be csv, alife, newick or newick-paternal, not \"nexml\""},
      {"--lineage-format alife", "--lineage-format needs --lineage"},
      {"--every 10", "--every needs --stats"},
      {"--stats - --stats-offset 5", "--stats-offset needs --every"},
      {"--snapshot-dir " + (dir / "s"), "--snapshot-dir needs --snapshot-every"},
      {"--snapshot-every 10", "--snapshot-every needs --snapshot-dir"},
      {"--movie-every 5", "--movie-every needs --movie"},
      {"--fps 30", "--fps needs --movie"},
      {"--no-weather", "--no-weather needs --terrain-png, --map-png or --movie"},
      {"--stats - --summary", "--stats - and --summary would both write to standard output"},
      {"--save /dev/stdout --summary", "--save /dev/stdout and --summary would both write to standard output"},
      {"--stats - --save-xml /dev/stdout", "would both write to standard output"},
      {"--save " + (dir / "w.txt") + " --save-xml " + (dir / "./w.txt"),
       "--save " + (dir.path / "w.txt").string() + " and --save-xml "},
      {"--save ''", "--save needs a name, and the one given is empty"},
      {"--load ''", "--load needs a name, and the one given is empty"},
      {"--script ''", "--script needs a name, and the one given is empty"},
      {"--stats ''", "--stats needs a name, and the one given is empty"},
      {"--movie ''", "--movie needs a name, and the one given is empty"},
  };
  for (const auto& c : cases) {
    std::string args = c.args;
    if (args.find("--seed") == std::string::npos) args += " --seed 1";
    if (args.find("--cycles") == std::string::npos) args += forever;
    const cli_result r = cli_run(args, dir.path);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_EQ(r.err.rfind("zelvo-cli: ", 0), 0u) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(lines_of(r.err), 1u) << c.args << ": " << r.err;
  }
  // The same value where it is allowed, and devices that any number of outputs share.
  EXPECT_EQ(cli_run("--seed 1 --select -1 --summary", dir.path).status, 0);
  EXPECT_EQ(cli_run("--seed 1 --cycles 18446744073709551615 --save /nope/x", dir.path).status, 1);
  EXPECT_EQ(cli_run("--seed 1 --save /dev/null --save-xml /dev/null --stats /dev/null", dir.path).status, 0);
}

// A bad output path fails at once, before the first of a run's cycles, with the option,
// the path and the reason; and the place tried holds nothing afterwards.
TEST(CliOptions, OutputPathsAreTriedBeforeTheFirstCycle) {
  options_dir dir;
  fs::create_directory(dir.path / "folder");
  std::ofstream(dir.path / "file") << "x";
  fs::create_directory(dir.path / "locked");
  fs::permissions(dir.path / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  const bool root = geteuid() == 0;  // root writes a folder whatever its permission bits
  const std::string missing = (dir.path / "missing").string();
  const struct {
    std::string args;
    std::string says;
  } cases[] = {
      {"--save " + (dir / "missing/w.txt"),
       "--save " + missing + "/w.txt cannot be written: the folder " + missing + " does not exist"},
      {"--save-xml " + (dir / "folder"),
       "--save-xml " + (dir.path / "folder").string() + " cannot be written: it is a folder"},
      {"--stats " + (dir / "missing/s.csv"), "the folder " + missing + " does not exist"},
      {"--terrain-png " + (dir / "file/t.png"), "a part of the path is not a folder"},
      {"--map-png /sys/zelvo_cli_map.png", "the folder /sys cannot be written"},
      {"--snapshot-every 10 --snapshot-dir " + (dir / "file"), "cannot be written: it is not a folder"},
      {"--save " + (dir / "locked/w.txt"), root ? "" : "locked cannot be written (Permission denied)"},
  };
  for (const auto& c : cases) {
    if (c.says.empty()) continue;
    const cli_result r = cli_run("--seed 1 --cycles 1000000000000 --summary " + c.args, dir.path);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
  }
  // The terrain picture's own message still comes first.
  const cli_result picture = cli_run("--seed 1 --terrain-png " + (dir / "missing/t.png"), dir.path);
  EXPECT_EQ(picture.err.rfind("zelvo-cli: Terrain picture not written\n", 0), 0u) << picture.err;
  fs::permissions(dir.path / "locked", fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(dir.path / "folder"));
  EXPECT_TRUE(fs::is_empty(dir.path / "locked"));
  EXPECT_FALSE(fs::exists(dir.path / "missing"));
  // A snapshot folder that is not there yet is made, and only the snapshots go in.
  ASSERT_EQ(cli_run("--seed 1 --cycles 20 --snapshot-every 10 --snapshot-dir " + (dir / "new/snaps"), dir.path).status,
            0);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path / "new/snaps")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"cycle-000000010.txt", "cycle-000000020.txt"}));
}

// --version prints the version of the project's CMakeLists.txt, and nothing else runs.
TEST(CliOptions, VersionIsTheProjects) {
  options_dir dir;
  std::ifstream lists(std::string(ZELVO_SOURCE_DIR) + "/CMakeLists.txt");
  std::stringstream text;
  text << lists.rdbuf();
  std::smatch match;
  const std::string source = text.str();
  ASSERT_TRUE(std::regex_search(source, match, std::regex(R"(project\(zelvo VERSION ([0-9.]+))")));
  const cli_result r = cli_run("--version", dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "zelvo-cli " + match[1].str() + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(cli_run("--version --cycles 1000000000000", dir.path).status, 0);
}

// The runner with no option at all says how to start, on standard error, status 2.
TEST(CliOptions, NoOptionGivesAShortUsage) {
  options_dir dir;
  const cli_result r = cli_run("", dir.path);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("usage: zelvo-cli ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("--help"), std::string::npos);
  EXPECT_LE(lines_of(r.err), 4u);
}

// With an offset O the rows fall at O, O + K, O + 2K besides the first and the last.
TEST(CliOptions, StatsOffsetMovesTheRows) {
  options_dir dir;
  const cli_result r = cli_run("--seed 305419896 --cycles 250 --stats - --every 100 --stats-offset 30", dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<long long> cycles;
  std::istringstream rows(r.out);
  std::string line;
  std::getline(rows, line);  // the header
  while (std::getline(rows, line)) cycles.push_back(std::stoll(line));
  EXPECT_EQ(cycles, (std::vector<long long>{0, 30, 130, 230, 250}));
  // At --every 1440 the offset 720 gives every noon: minute 720 of the clock.
  const cli_result noon = cli_run("--seed 7 --cycles 3000 --stats - --every 1440 --stats-offset 720", dir.path);
  ASSERT_EQ(noon.status, 0);
  EXPECT_NE(noon.out.find("\n720,0,0,720,"), std::string::npos) << noon.out;
  EXPECT_NE(noon.out.find("\n2160,0,1,720,"), std::string::npos) << noon.out;
}

// Seeds below 65536 make their island from the seed's lowest nine bits: s and s + 512
// share one, and every multiple of 512 gives the island with no land, which the runner
// warns about on standard error (the run itself goes on as ever).
TEST(CliOptions, IslandWithoutLandIsWarnedOf) {
  options_dir dir;
  const cli_result empty = cli_run("--seed 1024 --summary", dir.path);
  ASSERT_EQ(empty.status, 0);
  EXPECT_NE(empty.out.find("\"land_cells\":0,"), std::string::npos) << empty.out;
  EXPECT_NE(empty.err.find("warning: the island (genetics 0, 0) has no land"), std::string::npos) << empty.err;
  const cli_result a = cli_run("--seed 77 --summary", dir.path);
  const cli_result b = cli_run("--seed 589 --summary", dir.path);
  ASSERT_EQ(a.status, 0);
  EXPECT_EQ(a.err, "");
  const auto ja = nlohmann::json::parse(a.out), jb = nlohmann::json::parse(b.out);
  for (const char* key : {"genetics", "land_cells", "map_sum"}) EXPECT_EQ(ja[key], jb[key]) << key;
  EXPECT_GT(ja["land_cells"], 0);
}
