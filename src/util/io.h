// Shared utilities: the block helpers (the only way the system takes memory), the
// random generator, the sine table, integer geometry, the hash and the text buffer.
// None keeps state of its own: the caller holds the generator and the buffer. The error
// list lives in error.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "record/world.h"

// Block helpers. io_new gives a zero-filled block of `size` bytes or null; io_free
// accepts null. The world's allocation hook, when set, sees every request made for
// the world and may refuse it; a null world asks the plain allocator.
void* io_new(const world* w, size_t size);
void io_free(void* block);
void io_copy(const void* source, void* destination, size_t count);

// The next value of the generator whose state is the caller's two words at `seed`
// (which advance); every draw changes all later ones, so the order of draws is part of
// each caller's behaviour.
uint16_t io_random(uint16_t* seed);

// The sine table: new_sd[i] = floor(26880 * sin(2 pi i / 256)). The cosine of a is
// new_sd[(a + 64) & 255].
extern const int32_t new_sd[256];

// A byte spread about 0: value / 2 (rounded down), negated for odd values (0, 0, 1, -1,
// 2, -2, ...); -127 .. 127.
int32_t io_spread_byte(uint8_t value);
// `facing` turned towards the offset (dx, dy) by a greedy climb over the steps 16, 16,
// 8, 4, 2, 1 from the entry `level` on (level 3: at most 7 steps of turn; 6 or more: no
// turn). Ties keep the heading; a zero offset leaves it as it is.
uint8_t io_turn_towards(int32_t dx, int32_t dy, uint8_t facing, uint8_t level);

// A plot callback and its context word. Only the low byte of the result is tested:
// non-zero stops a line walk.
using io_plot_callback = int32_t (*)(int32_t x, int32_t y, void* context);
struct io_plot {
  io_plot_callback callback;
  void* context;
};
// Hands every cell of the line from (x, y) to (x + dx, y + dy), the start first, to the
// plot callback: 1 as soon as it says stop, 0 after the last cell. The cells are plain
// integers; wrapping or clipping them is the callback's business.
uint8_t io_join(int32_t x, int32_t y, int32_t dx, int32_t dy, const io_plot* plot);
// The 32-bit hash of `length` bytes; 0 for none. The brain's identity code is one.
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

// The writers append at `location` and keep at least one spare byte after it: a write
// that would fill the last byte first grows the block four times (through the owner's
// hook), so `data` may change on any write and a holder must read it back. Each gives
// 0, or -1 when growing failed ("Attempted file overwrite" in the owner's list), with
// the buffer as it was before that byte.
int32_t io_file_write(io_buffer* buffer, uint8_t byte);
// The text up to its NUL, then a line feed when flags has 1 and a tab when it has 2.
int32_t io_write(io_buffer* buffer, const char* text, uint8_t flags);
// The value in decimal: plain with denominator 0, else value * numerator * 100 /
// denominator written as hundredths with exactly two decimals ("-0.00" for a small
// negative). -1 with nothing written or recorded when that product passes 32 bits.
int32_t io_writenumber(io_buffer* buffer, int32_t value, uint32_t numerator, uint32_t denominator);
// The value plain, then `character` with the flags of io_write.
int32_t io_writenum(io_buffer* buffer, int32_t value, char character, uint8_t flags);
// Removes block comments and white space (bytes 9 .. 13 and 32) from the `size` bytes at
// `data` in place, shortening `size`. A "/" takes the byte after it along unread, so
// "//*" opens no comment; a comment left open runs to the end.
void io_whitespace(io_buffer* buffer);
// io_whitespace that also maps each kept byte to its offset before stripping.
void io_whitespace_map(io_buffer* buffer, int32_t* origin);
