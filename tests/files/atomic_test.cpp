// Atomic replacement of a file: new files, replaced longer files, devices, FIFOs and
// sockets written in place, links, long names, kept permissions, injected write failures
// that leave the old file and no temporary behind, and stale temporaries cleaned.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "atomic_fixture.h"
#include "files/file.h"

using namespace atomic_fixture;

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

// /dev/full refuses every byte: the save fails with ENOSPC and the device stays. As root
// a node of the same device in the scratch folder stands in for it, so that a faulty
// writer could never replace the system's own; anyone else cannot write /dev at all.
TEST(FileAtomic, TheFullDeviceFailsClearly) {
  scratch_dir dir;
  fs::path full = "/dev/full";
  if (geteuid() == 0) {
    full = dir.path / "full";
    if (!make_device(full, 1, 7)) GTEST_SKIP() << "running as root, but mknod is refused here";
  }
  errno = 0;
  EXPECT_EQ(put(full, "data"), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_TRUE(is_device(full, 1, 7));
  EXPECT_TRUE(dir.temporaries().empty());
}

// Device nodes made in the scratch folder are written in place, directly or through a
// link, and are still the same devices afterwards.
TEST(FileAtomic, ADeviceStaysADevice) {
  if (geteuid() != 0) GTEST_SKIP() << "not running as root: making device nodes with mknod needs it";
  scratch_dir dir;
  const struct {
    const char* name;
    unsigned minor;
    bool through_link;
    int32_t result;
    int error;
  } cases[] = {{"null", 3, false, 0, 0},
               {"zero", 5, false, 0, 0},
               {"full", 7, false, -1, ENOSPC},
               {"null-linked", 3, true, 0, 0},
               {"full-linked", 7, true, -1, ENOSPC}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path node = dir.path / c.name;
    if (!make_device(node, 1, c.minor)) GTEST_SKIP() << "running as root, but mknod is refused here";
    const fs::path target = c.through_link ? dir.path / (std::string(c.name) + ".link") : node;
    if (c.through_link) fs::create_symlink(node.filename(), target);
    errno = 0;
    EXPECT_EQ(put(target, "data"), c.result);
    if (c.result != 0) {
      EXPECT_EQ(errno, c.error);
    }
    EXPECT_TRUE(is_device(node, 1, c.minor));
    if (c.through_link) {
      EXPECT_TRUE(fs::is_symlink(target));
    }
  }
  EXPECT_TRUE(dir.temporaries().empty());
}

// A FIFO is written in place: with no reader the save is refused at once (never waits
// for one), with a reader the bytes arrive. Either way the FIFO stays.
TEST(FileAtomic, WritesAFifoInPlace) {
  scratch_dir dir;
  const struct {
    const char* name;
    bool reader;
    int32_t result;
    int error;
  } cases[] = {{"no reader", false, -1, ENXIO}, {"a reader", true, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path fifo = dir.path / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = c.reader ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    if (c.reader) {
      ASSERT_GE(reader, 0);
    }
    errno = 0;
    EXPECT_EQ(put(fifo, "rows\n"), c.result);
    if (c.result != 0) {
      EXPECT_EQ(errno, c.error);
    }
    if (c.reader) {
      char got[16] = {};
      EXPECT_EQ(::read(reader, got, sizeof got), 5);
      EXPECT_STREQ(got, "rows\n");
      close(reader);
    }
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
    EXPECT_EQ(dir.entries(), 1u);
    fs::remove(fifo);
  }
}

// A socket cannot be opened as a file: the save is refused and the socket stays.
TEST(FileAtomic, RefusesASocket) {
  scratch_dir dir;
  const fs::path path = dir.path / "s";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.string().size() >= sizeof address.sun_path)
    GTEST_SKIP() << "the scratch folder's path is too long for a socket";
  std::strcpy(address.sun_path, path.c_str());
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  errno = 0;
  EXPECT_EQ(put(path, "data"), -1);
  EXPECT_EQ(errno, ENXIO);
  EXPECT_EQ(fs::status(path).type(), fs::file_type::socket);
  EXPECT_EQ(dir.entries(), 1u);
  close(sock);
}

// Links are followed to their end, relative or absolute, through several hops, and the
// final file is replaced with every link kept; a dangling link and a loop are refused
// with nothing created and nothing changed.
TEST(FileAtomic, LinksAreFollowedOrRefused) {
  scratch_dir dir;
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link name, what it points to
    int32_t result;
    int error;
  } cases[] = {
      {"relative", {{"a", "real/data"}}, 0, 0},
      {"absolute", {{"a", "@/real/data"}}, 0, 0},
      {"two hops", {{"a", "b"}, {"b", "real/../real/data"}}, 0, 0},
      {"dangling", {{"a", "real/missing"}}, -1, ENOENT},
      {"loop", {{"a", "b"}, {"b", "a"}}, -1, ELOOP},
      {"itself", {{"a", "a"}}, -1, ELOOP},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir.path / std::to_string(index++);
    fs::create_directories(folder / "real");
    std::ofstream(folder / "real" / "data") << "old";
    for (const auto& [link, to] : c.links) {
      fs::create_symlink(to[0] == '@' ? folder.string() + to.substr(1) : to, folder / link);
    }
    errno = 0;
    EXPECT_EQ(put(folder / "a", "new"), c.result);
    if (c.result != 0) {
      EXPECT_EQ(errno, c.error);
    }
    EXPECT_EQ(read(folder / "real" / "data"), c.result == 0 ? "new" : "old");
    for (const auto& [link, to] : c.links) EXPECT_TRUE(fs::is_symlink(folder / link)) << link;
    EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(folder), {})), c.links.size() + 1);
    EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(folder / "real"), {})), 1u);
  }
}

