// The benchmarks' count of heap requests: the counting operator new of the memory
// tests, and io_new's hook installed before any benchmark runs.
#include "bench_world.h"
#include "count_new.h"

namespace {
const bool watching = (count_watch_blocks(), true);
}  // namespace

uint64_t bench::requests() { return count_news + count_blocks; }
uint64_t bench::requested_bytes() { return count_new_bytes + count_block_bytes; }
