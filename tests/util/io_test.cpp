// Random generator, sine table, wobble, greedy turn, line walk, hash and blocks.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "sim/sim.h"
#include "util/io.h"

// Checks the low-level helpers against fixed results, so that a change in their arithmetic or in
// what they refuse fails a test. The line walks hand record_cell and a walk to io_join through an
// io_plot, and the walk then holds the visited cells for comparison. The allocation test steers a
// world's hook through the shared hook_limit. The random tests also compare the two-word seed
// afterwards, since drawing updates it in place.
TEST(IoRandom, SequenceFromOneTwo) {
  uint16_t seed[2] = {1, 2};
  const uint16_t expected[6] = {2, 53290, 53291, 47166, 3, 23580};
  for (uint16_t e : expected) EXPECT_EQ(io_random(seed), e);
  EXPECT_EQ(seed[0], 23580);
  EXPECT_EQ(seed[1], 35893);
}

// An all-zero state returns 0 and stays zero, so a generator seeded this way never leaves it.
TEST(IoRandom, ZeroStateIsFixed) {
  uint16_t seed[2] = {0, 0};
  for (int i = 0; i < 4; i++) EXPECT_EQ(io_random(seed), 0);
  EXPECT_EQ(seed[0], 0);
  EXPECT_EQ(seed[1], 0);
}

TEST(IoSine, TableEntries) {
  const std::pair<int, int32_t> cases[] = {{0, 0},   {1, 659},    {2, 1318},    {3, 1977},    {64, 26880},
                                           {128, 0}, {129, -660}, {130, -1319}, {192, -26880}};
  for (auto [i, v] : cases) EXPECT_EQ(new_sd[i], v) << i;
  // Starts at 1 because entries 0 and 128 are both exactly 0; for i = 1 the sum is 659 - 660 = -1.
  for (int i = 1; i < 128; i++) {  // floor, not truncation: the negative half is one larger
    if (i == 64) continue;         // exact quarter turn
    EXPECT_EQ(new_sd[i] + new_sd[i + 128], -1) << i;
  }
}

// The low bit picks the sign and the remaining bits the size: 6 gives 3 and 7 gives -3. Both 0 and
// 1 give 0.
TEST(IoSpread, Values) {
  const int32_t expected[8] = {0, 0, 1, -1, 2, -2, 3, -3};
  for (int v = 0; v < 8; v++) EXPECT_EQ(io_spread_byte(static_cast<uint8_t>(v)), expected[v]);
  EXPECT_EQ(io_spread_byte(255), -127);
}

// A larger last argument allows less turning: from heading 0 with the same 0, 100 the result is 47
// at 0 and 7 at 3, while at 6 the heading 10 stays put. A zero vector has no direction, so 77 is
// kept.
TEST(IoTurn, Examples) {
  EXPECT_EQ(io_turn_towards(0, 100, 0, 3), 7);
  EXPECT_EQ(io_turn_towards(100, 0, 0, 3), 0);
  EXPECT_EQ(io_turn_towards(0, 100, 0, 0), 47);
  EXPECT_EQ(io_turn_towards(-100, 0, 0, 0), 47);
  EXPECT_EQ(io_turn_towards(0, 0, 77, 0), 77);
  EXPECT_EQ(io_turn_towards(0, 100, 10, 6), 10);
}

namespace {
struct walk {
  std::vector<std::pair<int32_t, int32_t>> cells;
  // Counts from 1; the default lies beyond the walks made here, so record_cell then returns 0
  // throughout.
  size_t stop_at = 1000;
  int32_t stop_value = 1;
};
int32_t record_cell(int32_t x, int32_t y, void* context) {
  auto* w = static_cast<walk*>(context);
  w->cells.emplace_back(x, y);
  return w->cells.size() == w->stop_at ? w->stop_value : 0;
}
}  // namespace

TEST(IoJoin, VisitsMidpointLine) {
  walk w;
  io_plot plot{record_cell, &w};
  EXPECT_EQ(io_join(0, 0, 5, 2, &plot), 0);
  const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}};
  EXPECT_EQ(w.cells, expected);
}

