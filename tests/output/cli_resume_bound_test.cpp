// The runner's --resume reads no more than the largest checkpoint can be: a device or a
// stream that is no checkpoint is refused at its first bytes, a file longer than the
// bound unread, and memory refused while reading ends in a message and status 1, never
// an abort.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "cli_run.h"
#include "files/hand_world.h"
#include "output/checkpoint.h"

namespace {

namespace fs = std::filesystem;

struct bound_dir {
  fs::path path;
  bound_dir() {
    path = fs::path(::testing::TempDir()) / ("zelvo_resume_bound_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~bound_dir() { fs::remove_all(path); }
};

// Runs a shell command line (the runner named by $CLI) and gives its status and
// standard error.
cli_result shell(const std::string& line, const fs::path& dir) {
  const fs::path err = dir / "stderr";
  const std::string command = "CLI='" + std::string(ZELVO_CLI) + "'; " + line + " 2>'" + err.string() + "'";
  const int raw = std::system(("bash -c \"" + command + "\"").c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, "", cli_slurp(err)};
}

}  // namespace

// The bound is the header and zstd's bound for the frame of the longest body (a world
// of the largest capacity with a note a slot), which the writer's own block holds.
TEST(CliResumeBound, TheBoundIsTheLargestCheckpoint) {
  const uint64_t body = CHECKPOINT_BODY_MAXIMUM;
  EXPECT_EQ(CHECKPOINT_FILE_MAXIMUM, 64 + body + body / 256);
  EXPECT_GT(CHECKPOINT_FILE_MAXIMUM, uint64_t{20000} * 65576);  // every brain of 20,000 slots
  EXPECT_LT(CHECKPOINT_FILE_MAXIMUM, uint64_t{1400} << 20);
}

TEST(CliResumeBound, StreamsAndHugeFilesAreRefusedWithoutReadingThemWhole) {
  bound_dir dir;
  const std::string huge = (dir.path / "huge.zck").string();
  {
    std::FILE* f = std::fopen(huge.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("ZELVOCK\x1a", f);
    std::fclose(f);
  }
  ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(CHECKPOINT_FILE_MAXIMUM + 1)), 0);  // sparse
  struct refusal {
    std::string path;
    std::string says;
  };
  for (const refusal& r : {refusal{"/dev/zero", "not a checkpoint (no checkpoint magic word)"},
                           refusal{"/dev/urandom", "not a checkpoint (no checkpoint magic word)"},
                           refusal{huge, "the file cannot be read: File too large"}}) {
    const cli_result run = cli_run("--resume '" + r.path + "' --cycles 1", dir.path);
    EXPECT_EQ(run.status, 1) << r.path;
    EXPECT_EQ(run.err, "zelvo-cli: cannot resume from " + r.path + ": " + r.says + "\n");
  }
  // A pipe of anything else is refused at its first bytes too (the writer then sees
  // the pipe closed).
  const cli_result piped = shell("head -c 100000000 /dev/zero | \\$CLI --resume /dev/stdin --cycles 1", dir.path);
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.err, "zelvo-cli: cannot resume from /dev/stdin: not a checkpoint (no checkpoint magic word)\n");
}

// The magic word and then zeros without end: the runner reads on towards the bound,
// and under a limit of about 1 GB of address space the memory runs out first. That is
// told and ends with status 1 (the sanitizers reserve more address space than the
// limit allows, so this runs in the plain build only).
TEST(CliResumeBound, MemoryRefusedWhileReadingIsAMessageNotAnAbort) {
  if (files_sanitized) GTEST_SKIP() << "the sanitizers need more address space than the limit";
  bound_dir dir;
  const cli_result run = shell(
      "ulimit -v 1000000; (printf 'ZELVOCK\\\\x1a'; cat /dev/zero) | \\$CLI --resume /dev/stdin --cycles 1", dir.path);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "zelvo-cli: cannot resume from /dev/stdin: there is not enough memory to read it\n");
}
