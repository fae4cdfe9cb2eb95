// One step of the brain cube with its wrap on the ring of cells, clearing of the
// brain region, and the identity code of a being.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "brain/brain.h"
#include "control/control.h"

namespace {

std::vector<uint8_t> random_block(uint16_t s0, uint16_t s1) {
  std::vector<uint8_t> block(BRAIN_BYTES);
  uint32_t x = (static_cast<uint32_t>(s0) << 16) | s1 | 1;
  for (uint8_t& b : block) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x >> 24);
  }
  return block;
}

// One step, the block then turned back to its current cube first, as the files and
// the expectations below see it.
void step(std::vector<uint8_t>& block, uint16_t w, uint16_t s, uint16_t m) {
  const uint16_t coefficients[3] = {w, s, m};
  brain_cycle(block.data(), block.data() + BRAIN_CUBE, coefficients);
  std::swap_ranges(block.begin(), block.begin() + BRAIN_CUBE, block.begin() + BRAIN_CUBE);
}

}  // namespace

TEST(BrainCycle, ZerosStayZero) {
  std::vector<uint8_t> block(BRAIN_BYTES);
  step(block, 65535, 65535, 65535);
  for (uint8_t b : block) ASSERT_EQ(b, 0);
}

TEST(BrainCycle, IdentityTripleCopiesCurrentIntoPrevious) {
  std::vector<uint8_t> block = random_block(1, 2);
  const std::vector<uint8_t> before = block;
  step(block, 0, 1024, 0);
  for (uint32_t i = 0; i < BRAIN_CUBE; i++) {
    ASSERT_EQ(block[i], before[i]);
    ASSERT_EQ(block[BRAIN_CUBE + i], before[i]);
  }
}

TEST(BrainCycle, ChangeWeightWrapsTheLowByte) {
  std::vector<uint8_t> block(BRAIN_BYTES);
  block[500] = 10;
  block[BRAIN_CUBE + 500] = 20;
  step(block, 0, 0, 1024);
  EXPECT_EQ(block[500], 246);
  EXPECT_EQ(block[BRAIN_CUBE + 500], 10);
}

// Cells stepped earlier feed the later ones, and only the ends of the block wrap.
TEST(BrainCycle, SingleCellAtTheEndSpreadsThroughTheRing) {
  std::vector<uint8_t> block(BRAIN_BYTES);
  block[32767] = 64;
  step(block, 128, 0, 0);
  const std::map<uint32_t, uint8_t> expected = {{0, 8},     {1, 1},     {31, 8},    {32, 2},    {63, 1},    {1023, 8},
                                                {1024, 2},  {1055, 2},  {2047, 1},  {31743, 8}, {31744, 2}, {31775, 2},
                                                {32735, 8}, {32736, 2}, {32766, 8}, {32767, 6}};
  for (uint32_t i = 0; i < BRAIN_CUBE; i++) {
    const auto found = expected.find(i);
    ASSERT_EQ(block[i], found == expected.end() ? 0 : found->second) << "cell " << i;
  }
  EXPECT_EQ(block[BRAIN_CUBE + 32767], 64);
}

// Cell 0 reads cell 32767 as i - 1 and cell 32736 as i - 32, both not yet stepped.
TEST(BrainCycle, FirstCellReadsTheEndOfTheBlock) {
  for (uint32_t neighbour : {32767u, 32736u, 31744u}) {
    std::vector<uint8_t> block(BRAIN_BYTES);
    block[neighbour] = 100;
    step(block, 1024, 0, 0);
    EXPECT_EQ(block[0], 100) << neighbour;
  }
}

