// The headless runner as a user runs it: options, exit statuses, the summary and
// byte-for-byte repeatable runs.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {
struct result {
  int status;
  std::string out;
};

// Runs zelvo-cli with the given arguments; standard error goes to `err_file` if given.
result run(const std::string& args, const std::string& err_file = "/dev/null") {
  const std::string command = std::string(ZELVO_CLI) + " " + args + " 2>" + err_file;
  FILE* pipe = popen(command.c_str(), "r");
  result r{-1, {}};
  if (!pipe) return r;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  const int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}
}  // namespace

TEST(Cli, SummaryOfTheFirstStart) {
  const result r = run("--seed 305419896 --summary");
  ASSERT_EQ(r.status, 0);
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["genetics"], nlohmann::json::parse("[30818, 24303]"));
  EXPECT_EQ(j["land_cells"], 35825);
  EXPECT_EQ(j["map_sum"], 8512182);
  EXPECT_EQ(j["number_beings"], 37);
  EXPECT_EQ(j["max_beings"], 151);
  EXPECT_EQ(j["selected_being"], 0);
  EXPECT_EQ(j["time"], 0);
  EXPECT_EQ(j["errors"], nlohmann::json::array());
  EXPECT_EQ(j["script_loaded"], false);
  const char* keys[] = {"genetics",   "time",          "day",        "century",    "number_beings", "max_beings",
                        "selected_being", "ratio_female", "ratio_male", "sample_cycles", "land_cells",  "map_sum",
                        "weather_sum", "weather_total", "brain_sum", "errors",     "script_loaded"};
  EXPECT_EQ(j.size(), std::size(keys));
  for (const char* k : keys) EXPECT_TRUE(j.contains(k)) << k;
}

TEST(Cli, RunsAreRepeatable) {
  const result a = run("--seed 42 --cycles 1500 --summary");
  const result b = run("--seed 42 --cycles 1500 --summary");
  ASSERT_EQ(a.status, 0);
  EXPECT_EQ(a.out, b.out);
  const auto j = nlohmann::json::parse(a.out);
  EXPECT_EQ(j["time"], 1500 - 1440);
  EXPECT_EQ(j["day"], 1);
  EXPECT_GT(j["sample_cycles"].get<uint32_t>(), 0u);  // the first window closed after 11 s
}

TEST(Cli, BrainModeChangesOnlyTheBrains) {
  const auto normal = nlohmann::json::parse(run("--seed 7 --cycles 30 --summary").out);
  const auto fear = nlohmann::json::parse(run("--seed 7 --cycles 30 --brain-mode fear --summary").out);
  const auto fear1 = nlohmann::json::parse(run("--seed 7 --cycles 30 --brain-mode 1 --summary").out);
  EXPECT_EQ(fear, fear1);
  EXPECT_NE(normal["brain_sum"], fear["brain_sum"]);
  EXPECT_EQ(normal["map_sum"], fear["map_sum"]);
}

TEST(Cli, WallClockSeedIsReported) {
  const std::string err = testing::TempDir() + "cli_seed.txt";
  const result r = run("--summary", err);
  ASSERT_EQ(r.status, 0);
  FILE* f = std::fopen(err.c_str(), "r");
  ASSERT_NE(f, nullptr);
  unsigned seed = 0;
  EXPECT_EQ(std::fscanf(f, "zelvo-cli: seed %u", &seed), 1);
  std::fclose(f);
  const auto again = run("--seed " + std::to_string(seed) + " --summary");
  EXPECT_EQ(nlohmann::json::parse(again.out)["genetics"], nlohmann::json::parse(r.out)["genetics"]);
}

TEST(Cli, BadOptionsAndHelp) {
  const char* bad[] = {"--seed x", "--seed 4294967296", "--cycles -1", "--brain-mode calm", "--nonsense"};
  for (const char* b : bad) {
    const std::string err = testing::TempDir() + "cli_err.txt";
    const result r = run(b, err);
    EXPECT_EQ(r.status, 2) << b;
    EXPECT_TRUE(r.out.empty()) << b;
    FILE* f = std::fopen(err.c_str(), "r");
    ASSERT_NE(f, nullptr);
    int lines = 0;
    for (int c; (c = std::fgetc(f)) != EOF;) lines += c == '\n';
    std::fclose(f);
    EXPECT_EQ(lines, 1) << b;
  }
  const result help = run("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--seed", "--cycles", "--brain-mode", "--summary"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
}
