// Atomic replacement of a file: the one way the runner and the desktop app put a saved
// simulation, an export or a picture on disk. POSIX calls only; no error-list
// messages of their own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "files/file.h"

// Writes every byte, retrying short writes and interrupted calls.
static bool file_write_all(int fd, const uint8_t* data, size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// Mode for the new file: the old file's when it is replaced, else 0666 less the umask.
static mode_t file_mode(const std::string& target) {
  struct stat st;
  if (stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

int32_t file_write_atomic(const char* path, const uint8_t* data, size_t length) {
  if (path == nullptr || *path == 0 || (data == nullptr && length > 0)) {
    errno = EINVAL;
    return -1;
  }
  std::string target = path;
  char resolved[PATH_MAX];
  if (realpath(path, resolved) != nullptr) target = resolved;  // follow a link to the real file
  std::string temporary = target + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return -1;
  bool ok = fchmod(fd, file_mode(target)) == 0 && file_write_all(fd, data, length) && fsync(fd) == 0;
  int saved = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && rename(temporary.c_str(), target.c_str()) == 0) return 0;
  if (ok) saved = errno;
  unlink(temporary.c_str());
  errno = saved;
  return -1;
}