TEST(BrainCycle, NegativeSumsKeepTheirLowByte) {
  std::vector<uint8_t> block(BRAIN_BYTES);
  block[BRAIN_CUBE + 7000] = 1;  // (-1024 * 1) >> 10 = -1, stored as 255
  step(block, 0, 0, 1024);
  EXPECT_EQ(block[7000], 255);
  block.assign(BRAIN_BYTES, 0);
  block[7000] = 1;  // ((1024 + 1024) * 1 - 1024 * 0) >> 10 = 2
  step(block, 0, 1024, 1024);
  EXPECT_EQ(block[7000], 2);
}

TEST(BrainInit, ClearsEveryBlockOfTheRegionOnly) {
  constexpr uint32_t count = 3;
  std::vector<uint8_t> memory(count * sizeof(being_record) + count * BRAIN_BYTES + 8, 0xAB);
  world w;
  w.sim.beings = reinterpret_cast<being_record*>(memory.data());
  w.sim.max_beings = count;
  brain_init(&w);
  for (uint32_t i = 0; i < memory.size(); i++) {
    const bool in_region = i >= count * sizeof(being_record) && i < memory.size() - 8;
    ASSERT_EQ(memory[i], in_region ? 0 : 0xAB) << i;
  }
  EXPECT_NE(w.pool, nullptr);  // made ahead of the first cycle
  w.sim.beings = nullptr;
}

namespace {

// A being whose brain block sits in a stand-in work allocation of a world (handed
// back before the world would free it).
struct hash_world {
  std::vector<uint8_t> memory = std::vector<uint8_t>(BRAIN_BYTES + 64);
  world w;
  being_record being{};
  hash_world() {
    w.offbuffer = memory.data();
    being.brain = 64;
  }
  ~hash_world() { w.offbuffer = nullptr; }
  uint8_t* brain() { return memory.data() + 64; }
};

}  // namespace

TEST(BrainHash, CodesFromTheBlockHash) {
  hash_world h;
  char text[12] = "xxxxxxxxxxx";
  brain_hash(&h.w, &h.being, text, 0);
  EXPECT_STREQ(text, "");  // zeros hash to 0

  h.brain()[BRAIN_BYTES - 1] = 'a';  // the block hashes to 4095 = 9 + 11 * 18 + 12 * 324
  brain_hash(&h.w, &h.being, text, 3);
  EXPECT_STREQ(text, "F L N 2 2 2");

  brain_hash(&h.w, &h.being, text, -1);
  EXPECT_STREQ(text, "");

  being_record none{};
  brain_hash(&h.w, &none, text, 0);
  EXPECT_STREQ(text, "");
}

// After an odd number of steps a block's current cube lies in its second half; the
// code is still that of the current cube followed by the previous one.
TEST(BrainHash, CodeOfTheCurrentCubeFirstWhicheverHalfHoldsIt) {
  world w;
  brain_threads(&w, 1);
  control_init(&w, control_start::first, 305419896);
  control_advance(&w, 0, 305419896u * 60u);
  uint8_t* block = being_brain(&w, &w.sim.beings[0]);
  ASSERT_EQ(brain_current(&w, block), block + BRAIN_CUBE);
  hash_world h;
  std::copy(block + BRAIN_CUBE, block + BRAIN_BYTES, h.brain());
  std::copy(block, block + BRAIN_CUBE, h.brain() + BRAIN_CUBE);
  char turned[12], plain[12];
  brain_hash(&w, &w.sim.beings[0], turned, 0);
  brain_hash(&h.w, &h.being, plain, 0);
  EXPECT_STRNE(plain, "");
  EXPECT_STREQ(turned, plain);
}

// A negative hash is coded from its unsigned 32-bit pattern: -32 reads as 4294967264.
TEST(BrainHash, NegativeHashUsesTheUnsignedPattern) {
  hash_world h;
  h.brain()[BRAIN_BYTES - 3] = 'a';
  h.brain()[BRAIN_BYTES - 2] = 'b';
  h.brain()[BRAIN_BYTES - 1] = 'c';
  char text[12];
  brain_hash(&h.w, &h.being, text, 0);
  EXPECT_STREQ(text, "E T C T Y 7");
}
