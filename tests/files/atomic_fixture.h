// Scratch folders and small helpers shared by the tests of the file writers: a folder
// per test, reading a file back, device nodes made when running as root, and write
// operations that fail on purpose. The writers' own tests are in atomic_test.cpp and
// stream_test.cpp.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/atomic.h"

namespace atomic_fixture {

namespace fs = std::filesystem;

// A fresh, empty folder named after the running test, removed afterwards.
struct scratch_dir {
  fs::path path;
  scratch_dir() {
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '_');
    path = fs::path(::testing::TempDir()) / ("zelvo_atomic_" + std::to_string(getpid()) + "_" + test);
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~scratch_dir() { fs::remove_all(path); }
  size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(path), {})); }
  // Names in the folder that start with the temporaries' prefix.
  std::vector<std::string> temporaries() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(path)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(FILE_TEMPORARY_PREFIX, 0) == 0) found.push_back(name);
    }
    return found;
  }
};

inline std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline int32_t put(const fs::path& p, const std::string& text, const file_writer_ops* ops = nullptr) {
  return file_write_atomic_with(p.c_str(), reinterpret_cast<const uint8_t*>(text.data()), text.size(), ops);
}

// A character device node (major, minor) at `p`, as only root may make one. False when
// this is not possible here; the caller skips and says why.
inline bool make_device(const fs::path& p, unsigned major_number, unsigned minor_number) {
  return geteuid() == 0 && mknod(p.c_str(), S_IFCHR | 0666, makedev(major_number, minor_number)) == 0;
}

inline bool is_device(const fs::path& p, unsigned major_number, unsigned minor_number) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == makedev(major_number, minor_number);
}

// Write operations that misbehave on purpose. `fail_after` bytes are let through (in
// pieces of at most `piece` bytes, 0 for no limit), then every write fails with
// `error`; `interrupt` first writes fail with EINTR; when `sync_error` is not 0, syncs
// from the `sync_fail_at`-th on (counting from 0: the file's, then the folder's) fail
// with it. `zero` makes every write report that it moved nothing.
struct faulty_disk {
  size_t fail_after = SIZE_MAX;
  int error = ENOSPC;
  size_t piece = 0;
  int interrupt = 0;
  int sync_error = 0;
  int sync_fail_at = 0;
  int syncs = 0;
  bool zero = false;
  size_t written = 0;
  fs::path written_to{};  // the file last written to, as the system names it

  file_writer_ops ops() {
    file_writer_ops o;
    o.write = &faulty_disk::write;
    o.sync = &faulty_disk::sync;
    o.context = this;
    return o;
  }

  static ssize_t write(int fd, const void* data, size_t length, void* context) {
    auto* disk = static_cast<faulty_disk*>(context);
    char link[64];
    char target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n > 0) disk->written_to = std::string(target, static_cast<size_t>(n));
    if (disk->interrupt > 0) {
      disk->interrupt--;
      errno = EINTR;
      return -1;
    }
    if (disk->zero) return 0;
    if (disk->written >= disk->fail_after) {
      errno = disk->error;
      return -1;
    }
    size_t allowed = std::min(length, disk->fail_after - disk->written);
    if (disk->piece) allowed = std::min(allowed, disk->piece);
    const ssize_t done = ::write(fd, data, allowed);
    if (done > 0) disk->written += static_cast<size_t>(done);
    return done;
  }

  static int sync(int fd, void* context) {
    auto* disk = static_cast<faulty_disk*>(context);
    if (disk->sync_error && disk->syncs++ >= disk->sync_fail_at) {
      errno = disk->sync_error;
      return -1;
    }
    return fsync(fd);
  }
};

}  // namespace atomic_fixture
