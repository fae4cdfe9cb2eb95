// The text buffer and its writers (bytes, texts, plain and fixed-point numbers) and
// the in-place removal of block comments and white space from text read in.
// The buffer record and the block helpers are declared in io.h; files live in files/.
#include <cstdint>

#include "util/error.h"
#include "util/io.h"

// Grows by four when the byte about to be written would take the last free byte, so
// one spare byte always follows the written ones. On a refused growth the buffer
// keeps its block, size and content, and the byte is not written. A record that breaks
// 0 <= location < size is refused the same way rather than written outside its block.
int32_t io_file_write(io_buffer* buffer, uint8_t byte) {
  if (buffer->location < 0 || buffer->location >= buffer->size)
    return draw_error(buffer->owner, "Attempted file overwrite");
  if (buffer->location + 1 == buffer->size) {
    const int32_t old_size = buffer->size;
    if (old_size > INT32_MAX / 4) return draw_error(buffer->owner, "Attempted file overwrite");
    uint8_t* grown = static_cast<uint8_t*>(io_new(buffer->owner, static_cast<size_t>(old_size) * 4));
    if (grown == nullptr) return draw_error(buffer->owner, "Attempted file overwrite");
    if (buffer->data != nullptr) {
      io_copy(buffer->data, grown, static_cast<size_t>(old_size));
      io_free(buffer->data);
    }
    buffer->data = grown;
    buffer->size = old_size * 4;
  }
  buffer->data[buffer->location] = byte;
  buffer->location++;
  return 0;
}

int32_t io_write(io_buffer* buffer, const char* text, uint8_t flags) {
  for (const char* c = text; *c != 0; c++) {
    if (io_file_write(buffer, static_cast<uint8_t>(*c)) != 0) return -1;
  }
  if ((flags & 1) && io_file_write(buffer, 10) != 0) return -1;
  if ((flags & 2) && io_file_write(buffer, 9) != 0) return -1;
  return 0;
}

// Plain decimal when denominator is 0; otherwise value * numerator / denominator in
// hundredths with exactly two decimals, truncated (so -1 * 1/1000 gives -0.00).
// A scaled product that does not fit 32 bits writes nothing and records nothing.
int32_t io_writenumber(io_buffer* buffer, int32_t value, uint32_t numerator, uint32_t denominator) {
  const bool negative = value < 0;
  const uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  uint32_t digits = magnitude;
  if (denominator != 0) {
    const uint64_t factor = static_cast<uint64_t>(numerator) * 100u;
    if (magnitude != 0 && factor > UINT32_MAX / magnitude) return -1;
    digits = static_cast<uint32_t>(factor * magnitude) / denominator;
  }
  // Built from the right: ten digits, a point and a sign fit with room to spare.
  char text[14];
  int32_t at = 13;
  text[at] = 0;
  int32_t written = 0;
  do {
    if (denominator != 0 && written == 2) text[--at] = '.';
    text[--at] = static_cast<char>('0' + digits % 10);
    digits /= 10;
    written++;
  } while (digits != 0 || (denominator != 0 && written < 3));
  if (negative) text[--at] = '-';
  return io_write(buffer, text + at, 0);
}

int32_t io_writenum(io_buffer* buffer, int32_t value, char character, uint8_t flags) {
  const int32_t result = io_writenumber(buffer, value, 1, 0);
  if (result != 0) return result;
  const char text[2] = {character, 0};
  return io_write(buffer, text, flags);
}

static bool io_is_space(uint8_t byte) { return byte == 32 || (byte >= 9 && byte <= 13); }

// Removes block comments and the six white-space bytes in place. A comment ends at
// the first "*/" whose star stands past its opening "/*" (so "/*/" stays open), or at
// the end of the data. The byte after a '/' that opens no comment is taken as an
// ordinary byte, so "//*" opens nothing. With `origin` (room for buffer->size
// entries) each byte kept is mapped back to its offset in the data before stripping,
// which is how diagnostics find a token's line and column.
void io_whitespace_map(io_buffer* buffer, int32_t* origin) {
  uint8_t* data = buffer->data;
  const int32_t size = buffer->size;
  int32_t r = 0;
  int32_t w = 0;
  while (r < size) {
    const uint8_t byte = data[r];
    if (byte == '/' && r + 1 < size) {
      const uint8_t next = data[r + 1];
      if (next == '*') {
        int32_t k = r + 2;
        while (k + 1 < size && !(data[k] == '*' && data[k + 1] == '/')) k++;
        r = (k + 1 < size) ? k + 2 : size;
        continue;
      }
      if (origin != nullptr) origin[w] = r;
      data[w++] = '/';
      if (!io_is_space(next)) {
        if (origin != nullptr) origin[w] = r + 1;
        data[w++] = next;
      }
      r += 2;
      continue;
    }
    if (!io_is_space(byte)) {
      if (origin != nullptr) origin[w] = r;
      data[w++] = byte;
    }
    r++;
  }
  buffer->size = w;
}

void io_whitespace(io_buffer* buffer) { io_whitespace_map(buffer, nullptr); }
