// The runner's events and lineage files and the gene columns of its time series, over
// whole runs: births minus deaths make the population, every parent was born before
// its child, the last row's gene counts are the genes in the saved file, and a run
// that writes all of them ends exactly as one that writes none.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_run.h"

namespace {

std::filesystem::path scratch(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

using table = std::vector<std::vector<std::string>>;

// The rows of a CSV file after its header, split into fields (empty fields kept).
table csv_rows(const std::string& text, std::string* header = nullptr) {
  table rows;
  std::stringstream lines(text);
  std::string line;
  if (std::getline(lines, line) && header != nullptr) *header = line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
      fields.push_back(line.substr(start, comma - start));
    fields.push_back(line.substr(start));
    rows.push_back(fields);
  }
  return rows;
}

long long number(const std::string& field) { return std::atoll(field.c_str()); }

// The identity codes of the beings in a native file: the values of its idn= lines.
std::vector<uint16_t> saved_identities(const std::string& file) {
  std::vector<uint16_t> ids;
  for (size_t at = 0; (at = file.find("idn=", at)) != std::string::npos; at += 4)
    ids.push_back(static_cast<uint16_t>(std::atoi(file.c_str() + at + 4)));
  return ids;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr int RUN_CYCLES = 5000;
#else
constexpr int RUN_CYCLES = 50000;
#endif

class RunnerEvents : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RunnerEvents, AddUpAndChangeNothing) {
  const uint32_t seed = GetParam();
  const std::string common =
      "--seed " + std::to_string(seed) + " --cycles " + std::to_string(RUN_CYCLES) + " --threads 2 --summary --save ";
  const std::filesystem::path full = scratch("events-full-" + std::to_string(seed));
  const std::filesystem::path bare = scratch("events-bare-" + std::to_string(seed));
  auto in = [](const std::filesystem::path& dir, const char* name) { return "'" + (dir / name).string() + "'"; };
  cli_result with, without;
  std::thread other([&] { without = cli_run(common + in(bare, "world.txt"), bare); });
  with = cli_run(common + in(full, "world.txt") + " --events " + in(full, "events.csv") + " --lineage " +
                     in(full, "lineage.csv") + " --stats " + in(full, "stats.csv") + " --every 1440",
                 full);
  other.join();
  ASSERT_EQ(with.status, 0) << with.err;
  ASSERT_EQ(without.status, 0) << without.err;
  EXPECT_EQ(with.out, without.out);
  const std::string saved = cli_slurp(full / "world.txt");
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(saved, cli_slurp(bare / "world.txt"));

  const long long final_beings = nlohmann::json::parse(with.out)["number_beings"].get<long long>();
  const table stats = csv_rows(cli_slurp(full / "stats.csv"));
  ASSERT_GE(stats.size(), 2u);
  const long long initial = number(stats.front()[4]);
  std::string header;
  const table events = csv_rows(cli_slurp(full / "events.csv"), &header);
  long long births = 0, deaths = 0;
  for (const auto& e : events) {
    ASSERT_EQ(e.size(), 21u);
    births += e[1] == "birth";
    deaths += e[1] == "death";
    EXPECT_NE(e[1], "meeting");  // only with --meetings
  }
  EXPECT_EQ(initial + births - deaths, final_beings);
  if (RUN_CYCLES > 43200) {
    EXPECT_GT(births, 0);  // past day 30 the first mothers are old enough
    EXPECT_GT(deaths, 0);
  }

  // The family table: one row a serial, in order; the parents of every child are beings
  // of earlier serials, born no later than the child and not dead before its birth.
  const table family = csv_rows(cli_slurp(full / "lineage.csv"));
  ASSERT_EQ(static_cast<long long>(family.size()), initial + births);
  long long dead = 0;
  for (size_t k = 0; k < family.size(); k++) {
    const auto& f = family[k];
    ASSERT_EQ(f.size(), 10u);
    ASSERT_EQ(number(f[0]), static_cast<long long>(k + 1));
    dead += !f[4].empty();
    if (static_cast<long long>(k) < initial) {
      EXPECT_TRUE(f[1].empty() && f[2].empty()) << "serial " << f[0];
      continue;
    }
    for (const std::string& parent : {f[1], f[2]}) {
      const long long p = number(parent);
      ASSERT_TRUE(p >= 1 && p < number(f[0])) << "serial " << f[0] << " parent " << parent;
      const auto& pf = family[static_cast<size_t>(p - 1)];
      EXPECT_LE(number(pf[3]), number(f[3]));
      if (!pf[4].empty()) {
        EXPECT_GE(number(pf[4]), number(f[3]));
      }
    }
  }
  EXPECT_EQ(dead, deaths);

