// The bounded reader of input files: a regular file by its size, anything else by
// reads with poll's timeout between them. Nothing here knows what the bytes mean.
#include "files/input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Closes the descriptor and gives the result, keeping errno's value in it.
file_input file_input_end(int fd, file_input input, file_input_result result, int error) {
  input.result = result;
  input.error = error;
  input.size = input.bytes.size() > input.size ? input.bytes.size() : input.size;
  if (fd >= 0) close(fd);
  return input;
}

bool input_is_space(uint8_t c) { return c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || c == 32; }

}  // namespace

void file_stripper::keep(uint8_t byte, std::vector<uint8_t>& out) {
  kept++;
  if (pair) {
    if (byte == '*') out.push_back(' ');
    out.push_back(byte);
    pair = false;
    return;
  }
  out.push_back(byte);
  pair = byte == '/';
}

// The comments and white space before the first kept byte, copied as they stand. A
// comment that would pass FILE_LEADING_MOST is taken back whole and dropped from there
// on as every later comment is, so that `out` never holds a comment left open.
bool file_stripper::lead(uint8_t c, std::vector<uint8_t>& out) {
  switch (at) {
    case state::text:
      if (c == '/') {
        at = state::slash;
        return true;
      }
      if (!input_is_space(c)) {
        leading = false;
        return false;
      }
      out.push_back(c);
      break;
    case state::slash:
      if (c != '*') {
        leading = false;
        return false;
      }
      out.push_back('/');
      out.push_back('*');
      at = state::comment;
      break;
    case state::comment:
      out.push_back(c);
      if (c == '*') at = state::comment_star;
      break;
    case state::comment_star:
      out.push_back(c);
      at = c == '/' ? state::text : (c == '*' ? state::comment_star : state::comment);
      if (at == state::text) leading_end = out.size();
      break;
  }
  if (out.size() > FILE_LEADING_MOST) {
    out.resize(leading_end);
    leading = false;
  }
  return true;
}

void file_stripper::feed(const uint8_t* data, size_t n, std::vector<uint8_t>& out) {
  for (size_t i = 0; i < n; i++) {
    const uint8_t c = data[i];
    if (leading && lead(c, out)) continue;
    switch (at) {
      case state::text:
        if (c == '/')
          at = state::slash;
        else if (!input_is_space(c))
          keep(c, out);
        break;
      case state::slash:  // a '/' with a byte after it: a comment, or '/' and an ordinary byte
        if (c == '*') {
          at = state::comment;
          break;
        }
        keep('/', out);
        if (!input_is_space(c)) keep(c, out);
        at = state::text;
        break;
      case state::comment:  // the '*' of the opening "/*" never closes it
        if (c == '*') at = state::comment_star;
        break;
      case state::comment_star: at = c == '/' ? state::text : (c == '*' ? state::comment_star : state::comment); break;
    }
  }
}

void file_stripper::finish(std::vector<uint8_t>& out) {
  if (leading && at != state::slash) out.resize(leading_end);  // a leading comment the text left open
  if (at == state::slash) keep('/', out);                      // a '/' that is the last byte stays
  at = state::text;
}

// Reads as file_read_bounded, or with `stripper` dropping comments and white space as
// the bytes come, the bound then on the bytes kept.
// Reads on until the end, `limit` + 1 counted bytes, or a wait for data that gives
// nothing: the bytes as they come, or with `stripper` dropping comments and white space,
// the bound then on the bytes kept. With an `opening`, a first few bytes that differ
// from it end the read at once.
static file_input input_rest(int fd, file_input& input, bool regular, uint64_t limit, int32_t wait_ms,
                             file_stripper* stripper, const uint8_t* opening, size_t opening_length) {
  uint8_t chunk[65536];
  uint64_t taken = 0;  // the bytes the bound counts: read, or kept by the stripper
  while (taken <= limit) {
    if (!regular) {
      pollfd watch{fd, POLLIN, 0};
      const int ready = poll(&watch, 1, wait_ms);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return file_input_end(fd, std::move(input), file_input_result::failed, errno);
      if (ready == 0) return file_input_end(fd, std::move(input), file_input_result::no_data, 0);
    }
    const uint64_t room = limit + 1 - taken;
    // A stripped read takes whole chunks: what it keeps of one is at most one chunk
    // and a half past the bound.
    const size_t want = stripper != nullptr || room >= sizeof chunk ? sizeof chunk : static_cast<size_t>(room);
    const ssize_t n = read(fd, chunk, want);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return file_input_end(fd, std::move(input), file_input_result::failed, errno);
    if (n == 0) {
      if (stripper != nullptr) {
        stripper->finish(input.bytes);
        if (stripper->kept > limit) break;
      }
      return file_input_end(fd, std::move(input), file_input_result::read, 0);
    }
    if (stripper != nullptr) {
      stripper->feed(chunk, static_cast<size_t>(n), input.bytes);
      taken = stripper->kept;
    } else {
      input.bytes.insert(input.bytes.end(), chunk, chunk + n);
      taken = input.bytes.size();
      const size_t seen = input.bytes.size() < opening_length ? input.bytes.size() : opening_length;
      if (seen > 0 && std::memcmp(input.bytes.data(), opening, seen) != 0)
        return file_input_end(fd, std::move(input), file_input_result::read, 0);
    }
  }
  return file_input_end(fd, std::move(input), file_input_result::too_large, 0);
}

static file_input input_read(const char* path, uint64_t limit, int32_t wait_ms, file_stripper* stripper,
                             const uint8_t* opening, size_t opening_length) {
  file_input input;
  // Without O_NONBLOCK, opening a FIFO waits for a writer for as long as there is none.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return file_input_end(-1, std::move(input), file_input_result::failed, errno);
  struct stat status {};
  if (fstat(fd, &status) != 0) return file_input_end(fd, std::move(input), file_input_result::failed, errno);
  if (S_ISDIR(status.st_mode)) return file_input_end(fd, std::move(input), file_input_result::failed, EISDIR);
  const bool regular = S_ISREG(status.st_mode);
  if (stripper == nullptr && regular && static_cast<uint64_t>(status.st_size) > limit) {
    input.size = static_cast<uint64_t>(status.st_size);
    return file_input_end(fd, std::move(input), file_input_result::too_large, 0);
  }
  // The memory for the bytes may be refused (a limit on the address space, a large
  // input): that is a failure like any other, with ENOMEM, never an exception.
  try {
    if (regular && stripper == nullptr) input.bytes.reserve(static_cast<size_t>(status.st_size));
    return input_rest(fd, input, regular, limit, wait_ms, stripper, opening, opening_length);
  } catch (const std::bad_alloc&) {
    input.bytes = std::vector<uint8_t>();
    return file_input_end(fd, std::move(input), file_input_result::failed, ENOMEM);
  }
}

file_input file_read_bounded(const char* path, uint64_t limit, int32_t wait_ms, const uint8_t* opening,
                             size_t opening_length) {
  return input_read(path, limit, wait_ms, nullptr, opening, opening_length);
}

file_input file_read_stripped(const char* path, uint64_t limit, int32_t wait_ms) {
  file_stripper stripper;
  file_input input = input_read(path, limit, wait_ms, &stripper, nullptr, 0);
  input.size = stripper.kept;
  return input;
}
