// The bounded reader of input files: a regular file by its size, anything else by
// reads with poll's timeout between them. Nothing here knows what the bytes mean.
#include "files/input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

// Closes the descriptor and gives the result, keeping errno's value in it.
file_input input_end(int fd, file_input input, file_input_result result, int error) {
  input.result = result;
  input.error = error;
  input.size = input.bytes.size() > input.size ? input.bytes.size() : input.size;
  if (fd >= 0) close(fd);
  return input;
}

}  // namespace

file_input file_read_bounded(const char* path, uint64_t limit, int32_t wait_ms) {
  file_input input;
  // Without O_NONBLOCK, opening a FIFO waits for a writer for as long as there is none.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return input_end(-1, std::move(input), file_input_result::failed, errno);
  struct stat status {};
  if (fstat(fd, &status) != 0) return input_end(fd, std::move(input), file_input_result::failed, errno);
  if (S_ISDIR(status.st_mode)) return input_end(fd, std::move(input), file_input_result::failed, EISDIR);
  const bool regular = S_ISREG(status.st_mode);
  if (regular && static_cast<uint64_t>(status.st_size) > limit) {
    input.size = static_cast<uint64_t>(status.st_size);
    return input_end(fd, std::move(input), file_input_result::too_large, 0);
  }
  uint8_t chunk[65536];
  while (input.bytes.size() <= limit) {
    if (!regular) {
      pollfd watch{fd, POLLIN, 0};
      const int ready = poll(&watch, 1, wait_ms);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return input_end(fd, std::move(input), file_input_result::failed, errno);
      if (ready == 0) return input_end(fd, std::move(input), file_input_result::no_data, 0);
    }
    const uint64_t room = limit + 1 - input.bytes.size();
    const ssize_t n = read(fd, chunk, room < sizeof chunk ? static_cast<size_t>(room) : sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return input_end(fd, std::move(input), file_input_result::failed, errno);
    if (n == 0) return input_end(fd, std::move(input), file_input_result::read, 0);
    input.bytes.insert(input.bytes.end(), chunk, chunk + n);
  }
  return input_end(fd, std::move(input), file_input_result::too_large, 0);
}
