// The headless runner as a user runs it: options, exit statuses, the summary and
// byte-for-byte repeatable runs.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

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
  // The keys in their order: the world's readings as they always were, then how the run
  // ended, then the census and the run's births and deaths, then the parameters that are
  // not at their defaults.
  const char* keys[] = {
      "genetics",     "time",       "day",           "century",      "number_beings", "max_beings",  "selected_being",
      "ratio_female", "ratio_male", "sample_cycles", "land_cells",   "map_sum",       "weather_sum", "weather_total",
      "brain_sum",    "errors",     "script_loaded", "cycles_asked", "cycles_run",    "ended",       "script",
      "females",      "males",      "births",        "deaths",       "mean_energy",   "params"};
  const auto ordered = nlohmann::ordered_json::parse(r.out);
  ASSERT_EQ(ordered.size(), std::size(keys));
  size_t k = 0;
  for (const auto& item : ordered.items()) EXPECT_EQ(item.key(), keys[k++]);
  EXPECT_EQ(j["cycles_asked"], 0);
  EXPECT_EQ(j["cycles_run"], 0);
  EXPECT_EQ(j["ended"], "completed");
  EXPECT_TRUE(j["script"].is_null());
  EXPECT_EQ(j["females"].get<int>() + j["males"].get<int>(), 37);
  EXPECT_EQ(j["births"], 0);
  EXPECT_EQ(j["deaths"], 0);
  EXPECT_EQ(j["params"], nlohmann::json::object());  // every parameter at its default
}

