// Reading an input file (a simulation file, a script) from disk with a bound on its
// size and on the wait for data, so that no input can make a front end buffer without
// end or block for ever. What the bytes mean is the readers' part (file.h, sketch.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum class file_input_result : uint8_t {
  read = 0,       // the whole input, at most `limit` bytes
  failed = 1,     // the system refused: errno in `error`
  too_large = 2,  // more than `limit` bytes
  no_data = 3,    // a FIFO or device gave nothing for the wait, or stopped giving
};

struct file_input {
  file_input_result result = file_input_result::failed;
  int error = 0;
  uint64_t size = 0;  // bytes read; a regular file refused unread: its size
  std::vector<uint8_t> bytes;
};

// Reads the file at `path`. A regular file larger than `limit` is refused by its size
// without being read; anything else (a FIFO, a pipe, a device) is read until its end,
// until `limit` + 1 bytes came (then it is too large), or until no byte came for
// `wait_ms` milliseconds. A FIFO is opened without waiting for a writer: one that gets
// no writer within the wait ends as no_data. A folder fails with EISDIR, and memory
// for the bytes that cannot be had fails with ENOMEM (nothing is thrown).
// With `opening` (of `opening_length` bytes), an input whose first bytes differ from it
// ends as read as soon as they are in, so that a reader that wants that opening (a magic
// word) refuses a stream of anything else at once rather than after `limit` bytes.
file_input file_read_bounded(const char* path, uint64_t limit, int32_t wait_ms, const uint8_t* opening = nullptr,
                             size_t opening_length = 0);

// The same for a text whose comments and white space its reader removes (a native
// file): those are dropped as the bytes come, so `limit` bounds what a reader keeps,
// never what it skips, and no file is refused by its size alone. `bytes` then holds a
// text that io_whitespace turns into exactly what it makes of the whole file, and
// `size` the bytes kept; too_large once more than `limit` bytes would be kept.
file_input file_read_stripped(const char* path, uint64_t limit, int32_t wait_ms);

// The stripping of io_whitespace over a text that comes in pieces: feed each piece,
// then finish. `out` grows by the text io_whitespace would keep, written so that
// io_whitespace over `out` keeps it unchanged (a '/' kept before a '*' gets a space
// between them, which io_whitespace drops again, so no comment is opened there);
// `kept` counts the bytes io_whitespace would keep. The comments and white space before
// the first kept byte open `out` as they stand, whole comments of at most
// FILE_LEADING_MOST bytes in all, so that a reader finds what a file says of itself
// there (a native file's parameter block after its header comment); io_whitespace drops
// them again, and `kept` does not count them.
constexpr size_t FILE_LEADING_MOST = 65536;
struct file_stripper {
  enum class state : uint8_t { text, slash, comment, comment_star };
  state at = state::text;
  bool pair = false;       // the last byte written to `out` was a '/' that takes the next as its pair
  bool leading = true;     // nothing kept yet: comments and white space are copied
  size_t leading_end = 0;  // the size of `out` after the last whole comment copied
  uint64_t kept = 0;
  void feed(const uint8_t* data, size_t n, std::vector<uint8_t>& out);
  void finish(std::vector<uint8_t>& out);
  void keep(uint8_t byte, std::vector<uint8_t>& out);
  bool lead(uint8_t c, std::vector<uint8_t>& out);
};
