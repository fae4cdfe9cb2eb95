// Putting output on disk safely: the whole-file writer (file_write_atomic, file_save) and
// the stream writer for outputs that grow, both resolving links, writing devices and
// FIFOs in place and replacing regular files through a temporary. The temporaries' names
// and the signal cleanup are in temporary.cpp; no error-list messages are made here.
#include "files/atomic.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "files/temporary.h"

namespace {

// Where a path leads: how it is written and, when a file is replaced, its final path
// (links resolved) and the old file's status.
struct file_target {
  file_stream_kind kind = file_stream_kind::replace;
  std::string path;
  bool exists = false;
  struct stat old {};
};

ssize_t file_ops_write(const file_writer_ops* ops, int fd, const void* data, size_t length) {
  if (ops != nullptr && ops->write != nullptr) return ops->write(fd, data, length, ops->context);
  return write(fd, data, length);
}

int file_ops_sync(const file_writer_ops* ops, int fd) {
  int result;
  do {
    result = ops != nullptr && ops->sync != nullptr ? ops->sync(fd, ops->context) : fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result;
}

// Writes every byte, retrying short writes and interrupted calls. A write that moves
// nothing counts as EIO rather than being retried for ever.
int32_t file_write_all(int fd, const uint8_t* data, size_t length, const file_writer_ops* ops) {
  while (length > 0) {
    const ssize_t n = file_ops_write(ops, fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) {
      errno = EIO;
      return -1;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return 0;
}

// Finds what `path` leads to. A link is followed to its end; a dangling one fails with
// ENOENT and a loop with ELOOP (from stat), a folder with EISDIR. A link to a device or
// a FIFO keeps the path as given: open follows it, and links such as /dev/stdout may
// lead to a pipe that has no name to resolve.
int32_t file_resolve(const char* path, file_target* target) {
  target->path = path;
  struct stat st;
  if (lstat(path, &st) != 0) {
    if (errno != ENOENT) return -1;
    target->kind = file_stream_kind::replace;
    return 0;  // a new file; a missing folder shows when it is opened
  }
  if (S_ISLNK(st.st_mode)) {
    if (stat(path, &st) != 0) return -1;
    if (S_ISREG(st.st_mode)) {
      char resolved[PATH_MAX];
      if (realpath(path, resolved) == nullptr) return -1;
      target->path = resolved;
    }
  }
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  target->kind = S_ISREG(st.st_mode) ? file_stream_kind::replace : file_stream_kind::in_place;
  target->exists = true;
  target->old = st;
  return 0;
}

// Splits a path into its folder and its last name ("." for a bare name).
void file_split(const std::string& path, std::string* folder, std::string* name) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    *folder = ".";
    *name = path;
    return;
  }
  *folder = slash == 0 ? "/" : path.substr(0, slash);
  *name = path.substr(slash + 1);
}

// Gives the new file the old one's owner and group where this user may (root always;
// others only a group they belong to); true when it has both. Where this is not allowed
// the new file stays this user's, as any file this user creates would, and the save
// goes on: an owner is not part of what was saved.
bool file_keep_owner(int fd, const struct stat& old) {
  struct stat now;
  if (fstat(fd, &now) != 0) return false;
  if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) return true;
  if (fchown(fd, old.st_uid, old.st_gid) == 0) return true;
  return fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0 && now.st_uid == old.st_uid;
}

// Opens a device or a FIFO for writing in place. O_NONBLOCK makes a FIFO with no reader
// fail with ENXIO at once instead of waiting for one; it is cleared afterwards so that
// writes wait for a slow reader rather than failing with EAGAIN.
int32_t file_open_in_place(file_stream* stream, const file_target& target) {
  const int fd = open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  stream->fd = fd;
  stream->kind = file_stream_kind::in_place;
  return 0;
}

// Opens the target's folder, clears stale temporaries of the target and makes a new
// one with the old file's permission bits (without setuid, setgid and sticky).
int32_t file_open_replace(file_stream* stream, const file_target& target) {
  std::string folder;
  file_split(target.path, &folder, &stream->name);
  if (stream->name.empty()) {
    errno = EISDIR;
    return -1;
  }
  stream->folder = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (stream->folder < 0) return -1;
  file_temporary_remove_stale(stream->folder, stream->name);
  stream->fd = file_temporary_create(stream->folder, stream->name, &stream->temporary, &stream->slot);
  stream->kind = file_stream_kind::replace;
  if (stream->fd < 0) {
    file_stream_abort(stream);
    return -1;
  }
  if (target.exists) {
    file_keep_owner(stream->fd, target.old);
    if (fchmod(stream->fd, target.old.st_mode & 0777) != 0) {
      file_stream_abort(stream);
      return -1;
    }
  }
  return 0;
}

// Opens a stream; `dash` says whether "-" means standard output or a file of that name.
int32_t file_stream_open_as(file_stream* stream, const char* path, const file_writer_ops* ops, bool dash) {
  if (stream == nullptr || path == nullptr || *path == 0 || stream->kind != file_stream_kind::closed) {
    errno = EINVAL;
    return -1;
  }
  stream->ops = ops;
  stream->error = 0;
  if (dash && path[0] == '-' && path[1] == 0) {
    if (fcntl(STDOUT_FILENO, F_GETFL) < 0) return -1;
    stream->fd = STDOUT_FILENO;
    stream->kind = file_stream_kind::standard_output;
    return 0;
  }
  file_target target;
  if (file_resolve(path, &target) != 0) return -1;
  if (target.kind == file_stream_kind::in_place) return file_open_in_place(stream, target);
  return file_open_replace(stream, target);
}

// Finishes a replacement: sync, close, rename, then sync the folder so the rename
// itself survives a power cut. A folder sync refused with EINVAL means the file system
// cannot sync folders, which is no fault of the save.
int32_t file_commit_replace(file_stream* stream) {
  bool ok = file_ops_sync(stream->ops, stream->fd) == 0;
  int saved = errno;
  if (close(stream->fd) != 0 && ok) {  // the descriptor is released even when close fails
    ok = false;
    saved = errno;
  }
  stream->fd = -1;
  if (!ok || renameat(stream->folder, stream->temporary.c_str(), stream->folder, stream->name.c_str()) != 0) {
    if (ok) saved = errno;
    errno = saved;
    file_stream_abort(stream);
    return -1;
  }
  stream->temporary.clear();  // renamed: nothing left to remove
  int32_t result = 0;
  if (file_ops_sync(stream->ops, stream->folder) != 0 && errno != EINVAL) result = -1;
  file_stream_abort(stream);
  return result;
}

// Finishes writing in place: a block device or a regular file (a growing stream's) is
// synced (character devices and FIFOs cannot be), then the descriptor closed.
int32_t file_commit_in_place(file_stream* stream) {
  struct stat st;
  int32_t result = 0;
  int saved = 0;
  if (fstat(stream->fd, &st) != 0 ||
      ((S_ISBLK(st.st_mode) || S_ISREG(st.st_mode)) && file_ops_sync(stream->ops, stream->fd) != 0)) {
    result = -1;
    saved = errno;
  }
  if (close(stream->fd) != 0 && result == 0) {
    result = -1;
    saved = errno;
  }
  stream->fd = -1;
  file_stream_abort(stream);
  if (result != 0) errno = saved;
  return result;
}

}  // namespace

