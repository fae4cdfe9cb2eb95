// The stream writer for long outputs: rows visible as they are appended, commit and
// abort, write errors reported at once, standard output checked on every write, and the
// temporaries removed by SIGINT and SIGTERM. Whole-file saves are in atomic_test.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "atomic_fixture.h"

using namespace atomic_fixture;

namespace {

int32_t append(file_stream* stream, const std::string& row) {
  return file_stream_append(stream, row.data(), row.size());
}

// Points standard output at `path` for the life of the object. What stdio still holds
// when it ends is dropped, so a refused flush never reaches the test's own output.
struct stdout_to {
  int saved;
  explicit stdout_to(const char* path) {
    std::fflush(stdout);
    saved = dup(STDOUT_FILENO);
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDOUT_FILENO);
    close(fd);
  }
  ~stdout_to() {
    std::fflush(stdout);
    __fpurge(stdout);
    std::clearerr(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
  }
};

}  // namespace

// Each appended row is in the temporary file at once, where a reader can follow the
// run; the target keeps its old content until the commit replaces it.
TEST(FileStream, RowsShowAsTheyComeAndCommitReplaces) {
  scratch_dir dir;
  const fs::path target = dir.path / "stats.csv";
  std::ofstream(target) << "old";
  file_stream stream;
  ASSERT_EQ(file_stream_open(&stream, target.c_str()), 0);
  ASSERT_EQ(dir.temporaries().size(), 1u);
  EXPECT_EQ(file_temporary_count(), 1);
  const fs::path temporary = dir.path / dir.temporaries()[0];
  std::string expected;
  for (const std::string row : {"cycle,beings\n", "0,10\n", "100,12\n"}) {
    ASSERT_EQ(append(&stream, row), 0);
    expected += row;
    EXPECT_EQ(read(temporary), expected);
    EXPECT_EQ(read(target), "old");
  }
  ASSERT_EQ(file_stream_commit(&stream), 0);
  EXPECT_EQ(read(target), expected);
  EXPECT_EQ(dir.entries(), 1u);
  EXPECT_EQ(file_temporary_count(), 0);
  EXPECT_EQ(stream.kind, file_stream_kind::closed);
}