// The temporary's name is short, so any name the file system takes can be saved and
// replaced; one byte more is the system's own refusal.
TEST(FileAtomic, SavesTheLongestName) {
  scratch_dir dir;
  const struct {
    size_t length;
    int32_t result;
    int error;
  } cases[] = {{255, 0, 0}, {256, -1, ENAMETOOLONG}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const fs::path target = dir.path / std::string(c.length, 'n');
    errno = 0;
    EXPECT_EQ(put(target, "first"), c.result);
    if (c.result != 0) {
      EXPECT_EQ(errno, c.error);
      continue;
    }
    faulty_disk disk;
    const file_writer_ops ops = disk.ops();
    EXPECT_EQ(put(target, "second", &ops), 0);
    EXPECT_EQ(read(target), "second");
    EXPECT_EQ(disk.written_to.parent_path(), fs::canonical(dir.path));  // beside the target
    EXPECT_EQ(disk.written_to.filename().string().rfind(FILE_TEMPORARY_PREFIX, 0), 0u);
    EXPECT_LT(disk.written_to.filename().string().size(), 40u);
  }
  EXPECT_EQ(dir.entries(), 1u);
}

// Every failure of the disk leaves the old file whole and no temporary behind, with the
// reason in errno; short and interrupted writes are carried on to the end. A folder
// sync that fails comes after the rename: the new file is there, and the save says it
// may not last.
TEST(FileAtomic, InjectedFailuresLeaveTheOldFileWhole) {
  const std::string old_content = "an old content, longer than the new one\n";
  const struct {
    const char* name;
    faulty_disk disk;
    int32_t result;
    int error;
    bool replaced;
  } cases[] = {
      {"full at once", {.fail_after = 0}, -1, ENOSPC, false},
      {"full after 3 bytes", {.fail_after = 3, .piece = 1}, -1, ENOSPC, false},
      {"input/output error", {.fail_after = 2, .error = EIO}, -1, EIO, false},
      {"quota", {.fail_after = 0, .error = EDQUOT}, -1, EDQUOT, false},
      {"no progress", {.zero = true}, -1, EIO, false},
      {"file sync fails", {.sync_error = EIO}, -1, EIO, false},
      {"folder sync fails", {.sync_error = EIO, .sync_fail_at = 1}, -1, EIO, true},
      {"folder cannot sync", {.sync_error = EINVAL, .sync_fail_at = 1}, 0, 0, true},
      {"a byte at a time", {.piece = 1}, 0, 0, true},
      {"interrupted twice", {.interrupt = 2}, 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    const fs::path target = dir.path / "world.txt";
    ASSERT_EQ(put(target, old_content), 0);
    faulty_disk disk = c.disk;
    const file_writer_ops ops = disk.ops();
    errno = 0;
    EXPECT_EQ(put(target, "new world\n", &ops), c.result);
    if (c.result != 0) {
      EXPECT_EQ(errno, c.error);
    }
    EXPECT_EQ(read(target), c.replaced ? "new world\n" : old_content);
    EXPECT_EQ(dir.entries(), 1u);
    EXPECT_EQ(file_temporary_count(), 0);
  }
}

namespace {

uint8_t* hello_writer(world*, int32_t* length) {
  auto* block = static_cast<uint8_t*>(io_new(nullptr, 6));
  if (block != nullptr) std::memcpy(block, "hello\n", 6);
  *length = 6;
  return block;
}

}  // namespace

// A save through a writer meets the same full disk: the old file stays, errno tells why.
TEST(FileAtomic, SaveThroughAWriterOnAFullDisk) {
  scratch_dir dir;
  const fs::path target = dir.path / "world.txt";
  ASSERT_EQ(put(target, "old"), 0);
  faulty_disk disk{.fail_after = 4};
  const file_writer_ops ops = disk.ops();
  world w;
  EXPECT_EQ(file_save_with(&w, target.c_str(), hello_writer, &ops), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(read(target), "old");
  EXPECT_EQ(dir.entries(), 1u);
  EXPECT_EQ(file_save(&w, target.c_str(), hello_writer), 0);
  EXPECT_EQ(read(target), "hello\n");
}

// The replaced file's permission bits are kept, but setuid, setgid and sticky never: a
// saved world is data, and a copy that runs as its owner would be a hole.
TEST(FileAtomic, KeepsPermissionBitsButNeverSetuid) {
  scratch_dir dir;
  const struct {
    mode_t old_mode;
    mode_t new_mode;
  } cases[] = {{0640, 0640}, {0600, 0600}, {0777, 0777}, {04755, 0755}, {02750, 0750}, {06777, 0777}, {01644, 0644}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.old_mode);
    const fs::path target = dir.path / "world.txt";
    ASSERT_EQ(put(target, "old"), 0);
    ASSERT_EQ(chmod(target.c_str(), c.old_mode), 0);
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    if ((st.st_mode & 07777) != c.old_mode) GTEST_SKIP() << "this file system does not keep mode " << c.old_mode;
    ASSERT_EQ(put(target, "new"), 0);
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.new_mode);
  }
}

