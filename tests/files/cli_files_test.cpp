// The runner's file options: a saved run loads into another world and saves the same
// file; a refused load stops the run with the reader's message; failed saves fail.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_run.h"
#include "files/hand_world.h"

namespace {

namespace fs = std::filesystem;

struct scratch_dir {
  fs::path path;
  scratch_dir() {
    path = fs::path(::testing::TempDir()) / ("zelvo_cli_files_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~scratch_dir() { fs::remove_all(path); }
  std::string operator/(const char* name) const { return "'" + (path / name).string() + "'"; }
};

}  // namespace

TEST(CliFiles, SavedRunLoadsAndSavesTheSame) {
  scratch_dir dir;
  const std::string cycles = files_sanitized ? "20" : "2000";
  cli_result a = cli_run(
      "--seed 1 --cycles " + cycles + " --save " + (dir / "a.txt") + " --save-xml " + (dir / "a.xml"), dir.path);
  ASSERT_EQ(a.status, 0) << a.err;
  cli_result b = cli_run("--seed 9 --load " + (dir / "a.txt") + " --save " + (dir / "b.txt"), dir.path);
  ASSERT_EQ(b.status, 0) << b.err;
  const std::string saved = cli_slurp(dir.path / "a.txt");
  EXPECT_EQ(saved.rfind("/*\n\tthe Zelvo Ape Simulation 0.691 beta, 30 May 2010\n", 0), 0u);
  EXPECT_EQ(cli_slurp(dir.path / "b.txt"), saved);
  EXPECT_EQ(cli_slurp(dir.path / "a.xml").rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
}

// After a load the world restarts around the file: the island of the saved seeds.
TEST(CliFiles, LoadRestartsAroundTheFile) {
  scratch_dir dir;
  cli_result a = cli_run("--seed 305419896 --save " + (dir / "a.txt") + " --summary", dir.path);
  ASSERT_EQ(a.status, 0) << a.err;
  cli_result b = cli_run("--seed 9 --load " + (dir / "a.txt") + " --summary", dir.path);
  ASSERT_EQ(b.status, 0) << b.err;
  // The island, its seeds and the population are those of the saved world, not of seed 9.
  const auto saved = nlohmann::json::parse(a.out);
  const auto loaded = nlohmann::json::parse(b.out);
  for (const char* key : {"genetics", "land_cells", "map_sum", "number_beings", "errors"}) {
    EXPECT_EQ(loaded[key], saved[key]) << key;
  }
  EXPECT_EQ(loaded["genetics"], nlohmann::json::parse("[30818, 24303]"));
}

TEST(CliFiles, RefusedLoadStopsTheRun) {
  scratch_dir dir;
  std::ofstream(dir.path / "bad.txt") << "sim{sig=23105;ver=0;};\nbng{fac=256;};\n";
  cli_result r = cli_run(
      "--seed 1 --load " + (dir / "bad.txt") + " --cycles 5 --save " + (dir / "out.txt") + " --summary", dir.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Expected byte too big"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(dir.path / "out.txt"));

  r = cli_run("--seed 1 --load " + (dir / "missing.txt"), dir.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("missing.txt"), std::string::npos) << r.err;
}

// A refused file says why: a checkpoint is named as one (use --resume), a file of more
// beings than the world has slots says the --max-beings that takes it, one the reader
// gave no message for gets its reason.
TEST(CliFiles, RefusalsSayWhy) {
  scratch_dir dir;
  ASSERT_EQ(cli_run("--seed 1 --cycles 3 --checkpoint " + (dir / "c.zck"), dir.path).status, 0);
  const cli_result checkpoint = cli_run("--seed 1 --load " + (dir / "c.zck"), dir.path);
  EXPECT_EQ(checkpoint.status, 1);
  const std::string zck = (dir.path / "c.zck").string();
  EXPECT_NE(checkpoint.err.find(zck + " is a checkpoint, not a simulation file: use --resume " + zck),
            std::string::npos)
      << checkpoint.err;

  // 151 beings: one too many for the default 151 slots, which hold at most 150.
  std::string crowd = "sim{sig=23105;ver=0;};lnd{tim=720;dat=100,2;gen=1,2;};";
  for (int i = 0; i < 151; i++) crowd += "bng{loc=64,64;idn=3;};";
  std::ofstream(dir.path / "crowd.txt", std::ios::binary) << crowd;
  const cli_result crowded = cli_run("--seed 1 --load " + (dir / "crowd.txt"), dir.path);
  EXPECT_EQ(crowded.status, 1);
  EXPECT_NE(crowded.err.find("zelvo-cli: Too many apes for memory\n"), std::string::npos) << crowded.err;
  EXPECT_NE(crowded.err.find("crowd.txt holds 151 beings, more than this world's 151 slots can take: load it with "
                             "--max-beings 152 or more"),
            std::string::npos)
      << crowded.err;
  EXPECT_EQ(cli_run("--max-beings 152 --seed 1 --load " + (dir / "crowd.txt"), dir.path).status, 0);

  struct reason_case {
    const char* text;
    const char* reason;
  };
  const reason_case cases[] = {
      {"lnd{tim=1;};", "it does not begin with the signature record (sim{) of a simulation file"},
      {"sim{sig=1;ver=0;};", "its signature record is not that of a simulation file"},
      {"sim{sig=23105;ver=0;};abc{};", "or it holds a second one or a tag the reader does not know"},
  };
  for (const reason_case& c : cases) {
    SCOPED_TRACE(c.text);
    std::ofstream(dir.path / "odd.txt", std::ios::binary) << c.text;
    const cli_result r = cli_run("--seed 1 --load " + (dir / "odd.txt"), dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("odd.txt cannot be loaded: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }
}

TEST(CliFiles, FailedSaveFails) {
  scratch_dir dir;
  cli_result r = cli_run("--seed 1 --save " + (dir / "no/such/dir.txt"), dir.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("dir.txt"), std::string::npos) << r.err;
  r = cli_run("--seed 1 --save-xml " + (dir / "no/such/dir.xml"), dir.path);
  EXPECT_EQ(r.status, 1);
}

// A load that stops early still loads as before, and the runner says how many beings
// it read and why it stopped; values out of their ranges are kept and warned about.
TEST(CliFiles, TheReaderSaysWhatItDid) {
  scratch_dir dir;
  const std::string head = "sim{sig=23105;ver=0;};\nlnd{tim=720;dat=100,2;gen=1,2;};\n";
  const std::string b = "bng{loc=64,64;fac=1;spd=5;nrg=100;idn=3;dob=1;spk=0;rnd=1,2;brn=1,2,3,4,5,6;};\n";
  struct note_case {
    const char* what;
    std::string text;
    int beings;
    std::vector<std::string> said;
  };
  const std::vector<note_case> cases = {
      {"whole", head + b + b, 2, {}},
      {"nul",
       head + b + std::string(1, '\0') + b,
       1,
       {"read 1 being; the data ends at a NUL byte\n",
        std::to_string(b.size() - 1) + " bytes after the NUL byte were not read\n"}},
      {"cut",
       head + b + b + "bng{loc=64,64;",
       2,
       {"read 2 beings; the file ends inside being record 3, which was not loaded\n"}},
      {"ranges",
       "sim{sig=23105;ver=0;};lnd{tim=1500;dat=36400,2;gen=1,2;};" + b + "bng{spd=40;loc=16384,64;};",
       2,
       {"time 1500 is above 1439 (kept as read)\n", "day 36400 is above 36399 (kept as read)\n",
        "1 being with a speed above 39, the first in slot 1 (kept as read)\n",
        "1 being with a position above 16383, the first in slot 1 (kept as read)\n"}},
  };
  for (const note_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(dir.path / "in.txt", std::ios::binary) << c.text;
    const cli_result r = cli_run("--seed 1 --load " + (dir / "in.txt") + " --summary", dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"number_beings\":" + std::to_string(c.beings) + ","), std::string::npos) << r.out;
    // Every load says how many beings it read, then what it noticed.
    const std::string name = "zelvo-cli: " + (dir.path / "in.txt").string() + ": ";
    std::string expected = name + "loaded " + std::to_string(c.beings) + " being" + (c.beings == 1 ? "" : "s") + "\n";
    for (const std::string& s : c.said) expected += name + s;
    EXPECT_EQ(r.err, expected);
  }
}

// An input that keeps more than any world of the capacity could be written as is
// refused without being kept whole, whatever it is; comments and white space, which the
// reader drops, never count (a 37-being file with a 20 KB comment, or with 600 spaces
// after each line, loads as the plain file does); a FIFO with a writer is read like a file.
TEST(CliFiles, InputsAreBoundedAndNeverBlock) {
  scratch_dir dir;
  ASSERT_EQ(cli_run("--seed 1 --save " + (dir / "a.txt"), dir.path).status, 0);
  const std::string saved = cli_slurp(dir.path / "a.txt");
  const cli_result plain = cli_run("--seed 1 --load " + (dir / "a.txt") + " --cycles 30 --summary", dir.path);
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_NE(plain.out.find("\"number_beings\":37,"), std::string::npos) << plain.out;
  std::string spaced;
  for (size_t at = 0, end; (end = saved.find('\n', at)) != std::string::npos; at = end + 1)
    spaced += saved.substr(at, end - at) + std::string(600, ' ') + "\n";
  const std::string commented =
      saved.substr(0, saved.find("lnd{")) + "/*" + std::string(20000, 'c') + "*/" + saved.substr(saved.find("lnd{"));
  for (const auto& [name, text] : {std::pair<const char*, std::string>{"spaced.txt", spaced},
                                   {"commented.txt", commented},
                                   {"tail.txt", saved + std::string(30000, ' ')}}) {
    SCOPED_TRACE(name);
    ASSERT_GT(text.size(), 24365u);
    std::ofstream(dir.path / name, std::ios::binary) << text;
    const cli_result r = cli_run("--seed 1 --load " + (dir / name) + " --cycles 30 --summary", dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, plain.out);
  }
  std::ofstream(dir.path / "big.txt", std::ios::binary) << saved << std::string(30000, 'x');
  const cli_result big = cli_run("--seed 1 --load " + (dir / "big.txt"), dir.path);
  EXPECT_EQ(big.status, 1);
  EXPECT_NE(big.err.find("big.txt: it holds more than the 24365 bytes (besides comments and white space) a simulation "
                         "file of 151 beings can hold"),
            std::string::npos)
      << big.err;
  const cli_result zero = cli_run("--seed 1 --load /dev/zero", dir.path);
  EXPECT_EQ(zero.status, 1);
  EXPECT_NE(zero.err.find("/dev/zero: it holds more than the 24365 bytes"), std::string::npos) << zero.err;

  const std::string fifo = (dir.path / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << saved; });
  const cli_result piped = cli_run("--seed 1 --load " + (dir / "fifo") + " --summary", dir.path);
  writer.join();
  const cli_result direct = cli_run("--seed 1 --load " + (dir / "a.txt") + " --summary", dir.path);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, direct.out);
}