// Every way of ending without a commit leaves the old target whole and no temporary.
TEST(FileStream, EndingWithoutCommitKeepsTheOldFile) {
  const struct {
    const char* name;
    int ending;  // 0: abort, 1: going out of scope, 2: a failed write, then commit
  } cases[] = {{"abort", 0}, {"out of scope", 1}, {"failed write, then commit", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    const fs::path target = dir.path / "stats.csv";
    std::ofstream(target) << "old";
    faulty_disk disk{.fail_after = 5};
    const file_writer_ops ops = disk.ops();
    {
      file_stream stream;
      ASSERT_EQ(file_stream_open(&stream, target.c_str(), &ops), 0);
      ASSERT_EQ(append(&stream, "head\n"), 0);
      if (c.ending == 0) file_stream_abort(&stream);
      if (c.ending == 2) {
        EXPECT_EQ(append(&stream, "row\n"), -1);
        EXPECT_EQ(file_stream_commit(&stream), -1);
        EXPECT_EQ(errno, ENOSPC);
      }
    }
    EXPECT_EQ(read(target), "old");
    EXPECT_EQ(dir.entries(), 1u);
    EXPECT_EQ(file_temporary_count(), 0);
  }
}

// A write error is reported by the append that met it, and by every call after it,
// without trying the disk again.
TEST(FileStream, AWriteErrorIsReportedAtOnce) {
  scratch_dir dir;
  const fs::path target = dir.path / "stats.csv";
  faulty_disk disk{.fail_after = 8, .error = EIO};
  const file_writer_ops ops = disk.ops();
  file_stream stream;
  ASSERT_EQ(file_stream_open(&stream, target.c_str(), &ops), 0);
  EXPECT_EQ(append(&stream, "0,1,2\n"), 0);
  errno = 0;
  EXPECT_EQ(append(&stream, "10,1,2\n"), -1);
  EXPECT_EQ(errno, EIO);
  const size_t written = disk.written;
  errno = 0;
  EXPECT_EQ(append(&stream, "20,1,2\n"), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(disk.written, written);
  EXPECT_EQ(file_stream_commit(&stream), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(dir.entries(), 0u);
}

// "-" is standard output, written in order after what was printed before, and a full
// device there fails the very append that meets it, whether with the row itself or with
// what stdio still held.
TEST(FileStream, StandardOutputIsCheckedOnEveryWrite) {
  scratch_dir dir;
  const std::string file = (dir.path / "out.txt").string();
  const struct {
    const char* name;
    std::string path;
    bool printed_before;
    int32_t result;
    int error;
  } cases[] = {{"a file", file, true, 0, 0},
               {"/dev/full", "/dev/full", false, -1, ENOSPC},
               {"/dev/full after printing", "/dev/full", true, -1, ENOSPC}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t appended;
    int32_t committed;
    int error;
    {
      stdout_to redirect(c.path.c_str());
      if (c.printed_before) std::printf("before\n");
      file_stream stream;
      ASSERT_EQ(file_stream_open(&stream, "-"), 0);
      errno = 0;
      appended = append(&stream, "row\n");
      error = errno;
      committed = file_stream_commit(&stream);
    }
    EXPECT_EQ(appended, c.result);
    EXPECT_EQ(committed, c.result);
    if (c.result != 0) {
      EXPECT_EQ(error, c.error);
    } else {
      EXPECT_EQ(read(c.path), "before\nrow\n");
    }
  }
}

// Into a FIFO each row reaches the reader as it is appended; the commit closes it.
TEST(FileStream, AFifoReaderFollowsTheRows) {
  scratch_dir dir;
  const fs::path fifo = dir.path / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  file_stream stream;
  ASSERT_EQ(file_stream_open(&stream, fifo.c_str()), 0);
  EXPECT_EQ(stream.kind, file_stream_kind::in_place);
  for (const std::string row : {"a,b\n", "1,2\n"}) {
    ASSERT_EQ(append(&stream, row), 0);
    char got[16] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), static_cast<ssize_t>(row.size()));
    EXPECT_EQ(row, got);
  }
  ASSERT_EQ(file_stream_commit(&stream), 0);
  char rest[4];
  EXPECT_EQ(::read(reader, rest, sizeof rest), 0);  // the writer has gone
  close(reader);
  EXPECT_EQ(dir.entries(), 1u);
}

// What cannot be opened is refused with the reason and leaves nothing on disk.
TEST(FileStream, RefusedTargets) {
  scratch_dir dir;
  fs::create_directory(dir.path / "folder");
  fs::create_symlink("missing", dir.path / "dangling");
  fs::create_symlink("loop", dir.path / "loop");
  const fs::path full = geteuid() == 0 ? dir.path / "full" : fs::path("/dev/full");
  const bool have_full = geteuid() != 0 || make_device(full, 1, 7);
  const struct {
    const char* name;
    std::string path;
    int open_error;    // 0 when it opens
    int append_error;  // 0 when the append succeeds
  } cases[] = {{"empty path", "", EINVAL, 0},
               {"a folder", (dir.path / "folder").string(), EISDIR, 0},
               {"a dangling link", (dir.path / "dangling").string(), ENOENT, 0},
               {"a link loop", (dir.path / "loop").string(), ELOOP, 0},
               {"a missing folder", (dir.path / "none" / "stats.csv").string(), ENOENT, 0},
               {"a full device", full.string(), 0, ENOSPC}};
  const size_t before = dir.entries();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.append_error == ENOSPC && !have_full) continue;
    file_stream stream;
    errno = 0;
    const int32_t opened = file_stream_open(&stream, c.path.c_str());
    if (c.open_error != 0) {
      EXPECT_EQ(opened, -1);
      EXPECT_EQ(errno, c.open_error);
      EXPECT_EQ(stream.kind, file_stream_kind::closed);
      continue;
    }
    ASSERT_EQ(opened, 0);
    EXPECT_EQ(append(&stream, "row\n"), -1);
    EXPECT_EQ(errno, c.append_error);
  }
  EXPECT_EQ(dir.entries(), before);
  EXPECT_EQ(file_temporary_count(), 0);
}

