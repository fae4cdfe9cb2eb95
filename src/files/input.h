// Reading an input file (a simulation file, a script) from disk with a bound on its
// size and on the wait for data, so that no input can make a front end buffer without
// end or block for ever. What the bytes mean is the readers' part (file.h, sketch.h).
#pragma once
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
// no writer within the wait ends as no_data. A folder fails with EISDIR.
file_input file_read_bounded(const char* path, uint64_t limit, int32_t wait_ms);
