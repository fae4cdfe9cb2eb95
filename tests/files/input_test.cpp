// The bounded input reader: regular files by their size, FIFOs and devices by reads
// that stop one byte past the bound or when nothing comes for the wait.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "files/input.h"

namespace {

namespace fs = std::filesystem;

struct input_dir {
  fs::path path;
  input_dir() {
    path = fs::path(::testing::TempDir()) / ("zelvo_input_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~input_dir() { fs::remove_all(path); }
  std::string file(const char* name, const std::string& bytes) const {
    const fs::path p = path / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
};

}  // namespace

TEST(FileInput, RegularFilesDevicesAndFolders) {
  input_dir dir;
  const std::string ten(10, 'a');
  struct input_case {
    std::string path;
    uint64_t limit;
    file_input_result result;
    int error;
    uint64_t size;
  };
  const std::vector<input_case> cases = {
      {dir.file("ten", ten), 10, file_input_result::read, 0, 10},
      {dir.file("ten", ten), 9, file_input_result::too_large, 0, 10},  // refused by its size, unread
      {dir.file("empty", ""), 0, file_input_result::read, 0, 0},
      {"/dev/null", 100, file_input_result::read, 0, 0},
      {"/dev/zero", 1000, file_input_result::too_large, 0, 1001},      // one byte past the bound
      {dir.path.string(), 100, file_input_result::failed, EISDIR, 0},
      {(dir.path / "absent").string(), 100, file_input_result::failed, ENOENT, 0},
  };
  for (const input_case& c : cases) {
    SCOPED_TRACE(c.path);
    const file_input in = file_read_bounded(c.path.c_str(), c.limit, 200);
    EXPECT_EQ(in.result, c.result);
    EXPECT_EQ(in.error, c.error);
    EXPECT_EQ(in.size, c.size);
    if (c.result == file_input_result::read) {
      EXPECT_EQ(in.bytes.size(), c.size);
    }
  }
  EXPECT_EQ(file_read_bounded((dir.path / "ten").c_str(), 10, 200).bytes, std::vector<uint8_t>(10, 'a'));
}

// A FIFO that never gets a writer ends after the wait instead of blocking; one whose
// writer sends the bytes and closes is read whole; one that sends too much is cut off
// one byte past the bound.
TEST(FileInput, FifosNeverBlockForEver) {
  input_dir dir;
  const std::string fifo = (dir.path / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const file_input nobody = file_read_bounded(fifo.c_str(), 100, 200);
  EXPECT_EQ(nobody.result, file_input_result::no_data);
  EXPECT_TRUE(nobody.bytes.empty());

  std::signal(SIGPIPE, SIG_IGN);  // a writer cut off sees EPIPE instead
  for (const size_t sent : {size_t{0}, size_t{5000}, size_t{100000}}) {
    SCOPED_TRACE(sent);
    std::thread writer([&] {
      std::ofstream out(fifo, std::ios::binary);
      out << std::string(sent, 'z');
    });
    const file_input in = file_read_bounded(fifo.c_str(), 20000, 10000);
    writer.join();
    if (sent <= 20000) {
      EXPECT_EQ(in.result, file_input_result::read);
      EXPECT_EQ(in.bytes, std::vector<uint8_t>(sent, 'z'));
    } else {
      EXPECT_EQ(in.result, file_input_result::too_large);
      EXPECT_EQ(in.size, 20001u);
    }
  }
}
