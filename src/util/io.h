// Shared utilities: the block helpers (the only way the system takes memory), the
// random generator, the sine table, integer geometry, the hash and the text buffer.
// The error list lives in error.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/world.h"

// Block helpers. io_new gives a zero-filled block of `size` bytes or null; io_free
// accepts null. The world's allocation hook, when set, sees every request made for
// the world and may refuse it; a null world asks the plain allocator.
void* io_new(const world* w, size_t size);
void io_free(void* block);
void io_copy(const void* source, void* destination, size_t count);

// Generator state: two 16-bit words held by the caller.
uint16_t io_random(uint16_t* seed);

// The sine table: new_sd[i] = floor(26880 * sin(2 pi i / 256)). The cosine of a is
// new_sd[(a + 64) & 255].
extern const int32_t new_sd[256];

int32_t io_spread_byte(uint8_t value);
uint8_t io_turn_towards(int32_t dx, int32_t dy, uint8_t facing, uint8_t level);

// A plot callback and its context word. Only the low byte of the result is tested:
// non-zero stops a line walk.
using io_plot_callback = int32_t (*)(int32_t x, int32_t y, void* context);
struct io_plot {
  io_plot_callback callback;
  void* context;
};
uint8_t io_join(int32_t x, int32_t y, int32_t dx, int32_t dy, const io_plot* plot);
int32_t io_hash(const uint8_t* data, uint32_t length);
// The hash of bytes that follow those whose hash is `start`: io_hash of a joined string
// is io_hash_from(io_hash(first part), second part).
int32_t io_hash_from(int32_t start, const uint8_t* data, uint32_t length);

// The text buffer. While writing, `size` is the capacity and `location` the bytes
// written; while reading, `size` is the content length and `location` the read index.
// `owner` is the world whose error list hears of a failed write and whose hook sees the
// buffer grow; null records nothing.
struct io_buffer {
  int32_t size;
  int32_t location;
  uint8_t* data;
  world* owner;
};

int32_t io_file_write(io_buffer* buffer, uint8_t byte);
int32_t io_write(io_buffer* buffer, const char* text, uint8_t flags);  // 1: line feed, 2: tab
int32_t io_writenumber(io_buffer* buffer, int32_t value, uint32_t numerator, uint32_t denominator);
int32_t io_writenum(io_buffer* buffer, int32_t value, char character, uint8_t flags);
void io_whitespace(io_buffer* buffer);
// io_whitespace that also maps each kept byte to its offset before stripping.
void io_whitespace_map(io_buffer* buffer, int32_t* origin);