// The census of the summary is the time series' last row: females, males and the mean
// energy as the row has them, births and deaths the sums of the rows' columns. The world
// is a start moved to day 100, where every being is old enough to be a mother.
TEST(Cli, SummaryCensusIsTheTimeSeries) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "zelvo_cli_census";
  std::filesystem::create_directories(dir);
  const std::filesystem::path start = dir / "start.txt", old = dir / "old.txt", stats = dir / "stats.csv";
  ASSERT_EQ(run("--seed 305419896 --cycles 480 --save '" + start.string() + "'").status, 0);
  std::string text;
  {
    std::ifstream in(start, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_NE(text.find("dat=0,0;"), std::string::npos);
  text.replace(text.find("dat=0,0;"), 8, "dat=100,0;");
  std::ofstream(old, std::ios::binary) << text;
  const result s =
      run("--seed 1 --load '" + old.string() + "' --cycles 700 --every 100 --stats '" + stats.string() + "' --summary");
  ASSERT_EQ(s.status, 0);
  std::ifstream rows(stats);
  std::string line, last;
  uint64_t births = 0, deaths = 0;
  std::getline(rows, line);  // the header
  while (std::getline(rows, line)) {
    std::vector<std::string> cells;
    std::stringstream cut(line);
    for (std::string cell; std::getline(cut, cell, ',');) cells.push_back(cell);
    births += std::stoull(cells[7]);
    deaths += std::stoull(cells[8]);
    last = line;
  }
  std::filesystem::remove_all(dir);
  std::vector<std::string> cells;
  std::stringstream cut(last);
  for (std::string cell; std::getline(cut, cell, ',');) cells.push_back(cell);
  const auto j = nlohmann::json::parse(s.out);
  EXPECT_EQ(j["females"], std::stoi(cells[5]));
  EXPECT_EQ(j["males"], std::stoi(cells[6]));
  EXPECT_EQ(j["births"], births);
  EXPECT_EQ(j["deaths"], deaths);
  EXPECT_GT(births + deaths, 0u) << "a run without births or deaths shows nothing";
  char energy[32];
  std::snprintf(energy, sizeof energy, "%.2f", j["mean_energy"].get<double>());
  EXPECT_EQ(energy, cells[9]);
}

TEST(Cli, RunsAreRepeatable) {
  const result a = run("--seed 42 --cycles 300 --summary");
  const result b = run("--seed 42 --cycles 300 --summary");
  ASSERT_EQ(a.status, 0);
  EXPECT_EQ(a.out, b.out);
  const auto j = nlohmann::json::parse(a.out);
  EXPECT_EQ(j["time"], 300);
  // The start's sample time is the seed in seconds, the ticks are sixtieths: the first
  // cycle closes a window (its 37 beings) and the next needs 11 seconds (1320 ticks).
  EXPECT_EQ(j["sample_cycles"], 37);
}

TEST(Cli, BrainModeChangesOnlyTheBrains) {
  const auto normal = nlohmann::json::parse(run("--seed 7 --cycles 20 --summary").out);
  const auto fear = nlohmann::json::parse(run("--seed 7 --cycles 20 --brain-mode fear --summary").out);
  const auto fear1 = nlohmann::json::parse(run("--seed 7 --cycles 20 --brain-mode 1 --summary").out);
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
  const char* bad[] = {"--seed x",   "--seed 4294967296", "--cycles -1",   "--brain-mode calm",
                       "--nonsense", "--threads 0",       "--threads many"};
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

// The brain pass gives the same world whatever the number of threads: the summary
// (with the sum of every brain byte) and the saved file agree with 1 and with 4.
TEST(Cli, SameRunWithOneOrFourThreads) {
  std::string summary[2], saved[2];
  const int threads[2] = {1, 4};
  for (int k = 0; k < 2; k++) {
    const std::string file = testing::TempDir() + "threads" + std::to_string(k) + ".txt";
    const result r =
        run("--seed 305419896 --cycles 30 --threads " + std::to_string(threads[k]) + " --save " + file + " --summary");
    ASSERT_EQ(r.status, 0) << threads[k] << " threads";
    summary[k] = r.out;
    std::ifstream in(file, std::ios::binary);
    saved[k].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::remove(file.c_str());
  }
  EXPECT_NE(summary[0].find("brain_sum"), std::string::npos);
  EXPECT_EQ(summary[0], summary[1]);
  ASSERT_FALSE(saved[0].empty());
  EXPECT_EQ(saved[0], saved[1]);
}

namespace {
std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
std::vector<long long> fields(const std::string& line) {
  std::vector<long long> v;
  std::stringstream ss(line);
  for (std::string f; std::getline(ss, f, ',');) v.push_back(std::atoll(f.c_str()));
  return v;
}
// The first `count` comma-separated fields of a row: the columns before the genes.
std::string first_fields(const std::string& line, int count) {
  size_t end = 0;
  for (int k = 0; k < count && end != std::string::npos; k++) end = line.find(',', end + (k > 0));
  return line.substr(0, end);
}
std::string gene_columns() {
  std::string columns;
  for (int g = 0; g < 8; g++) {
    for (int v = 0; v < 4; v++) columns += ",gene" + std::to_string(g) + "_" + std::to_string(v);
  }
  return columns;
}
}  // namespace

TEST(Cli, StatsTimeSeries) {
  const std::string path = testing::TempDir() + "cli_stats.csv";
  const result r = run("--seed 305419896 --cycles 250 --stats " + path + " --every 100 --summary");
  ASSERT_EQ(r.status, 0);
  const auto lines = read_lines(path);
  ASSERT_EQ(lines.size(), 5u);  // header, cycles 0, 100, 200 and the last, 250
  EXPECT_EQ(lines[0],
            "cycle,century,day,time,beings,females,males,births,deaths,mean_energy,"
            "awake,hungry,swimming,eating,speaking,script_loaded" +
                gene_columns());
  const long long cycles[] = {0, 100, 200, 250};
  long long births = 0, deaths = 0;
  for (int i = 0; i < 4; i++) {
    const auto f = fields(lines[i + 1]);
    ASSERT_EQ(f.size(), 16u + 32u);
    EXPECT_EQ(f[0], cycles[i]);
    // Each gene's four counts make the population; gene 0 is the sex (3 female).
    for (int g = 0; g < 8; g++) EXPECT_EQ(f[16 + 4 * g] + f[17 + 4 * g] + f[18 + 4 * g] + f[19 + 4 * g], f[4]);
    EXPECT_EQ(f[19], f[5]);
    EXPECT_EQ(f[3], cycles[i] % 1440);  // one minute a cycle
    EXPECT_EQ(f[4], f[5] + f[6]);       // females and males make the population
    EXPECT_LE(f[10], f[4]);
    births += f[7];
    deaths += f[8];
  }
  const auto first = fields(lines[1]);
  EXPECT_EQ(first[4], 37);
  EXPECT_EQ(first[7], 0);
  const std::string first16 = first_fields(lines[1], 16);
  EXPECT_EQ(first16.substr(first16.find(",3855.00,")), ",3855.00,0,0,0,0,0,0");  // newborns at rest
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(37 + births - deaths, j["number_beings"].get<long long>());
  EXPECT_EQ(fields(lines[4])[4], j["number_beings"].get<long long>());
}

// A whole day of the first start, pinned: asleep at midnight, all awake by the morning
// row, some swimming and speaking through the day, asleep again at the next midnight.
// The gene columns that follow are checked in StatsTimeSeries.
TEST(Cli, StatsOfADayArePinned) {
  const result r = run("--seed 305419896 --cycles 1440 --stats - --every 360");
  ASSERT_EQ(r.status, 0);
  std::stringstream rows(r.out);
  std::string before_genes;
  for (std::string line; std::getline(rows, line);) before_genes += first_fields(line, 16) + "\n";
  EXPECT_EQ(before_genes,
            "cycle,century,day,time,beings,females,males,births,deaths,mean_energy,awake,hungry,swimming,eating,"
            "speaking,script_loaded\n"
            "0,0,0,0,37,20,17,0,0,3855.00,0,0,0,0,0,0\n"
            "360,0,0,360,37,20,17,0,0,3973.76,37,0,0,0,13,0\n"
            "720,0,0,720,37,20,17,0,0,2080.97,37,0,12,0,6,0\n"
            "1080,0,0,1080,37,20,17,0,0,2986.03,37,0,7,0,11,0\n"
            "1440,0,1,0,37,20,17,0,0,2147.14,0,0,0,0,0,0\n");
}

TEST(Cli, StatsToStandardOutputIsRepeatable) {
  const result a = run("--seed 9 --cycles 70 --stats - --every 10");
  const result b = run("--seed 9 --cycles 70 --every 10 --stats -");
  ASSERT_EQ(a.status, 0);
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(std::count(a.out.begin(), a.out.end(), '\n'), 1 + 8);
}

TEST(Cli, SnapshotsAreNativeFilesThatLoad) {
  const std::string dir = testing::TempDir() + "cli_snapshots";
  std::filesystem::remove_all(dir);
  const result r = run("--seed 3 --cycles 120 --snapshot-every 50 --snapshot-dir " + dir);
  ASSERT_EQ(r.status, 0);
  ASSERT_TRUE(std::filesystem::exists(dir + "/cycle-000000050.txt"));
  ASSERT_TRUE(std::filesystem::exists(dir + "/cycle-000000100.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/cycle-000000120.txt"));
  // The snapshot of cycle 100 is the world of a 100-cycle run, whatever follows it.
  const std::string other = testing::TempDir() + "cli_snapshots_100";
  std::filesystem::remove_all(other);
  ASSERT_EQ(run("--seed 3 --cycles 100 --snapshot-every 100 --snapshot-dir " + other).status, 0);
  std::ifstream a(dir + "/cycle-000000100.txt"), b(other + "/cycle-000000100.txt"), c(dir + "/cycle-000000050.txt");
  std::stringstream sa, sb, sc;
  sa << a.rdbuf();
  sb << b.rdbuf();
  sc << c.rdbuf();
  EXPECT_EQ(sa.str(), sb.str());
  EXPECT_NE(sa.str(), sc.str());
  EXPECT_NE(sa.str().find("sim{"), std::string::npos);
  EXPECT_EQ(run("--seed 3 --snapshot-every 10").status, 2);  // needs a folder
}

TEST(Sweep, GathersEverySeedsSummary) {
  const std::string out = testing::TempDir() + "sweep_runs";
  std::filesystem::remove_all(out);
  const std::string sweep = std::string(ZELVO_SOURCE_DIR) + "/scripts/sweep";
  const std::string command = sweep + " --seeds 1-2,5 --jobs 2 --out " + out + " --cli " + ZELVO_CLI +
                              " -- --cycles 20 --stats stats.csv > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto lines = read_lines(out + "/summary.csv");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("seed,genetics0,genetics1,time,", 0), 0u);
  // Seed 1 gives the genetics (257, 10497); every run ran its 20 cycles in its own folder.
  EXPECT_EQ(lines[1].rfind("1,257,10497,20,", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("2,", 0), 0u);
  EXPECT_EQ(lines[3].rfind("5,", 0), 0u);
  for (const char* seed : {"1", "2", "5"}) {
    EXPECT_TRUE(std::filesystem::exists(out + "/seed-" + seed + "/stats.csv")) << seed;
    EXPECT_TRUE(std::filesystem::exists(out + "/seed-" + seed + "/summary.json")) << seed;
  }
  const auto single = nlohmann::json::parse(run("--seed 5 --cycles 20 --summary").out);
  std::ifstream in(out + "/seed-5/summary.json");
  EXPECT_EQ(nlohmann::json::parse(in), single);
}

// Seeds 1 and 513 make one island (the lowest nine bits of a seed below 65536 make it)
// and 512 makes the island with no land: the sweep names both at the end, and nothing
// for seeds whose islands all differ.
TEST(Sweep, WarnsOfSeedsThatShareAnIsland) {
  const std::string out = testing::TempDir() + "sweep_islands";
  const std::string err = testing::TempDir() + "sweep_islands.txt";
  std::filesystem::remove_all(out);
  const std::string sweep = std::string(ZELVO_SOURCE_DIR) + "/scripts/sweep";
  const std::string command = sweep + " --seeds 1,2,512,513 --jobs 2 --out " + out + " --cli " + ZELVO_CLI +
                              " -- --cycles 2 > /dev/null 2>" + err;
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(err);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("sweep: warning: seeds 1, 513 share one island (genetics 257, 10497)\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("sweep: warning: the island of seeds 512 has no land\n"), std::string::npos) << text;
  const std::string apart =
      sweep + " --seeds 1-3 --jobs 2 --out " + out + " --cli " + ZELVO_CLI + " -- --cycles 2 > /dev/null 2>" + err;
  ASSERT_EQ(std::system(apart.c_str()), 0);
  std::ifstream again(err);
  const std::string quiet((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  EXPECT_EQ(quiet.find("warning"), std::string::npos) << quiet;
}

// --max-beings gives exactly that many slots and a quarter of them alive; the same
// island as the default world; counts outside 8 .. 20000 are refused as bad values.
TEST(Cli, MaxBeingsSetsTheCapacity) {
  struct row {
    const char* count;
    int max_beings;
    int beings;
  };
  for (const row r : {row{"8", 8, 2}, row{"151", 151, 37}, row{"1001", 1001, 250}}) {
    const result res = run(std::string("--seed 305419896 --summary --max-beings ") + r.count);
    ASSERT_EQ(res.status, 0) << r.count;
    const auto j = nlohmann::json::parse(res.out);
    EXPECT_EQ(j["max_beings"], r.max_beings);
    EXPECT_EQ(j["number_beings"], r.beings);
    EXPECT_EQ(j["map_sum"], 8512182);
  }
  for (const char* bad : {"7", "20001", "0", "-5", "many"}) {
    EXPECT_EQ(run(std::string("--seed 1 --max-beings ") + bad).status, 2) << bad;
  }
}

// Under a limit of 600 MB of address space the request for 20,000 slots (1.3 GB) is
// refused and shrinks; standard error says what was had, which the summary shows.
// (The sanitizers reserve far more address space than that, so they skip it.)
TEST(Cli, RefusedCapacityIsToldOnStandardError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "address space limits and the sanitizer do not mix";
#else
  const std::string err = ::testing::TempDir() + "zelvo_capacity_err.txt";
  const std::string command =
      "ulimit -v 600000 && " + std::string(ZELVO_CLI) + " --seed 1 --threads 1 --max-beings 20000 --summary 2>" + err;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ASSERT_EQ(pclose(pipe), 0);
  std::ifstream in(err);
  const std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto j = nlohmann::json::parse(out);
  const int had = j["max_beings"];
  EXPECT_LT(had, 20000);
  EXPECT_GT(had, 1000);
  EXPECT_EQ(message, "zelvo-cli: memory for 20000 beings was refused; the world holds " + std::to_string(had) + "\n");
  std::remove(err.c_str());
#endif
}
