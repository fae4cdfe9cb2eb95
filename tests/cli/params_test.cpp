// The runner's parameter options as a user types them: --param, --params (TOML),
// --list-params in its three forms, the summary's params, and every mistake one line
// with status 2.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli_run.h"

namespace {

struct scratch {
  std::filesystem::path path;
  explicit scratch(const char* name)
      : path(std::filesystem::path(testing::TempDir()) / ("zelvo_params_" + std::string(name))) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~scratch() { std::filesystem::remove_all(path); }
  std::string file(const char* name, const std::string& text) const {
    std::ofstream(path / name, std::ios::binary) << text;
    return (path / name).string();
  }
};

}  // namespace

TEST(CliParams, ParamsReachTheWorldAndTheSummary) {
  scratch dir("summary");
  // At midnight the beings sleep: the cost of sleeping shows in the first cycles.
  const std::string stats = " --stats '" + (dir.path / "stats.csv").string() + "' --every 10";
  const cli_result plain = cli_run("--seed 7 --cycles 20 --summary" + stats, dir.path);
  const std::string plain_stats = cli_slurp(dir.path / "stats.csv");
  const cli_result same = cli_run("--seed 7 --cycles 20 --param sleep_cost=1 --summary" + stats, dir.path);
  EXPECT_EQ(cli_slurp(dir.path / "stats.csv"), plain_stats);
  const cli_result fed =
      cli_run("--seed 7 --cycles 20 --param sleep_cost=3 --param old_age=40 --summary" + stats, dir.path);
  EXPECT_NE(cli_slurp(dir.path / "stats.csv"), plain_stats);  // a lower mean energy
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(fed.status, 0) << fed.err;
  EXPECT_EQ(plain.out, same.out);  // a value given at its default changes nothing
  const auto a = nlohmann::json::parse(plain.out);
  const auto b = nlohmann::json::parse(fed.out);
  EXPECT_EQ(a["params"], nlohmann::json::object());
  EXPECT_EQ(b["params"], nlohmann::json::parse(R"({"sleep_cost": 3, "old_age": 40})"));
}

TEST(CliParams, AFileAndTheCommandLineTogether) {
  scratch dir("file");
  const std::string toml = dir.file("levers.toml", "# levers\nmeal_energy = 480\n\nold_age = 40 # years\n");
  const cli_result r = cli_run("--seed 7 --cycles 10 --params '" + toml + "' --param old_age=50 --summary", dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out)["params"], nlohmann::json::parse(R"({"meal_energy": 480, "old_age": 50})"));
}

// The reader takes a file from disk without its comments, all but those that open it:
// the parameter block after the header comment comes back with --load, and a --param
// given beside the load wins over the file's value.
TEST(CliParams, ALoadedFileBringsItsParameters) {
  scratch dir("load");
  const std::string saved = (dir.path / "levered.txt").string();
  ASSERT_EQ(cli_run("--seed 7 --cycles 10 --param meal_energy=480 --param old_age=40 --save '" + saved + "'", dir.path)
                .status,
            0);
  const cli_result loaded = cli_run("--seed 3 --load '" + saved + "' --summary", dir.path);
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  EXPECT_EQ(nlohmann::json::parse(loaded.out)["params"],
            nlohmann::json::parse(R"({"meal_energy": 480, "old_age": 40})"));
  const cli_result pinned = cli_run("--seed 3 --load '" + saved + "' --param old_age=35 --summary", dir.path);
  ASSERT_EQ(pinned.status, 0) << pinned.err;
  EXPECT_EQ(nlohmann::json::parse(pinned.out)["params"],
            nlohmann::json::parse(R"({"meal_energy": 480, "old_age": 35})"));
}

TEST(CliParams, MistakesAreOneLineAndStatus2) {
  scratch dir("mistakes");
  struct row {
    std::string args;
    std::string says;
  };
  const row rows[] = {
      {"--param meal_enrgy=3", "--param meal_enrgy=3: unknown parameter \"meal_enrgy\" (did you mean meal_energy?)"},
      {"--param meal_energy=1024", "parameter meal_energy must lie in 0 .. 1023, not 1024"},
      {"--param meal_energy", "a parameter is given as NAME=VALUE"},
      {"--params '" + dir.file("a.toml", "meal_energy = 4.5\n") + "'",
       "a.toml:1: parameter meal_energy takes a whole number"},
      {"--params '" + dir.file("b.toml", "\n\nold_agee = 3\n") + "'",
       "b.toml:3: unknown parameter \"old_agee\" (did you mean old_age?)"},
      {"--params '" + dir.file("c.toml", "meal_energy = \n") + "'", "c.toml:1: "},
      {"--params '" + dir.file("d.toml", "[levers]\nmeal_energy = 3\n") + "'", "unknown parameter \"levers\""},
      {"--params '" + dir.file("e.toml", "meal_energy = 2000\n") + "'", "must lie in 0 .. 1023, not 2000"},
      {"--params '" + (dir.path / "none.toml").string() + "'", "none.toml"},
      {"--format markdown", "--format needs --list-params"},
      {"--list-params --format html", "--format"},
  };
  for (const row& r : rows) {
    const cli_result c = cli_run(r.args + " --seed 1", dir.path);
    EXPECT_EQ(c.status, 2) << r.args;
    EXPECT_NE(c.err.find(r.says), std::string::npos) << r.args << ": " << c.err;
    EXPECT_EQ(c.err.find('\n'), c.err.size() - 1) << r.args << ": " << c.err;
    EXPECT_TRUE(c.out.empty());
  }
}

TEST(CliParams, TheListInItsThreeForms) {
  scratch dir("list");
  const cli_result text = cli_run("--list-params", dir.path);
  const cli_result csv = cli_run("--list-params --format csv", dir.path);
  const cli_result markdown = cli_run("--list-params --format markdown", dir.path);
  ASSERT_EQ(text.status, 0);
  ASSERT_EQ(csv.status, 0);
  ASSERT_EQ(markdown.status, 0);
  EXPECT_EQ(csv.out.substr(0, csv.out.find('\n')), "name,default,minimum,maximum,unit,meaning");
  EXPECT_NE(csv.out.find("\nmeal_energy,240,0,1023,energy,The energy one cycle of eating gives.\n"), std::string::npos);
  EXPECT_NE(text.out.find("meal_energy"), std::string::npos);
  // The parameters page of the docs is this listing, so the two cannot drift apart.
  EXPECT_EQ(markdown.out, cli_slurp(std::filesystem::path(ZELVO_SOURCE_DIR) / "docs/parameters.md"))
      << "regenerate it: zelvo-cli --list-params --format markdown > docs/parameters.md";
  // One line a parameter in the text and CSV forms, after their header.
  const auto lines = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n'); };
  EXPECT_EQ(lines(text.out), lines(csv.out));
}
