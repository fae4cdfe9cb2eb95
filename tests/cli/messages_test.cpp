// What the runner says when a write fails on a full disk (/dev/full stands in for one:
// every write to it fails with ENOSPC) and when a file loads: the file and the reason
// for every failed output, and the number of beings every accepted native file gave.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_run.h"

namespace {

namespace fs = std::filesystem;

struct scratch_dir {
  fs::path path;
  scratch_dir() {
    path = fs::path(::testing::TempDir()) / ("zelvo_messages_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~scratch_dir() { fs::remove_all(path); }
};

// How many times `word` occurs in `text`.
size_t occurrences(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) n++;
  return n;
}

}  // namespace

TEST(CliMessages, EveryFailedWriteNamesTheFileAndTheReason) {
  scratch_dir dir;
  fs::create_directories(dir.path / "snaps");
  fs::create_symlink("/dev/full", dir.path / "snaps" / "cycle-000000001.txt");  // the first snapshot's name
  const std::string full = std::strerror(ENOSPC);
  const std::string snapshot = (dir.path / "snaps" / "cycle-000000001.txt").string();
  struct full_case {
    std::string options;
    std::vector<std::string> lines;  // standard error, line by line
  };
  const std::vector<full_case> cases = {
      {"--snapshot-every 1 --snapshot-dir '" + (dir.path / "snaps").string() + "'",
       {"zelvo-cli: cannot save the snapshot " + snapshot + ": " + full}},
      {"--lineage /dev/full", {"zelvo-cli: cannot write /dev/full: " + full}},
      {"--terrain-png /dev/full",
       {"zelvo-cli: Terrain picture not written", "zelvo-cli: cannot write the picture /dev/full: " + full}},
      {"--map-png /dev/full",
       {"zelvo-cli: Map picture not written", "zelvo-cli: cannot write the picture /dev/full: " + full}},
      {"--save /dev/full", {"zelvo-cli: cannot save /dev/full: " + full}},
      {"--checkpoint /dev/full", {"zelvo-cli: cannot write the checkpoint /dev/full: " + full}},
  };
  for (const full_case& c : cases) {
    const cli_result r = cli_run("--seed 1 --cycles 2 " + c.options, dir.path);
    EXPECT_EQ(r.status, 1) << c.options;
    std::string expected;
    for (const std::string& line : c.lines) expected += line + "\n";
    EXPECT_EQ(r.err, expected) << c.options;
  }
}

// A native file cut exactly at the end of a being record reads as a whole file of
// fewer beings (status 0, nothing amiss to the reader): the count told on every load
// is what shows it. The figures are the files' own records, one "bng{" tag each.
TEST(CliMessages, ALoadSaysHowManyBeingsItRead) {
  scratch_dir dir;
  const fs::path whole = dir.path / "whole.txt", cut = dir.path / "cut.txt";
  ASSERT_EQ(cli_run("--seed 1 --save '" + whole.string() + "'", dir.path).status, 0);
  const std::string text = cli_slurp(whole);
  size_t eleventh = 0;
  for (int k = 0; k < 11; k++) eleventh = text.find("bng{", eleventh + (k ? 1 : 0));
  ASSERT_NE(eleventh, std::string::npos);
  std::ofstream(cut, std::ios::binary) << text.substr(0, eleventh);
  struct load_case {
    fs::path file;
    size_t beings;
  };
  for (const load_case& c : {load_case{whole, occurrences(text, "bng{")}, load_case{cut, 10}}) {
    const cli_result r = cli_run("--seed 2 --load '" + c.file.string() + "' --summary", dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "zelvo-cli: " + c.file.string() + ": loaded " + std::to_string(c.beings) + " beings\n");
    EXPECT_NE(r.out.find("\"number_beings\":" + std::to_string(c.beings) + ","), std::string::npos) << r.out;
  }
}