file_stream::~file_stream() { file_stream_abort(this); }

int32_t file_stream_open(file_stream* stream, const char* path, const file_writer_ops* ops) {
  return file_stream_open_as(stream, path, ops, true);
}

int32_t file_stream_open_growing(file_stream* stream, const char* path, const file_writer_ops* ops) {
  if (stream == nullptr || path == nullptr || *path == 0 || stream->kind != file_stream_kind::closed) {
    errno = EINVAL;
    return -1;
  }
  if (path[0] == '-' && path[1] == 0) return file_stream_open_as(stream, path, ops, true);
  file_target target;
  if (file_resolve(path, &target) != 0) return -1;
  stream->ops = ops;
  stream->error = 0;
  if (target.kind == file_stream_kind::in_place) return file_open_in_place(stream, target);
  const int fd = open(target.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  stream->fd = fd;
  stream->kind = file_stream_kind::in_place;
  return 0;
}

int32_t file_stream_append(file_stream* stream, const void* data, size_t length) {
  if (stream == nullptr || stream->kind == file_stream_kind::closed) {
    errno = EBADF;
    return -1;
  }
  if (stream->error != 0) {
    errno = stream->error;
    return -1;
  }
  if (data == nullptr && length > 0) {
    errno = EINVAL;
    return -1;
  }
  if (stream->kind == file_stream_kind::standard_output && std::fflush(stdout) != 0) {
    stream->error = errno;
    return -1;
  }
  if (file_write_all(stream->fd, static_cast<const uint8_t*>(data), length, stream->ops) != 0) {
    stream->error = errno;
    return -1;
  }
  return 0;
}

int32_t file_stream_commit(file_stream* stream) {
  if (stream == nullptr || stream->kind == file_stream_kind::closed) {
    errno = EBADF;
    return -1;
  }
  if (stream->error != 0) {
    const int error = stream->error;
    file_stream_abort(stream);
    errno = error;
    return -1;
  }
  switch (stream->kind) {
    case file_stream_kind::standard_output: {
      const int32_t result = std::fflush(stdout) == 0 ? 0 : -1;
      file_stream_abort(stream);
      return result;
    }
    case file_stream_kind::in_place: return file_commit_in_place(stream);
    case file_stream_kind::replace: return file_commit_replace(stream);
    case file_stream_kind::closed: break;
  }
  return 0;
}

void file_stream_abort(file_stream* stream) {
  if (stream == nullptr) return;
  const int saved = errno;
  if (stream->kind != file_stream_kind::standard_output && stream->fd >= 0) close(stream->fd);
  if (stream->folder >= 0) {
    if (!stream->temporary.empty()) unlinkat(stream->folder, stream->temporary.c_str(), 0);
    file_temporary_release(stream->slot);  // before the folder closes: the handler uses it
    close(stream->folder);
  }
  stream->kind = file_stream_kind::closed;
  stream->fd = -1;
  stream->folder = -1;
  stream->slot = -1;
  stream->error = 0;
  stream->name.clear();
  stream->temporary.clear();
  errno = saved;
}

int32_t file_write_atomic_with(const char* path, const uint8_t* data, size_t length, const file_writer_ops* ops) {
  if (data == nullptr && length > 0) {
    errno = EINVAL;
    return -1;
  }
  file_stream stream;
  if (file_stream_open_as(&stream, path, ops, false) != 0) return -1;
  if (file_stream_append(&stream, data, length) != 0) {
    file_stream_abort(&stream);
    return -1;
  }
  return file_stream_commit(&stream);
}

int32_t file_write_atomic(const char* path, const uint8_t* data, size_t length) {
  return file_write_atomic_with(path, data, length, nullptr);
}
