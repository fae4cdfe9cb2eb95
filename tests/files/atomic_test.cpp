// Atomic replacement of a file: new files, replaced longer files, and failures that
// leave the old file and no temporary behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "files/file.h"

namespace {

namespace fs = std::filesystem;

struct scratch_dir {
  fs::path path;
  scratch_dir() {
    path = fs::path(::testing::TempDir()) /
           ("zelvo_atomic_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~scratch_dir() { fs::remove_all(path); }
  size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(path), {})); }
};

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int32_t put(const fs::path& p, const std::string& text) {
  return file_write_atomic(p.c_str(), reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace

TEST(FileAtomic, WritesAndReplaces) {
  scratch_dir dir;
  const fs::path target = dir.path / "world.txt";
  ASSERT_EQ(put(target, std::string("a much longer old content\n")), 0);
  ASSERT_EQ(put(target, std::string("new\0x", 5)), 0);
  EXPECT_EQ(read(target), std::string("new\0x", 5));
  EXPECT_EQ(dir.entries(), 1u);
  ASSERT_EQ(put(target, ""), 0);
  EXPECT_EQ(fs::file_size(target), 0u);
}

TEST(FileAtomic, KeepsTheModeOfTheReplacedFile) {
  scratch_dir dir;
  const fs::path target = dir.path / "world.txt";
  ASSERT_EQ(put(target, "old"), 0);
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(put(target, "new"), 0);
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(FileAtomic, FollowsALink) {
  scratch_dir dir;
  const fs::path real = dir.path / "real.txt";
  const fs::path link = dir.path / "link.txt";
  ASSERT_EQ(put(real, "old"), 0);
  fs::create_symlink(real, link);
  ASSERT_EQ(put(link, "new"), 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read(real), "new");
}

TEST(FileAtomic, FailuresLeaveNothingBehind) {
  scratch_dir dir;
  const fs::path target = dir.path / "taken";
  fs::create_directory(target);
  std::ofstream(target / "inside") << "keep";
  EXPECT_EQ(put(target, "data"), -1);  // a directory cannot be replaced by a file
  EXPECT_EQ(read(target / "inside"), "keep");
  EXPECT_EQ(dir.entries(), 1u);  // no temporary left
  EXPECT_EQ(put(dir.path / "missing" / "world.txt", "data"), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(file_write_atomic("", nullptr, 0), -1);
}