// A new file gets 0666 less the umask, as any program's new file would.
TEST(FileAtomic, ANewFileFollowsTheUmask) {
  scratch_dir dir;
  const struct {
    mode_t mask;
    mode_t mode;
  } cases[] = {{022, 0644}, {077, 0600}, {0, 0666}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    const fs::path target = dir.path / ("world" + std::to_string(c.mask));
    const mode_t before = umask(c.mask);
    const int32_t result = put(target, "new");
    umask(before);
    ASSERT_EQ(result, 0);
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
}

// Run as root, a file saved over someone else's stays theirs.
TEST(FileAtomic, KeepsTheOwnerWhenAllowed) {
  if (geteuid() != 0) GTEST_SKIP() << "not running as root: only root may give a file to another user";
  scratch_dir dir;
  const fs::path target = dir.path / "world.txt";
  ASSERT_EQ(put(target, "old"), 0);
  ASSERT_EQ(chown(target.c_str(), 4321, 4322), 0);
  ASSERT_EQ(put(target, "new"), 0);
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 4322u);
}

namespace {

// The beginning shared by the temporaries of `target`, as this process names them: the
// name of one, seen while it is written, up to the process id.
std::string temporary_stem(const fs::path& target) {
  faulty_disk disk;
  const file_writer_ops ops = disk.ops();
  EXPECT_EQ(put(target, "x", &ops), 0);
  const std::string name = disk.written_to.filename().string();
  const size_t pid = name.find("-" + std::to_string(getpid()) + "-");
  EXPECT_NE(pid, std::string::npos) << name;
  return name.substr(0, pid + 1);
}

// The id of a process that has ended.
pid_t ended_process() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

}  // namespace

// A temporary of ours left by a killed run of the same target is removed by the next
// save; anything that might still be in use, or is someone else's, stays.
TEST(FileAtomic, StaleTemporariesAreCleaned) {
  scratch_dir dir;
  const fs::path target = dir.path / "world.txt";
  const std::string stem = temporary_stem(target);
  const std::string other = temporary_stem(dir.path / "other.txt");
  const std::string ended = std::to_string(ended_process());
  const std::string self = std::to_string(getpid());
  const struct {
    std::string name;
    bool old;
    bool removed;
  } cases[] = {
      {stem + ended + "-abcdef", true, true},         // a killed run
      {stem + self + "-abcdef", true, true},          // a run before us with our id
      {stem + ended + "-ghijkl", false, false},       // written since we started
      {stem + "1-abcdef", true, false},               // its process is still there
      {other + ended + "-abcdef", true, false},       // another target's
      {stem + ended + "-abc", true, false},           // not a name we make
      {stem + "x" + ended + "-abcdef", true, false},  // nor this
      {"world.txt.bak", true, false},                 // the user's own
  };
  for (const auto& c : cases) {
    std::ofstream(dir.path / c.name) << "partial";
    if (c.old) {
      const timespec times[2] = {{946684800, 0}, {946684800, 0}};  // 1 January 2000
      ASSERT_EQ(utimensat(AT_FDCWD, (dir.path / c.name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
  }
  ASSERT_EQ(put(target, "saved"), 0);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(dir.path / c.name), !c.removed) << c.name;
  EXPECT_EQ(read(target), "saved");
}