// A stream cannot be opened twice without being finished in between.
TEST(FileStream, OpenTwiceIsRefused) {
  scratch_dir dir;
  file_stream stream;
  ASSERT_EQ(file_stream_open(&stream, (dir.path / "a.csv").c_str()), 0);
  EXPECT_EQ(file_stream_open(&stream, (dir.path / "b.csv").c_str()), -1);
  EXPECT_EQ(errno, EINVAL);
  ASSERT_EQ(file_stream_commit(&stream), 0);
  EXPECT_EQ(file_stream_open(&stream, (dir.path / "b.csv").c_str()), 0);
  file_stream_abort(&stream);
  EXPECT_EQ(dir.entries(), 1u);
}

// What the signal handler does, called directly: every live temporary goes, and the
// writers that owned them fail to finish, leaving the old targets as they were.
TEST(FileStream, RemovingAllTemporariesStopsTheWriters) {
  scratch_dir dir;
  const fs::path first = dir.path / "first.csv";
  const fs::path second = dir.path / "second.csv";
  std::ofstream(first) << "old";
  file_stream a;
  file_stream b;
  ASSERT_EQ(file_stream_open(&a, first.c_str()), 0);
  ASSERT_EQ(file_stream_open(&b, second.c_str()), 0);
  ASSERT_EQ(append(&a, "row\n"), 0);
  EXPECT_EQ(file_temporary_count(), 2);
  file_temporary_remove_all();
  EXPECT_TRUE(dir.temporaries().empty());
  EXPECT_EQ(file_stream_commit(&a), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(file_stream_commit(&b), -1);
  EXPECT_EQ(read(first), "old");
  EXPECT_FALSE(fs::exists(second));
  EXPECT_EQ(file_temporary_count(), 0);
}

namespace {

void exit_seven(int) { _exit(7); }

// In a child process: installs the cleanup (after `before` for `signal_number`), writes
// a row of `target` and raises the signal. Exits 5 when the run carries on and commits.
[[noreturn]] void write_and_raise(const fs::path& target, int signal_number, void (*before)(int)) {
  if (before != nullptr) signal(signal_number, before);
  if (file_temporary_cleanup_install() != 0) _exit(3);
  file_stream stream;
  if (file_stream_open(&stream, target.c_str()) != 0 || append(&stream, "row\n") != 0) _exit(4);
  raise(signal_number);
  _exit(file_stream_commit(&stream) == 0 ? 5 : 6);
}

}  // namespace

// SIGINT and SIGTERM remove the temporaries and then take their course: the default
// action ends the process by the signal, a handler installed before is still called, an
// ignored signal stays ignored and the run commits.
TEST(FileStreamDeathTest, SignalsRemoveTheTemporaries) {
  const struct {
    const char* name;
    int signal_number;
    void (*before)(int);
    bool by_signal;
    int exit_code;
  } cases[] = {{"SIGTERM", SIGTERM, nullptr, true, 0},
               {"SIGINT", SIGINT, nullptr, true, 0},
               {"SIGINT with a handler", SIGINT, exit_seven, false, 7},
               {"SIGTERM ignored", SIGTERM, SIG_IGN, false, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    const fs::path target = dir.path / "stats.csv";
    std::ofstream(target) << "old";
    if (c.by_signal) {
      EXPECT_EXIT(write_and_raise(target, c.signal_number, c.before), ::testing::KilledBySignal(c.signal_number), "");
    } else {
      EXPECT_EXIT(write_and_raise(target, c.signal_number, c.before), ::testing::ExitedWithCode(c.exit_code), "");
    }
    EXPECT_TRUE(dir.temporaries().empty());
    EXPECT_EQ(read(target), c.exit_code == 5 ? "row\n" : "old");
  }
}
