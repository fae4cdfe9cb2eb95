// Counting of heap requests for the memory tests and the benchmarks: the global
// operator new and delete are replaced (forwarding to malloc and free) so that every
// request is counted, and a world's io_new blocks are counted through its hook. Include this
// in exactly one source file of a binary, since the replacements are program-wide.
// Aligned requests (new with an alignment argument) keep the library's forms and are
// not counted; nothing in the engine makes them.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "util/io.h"

inline std::atomic<uint64_t> count_news{0};  // operator new calls
inline std::atomic<uint64_t> count_new_bytes{0};
inline std::atomic<uint64_t> count_blocks{0};  // io_new requests
inline std::atomic<uint64_t> count_block_bytes{0};

inline bool count_block(size_t size) {
  count_blocks++;
  count_block_bytes += size;
  return true;
}

// Counts io_new's requests for world w from now on (w->new_hook = nullptr stops it).
inline void count_watch_blocks(world* w) { w->new_hook = count_block; }

inline void count_reset() {
  count_news = 0;
  count_new_bytes = 0;
  count_blocks = 0;
  count_block_bytes = 0;
}

void* operator new(size_t size) {
  count_news++;
  count_new_bytes += size;
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return ::operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  count_news++;
  count_new_bytes += size;
  return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
// Kept out of line: the compiler would otherwise see free() given a pointer from
// operator new and warn of a mismatch that the replacements make correct.
[[gnu::noinline]] inline void count_free(void* block) { std::free(block); }

void operator delete(void* block) noexcept { count_free(block); }
void operator delete[](void* block) noexcept { count_free(block); }
void operator delete(void* block, size_t) noexcept { count_free(block); }
void operator delete[](void* block, size_t) noexcept { count_free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { count_free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { count_free(block); }