TEST(IoJoin, MajorYAndNegativeDirections) {
  walk w;
  io_plot plot{record_cell, &w};
  // The third and fourth arguments are offsets, not an end point: (10 - 2, 10 - 5) is (8, 5). The
  // longer offset, 5, gives 5 + 1 cells.
  EXPECT_EQ(io_join(10, 10, -2, -5, &plot), 0);
  ASSERT_EQ(w.cells.size(), 6u);
  EXPECT_EQ(w.cells.back(), std::make_pair(8, 5));
}

TEST(IoJoin, StopsOnLowByteOnly) {
  walk single;
  single.stop_at = 1;
  io_plot plot{record_cell, &single};
  EXPECT_EQ(io_join(3, 4, 0, 0, &plot), 1);
  EXPECT_EQ(single.cells.size(), 1u);

  walk late;
  late.stop_at = 3;
  io_plot late_plot{record_cell, &late};
  EXPECT_EQ(io_join(0, 0, 10, 0, &late_plot), 1);
  EXPECT_EQ(late.cells.size(), 3u);

  walk ignored;
  ignored.stop_at = 2;
  // 256 is nonzero but its low byte is 0, so the walk goes on through all five cells and returns
  // 0.
  ignored.stop_value = 256;
  io_plot ignored_plot{record_cell, &ignored};
  EXPECT_EQ(io_join(0, 0, 4, 0, &ignored_plot), 0);
  EXPECT_EQ(ignored.cells.size(), 5u);
}

TEST(IoHash, Values) {
  EXPECT_EQ(io_hash(nullptr, 0), 0);
  EXPECT_EQ(io_hash(reinterpret_cast<const uint8_t*>("a"), 1), 4095);
  EXPECT_EQ(io_hash(reinterpret_cast<const uint8_t*>("abc"), 3), -32);
}

namespace {
// The hook receives only a size, so its limit has to live outside it.
size_t hook_limit;
bool limit_hook(size_t size) { return size <= hook_limit; }
}  // namespace

TEST(IoNew, ZeroFilledAndHookRefuses) {
  auto* block = static_cast<uint8_t*>(io_new(nullptr, 64));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 64; i++) EXPECT_EQ(block[i], 0);
  io_free(block);
  io_free(nullptr);
  hook_limit = 100;
  world w;
  w.new_hook = limit_hook;
  EXPECT_EQ(io_new(&w, 101), nullptr);
  void* small = io_new(&w, 100);
  EXPECT_NE(small, nullptr);
  io_free(small);
  void* other = io_new(nullptr, 101);  // the hook watches its own world only
  EXPECT_NE(other, nullptr);
  io_free(other);
}

#ifdef __linux__
// A block of 16 MiB or more is advised to take huge pages (its mapping's flags in
// /proc/self/smaps show "hg"), and is zero-filled like any other. 64 MiB is past the
// largest size the C library may serve from its heap, so the block has mappings of its own.
TEST(IoNew, LargeBlocksAreOfferedHugePages) {
  if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) GTEST_SKIP() << "a kernel without huge pages";
  constexpr size_t size = size_t{64} << 20;
  auto* block = static_cast<uint8_t*>(io_new(nullptr, size));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[0] | block[size / 2] | block[size - 1], 0);
  const uintptr_t inside = reinterpret_cast<uintptr_t>(block) + size / 2;
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool found = false, advised = false;
  while (std::getline(smaps, line)) {
    uintptr_t low = 0, high = 0;
    if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " ", &low, &high) == 2) {
      // Reassigned at each mapping header, so the next VmFlags line is judged by its own mapping.
      // Lines such as "AnonHugePages:" fail to yield two numbers and leave it unchanged.
      found = low <= inside && inside < high;
    } else if (found && line.rfind("VmFlags:", 0) == 0) {
      advised = line.find(" hg") != std::string::npos;
      break;
    }
  }
  EXPECT_TRUE(advised);
  io_free(block);
}
#endif
