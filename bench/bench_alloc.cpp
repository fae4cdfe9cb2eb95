// The benchmarks' count of heap requests: the counting operator new of the memory
// tests, and the io_new hook that each benchmark's world is given.
#include "bench_world.h"
#include "count_new.h"

void bench::watch(world* w) { count_watch_blocks(w); }

uint64_t bench::requests() { return count_news + count_blocks; }
uint64_t bench::requested_bytes() { return count_new_bytes + count_block_bytes; }