  // The last row's gene counts are the genes of the beings in the saved file.
  long long counts[8][4] = {};
  const std::vector<uint16_t> ids = saved_identities(saved);
  ASSERT_EQ(static_cast<long long>(ids.size()), final_beings);
  for (const uint16_t id : ids) {
    for (int g = 0; g < 8; g++) counts[g][(id >> (2 * g)) & 3]++;
  }
  const auto& last = stats.back();
  ASSERT_EQ(last.size(), 48u);
  for (int g = 0; g < 8; g++) {
    for (int v = 0; v < 4; v++) EXPECT_EQ(number(last[16 + 4 * g + v]), counts[g][v]) << "gene " << g << " value " << v;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RunnerEvents, ::testing::Values(7u, 305419896u, 20260101u));

// A start moved to day 100 (every being old enough to be a mother), loaded and run for
// 700 cycles from the morning: the rows of every kind, field by field.
TEST(RunnerEventRows, BirthsMeetingsAndDeathsByField) {
  const std::filesystem::path dir = scratch("events-rows");
  ASSERT_EQ(cli_run("--seed 305419896 --cycles 480 --save '" + (dir / "start.txt").string() + "'", dir).status, 0);
  std::string start = cli_slurp(dir / "start.txt");
  const size_t date = start.find("dat=0,0;");
  ASSERT_NE(date, std::string::npos);
  start.replace(date, 8, "dat=100,0;");
  {
    std::ofstream out(dir / "old.txt", std::ios::binary);
    out << start;
  }
  const cli_result r =
      cli_run("--seed 1 --load '" + (dir / "old.txt").string() + "' --cycles 700 --events - --meetings --lineage '" +
                  (dir / "lineage.csv").string() + "'",
              dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string header;
  const table rows = csv_rows(r.out, &header);
  EXPECT_EQ(header,
            "cycle,event,serial,slot,identity,sex,genes,x,y,mother_serial,mother_slot,mother_identity,"
            "father_serial,father_slot,father_identity,partner_serial,partner_slot,partner_identity,"
            "age_days,energy,cause");
  std::map<std::string, int> kinds;
  long long next_child = 38;  // the 37 beings of the start are serials 1 .. 37
  for (const auto& e : rows) {
    ASSERT_EQ(e.size(), 21u);
    kinds[e[1]]++;
    const long long id = number(e[4]);
    EXPECT_EQ(e[5], (id & 3) == 3 ? "F" : "M");
    ASSERT_EQ(e[6].size(), 15u);  // eight digits joined by '-'
    for (int g = 0; g < 8; g++) EXPECT_EQ(e[6][2 * static_cast<size_t>(g)] - '0', (id >> (2 * g)) & 3);
    for (int g = 1; g < 8; g++) EXPECT_EQ(e[6][2 * static_cast<size_t>(g) - 1], '-');
    const long long cycle = number(e[0]);
    EXPECT_TRUE(cycle >= 1 && cycle <= 700);
    if (e[1] == "birth") {
      EXPECT_EQ(number(e[2]), next_child++);
      EXPECT_EQ(number(e[11]) & 3, 3) << "the mother is female";
      EXPECT_NE(number(e[14]) & 3, 3) << "the father is male";
      EXPECT_LT(number(e[9]), number(e[2]));
      EXPECT_LT(number(e[12]), number(e[2]));
      for (size_t k = 15; k < 21; k++) EXPECT_TRUE(e[k].empty());
    } else if (e[1] == "meeting") {
      EXPECT_NE(number(e[17]) & 3, id & 3) << "a meeting is with the other sex";
      EXPECT_NE(e[15], e[2]);
      for (size_t k = 9; k < 15; k++) EXPECT_TRUE(e[k].empty());
    } else {
      ASSERT_EQ(e[1], "death");
      EXPECT_TRUE(e[20] == "old_age" || e[20] == "no_energy");
    }
  }
  EXPECT_GT(kinds["birth"], 0);
  EXPECT_GT(kinds["meeting"], kinds["birth"]);

  const table family = csv_rows(cli_slurp(dir / "lineage.csv"));
  ASSERT_EQ(static_cast<long long>(family.size()), next_child - 1);
  EXPECT_EQ(family[36][3], "0");  // the last being of the start
  for (const auto& e : rows) {
    if (e[1] != "birth") continue;
    const auto& f = family[static_cast<size_t>(number(e[2]) - 1)];
    EXPECT_EQ(f[1], e[9]);
    EXPECT_EQ(f[2], e[12]);
    EXPECT_EQ(f[3], e[0]);
    EXPECT_EQ(f[7], e[4]);
  }
}

TEST(RunnerEventRows, MeetingsNeedTheEventsFile) {
  const std::filesystem::path dir = scratch("events-options");
  EXPECT_EQ(cli_run("--seed 1 --cycles 1 --meetings", dir).status, 2);
  EXPECT_EQ(cli_run("--seed 1 --cycles 1 --events '" + (dir / "no" / "such" / "e.csv").string() + "'", dir).status, 1);
}

}  // namespace
