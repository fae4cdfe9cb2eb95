// The text buffer: growth by four and its failure, the text and number writers, and
// the removal of comments and white space.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/sim.h"
#include "util/error.h"
#include "util/io.h"

namespace {

// A writing buffer of `size` bytes, released when the test ends; its failures are
// recorded in `owner`'s error list, and `owner`'s hook sees it grow.
struct text_buffer {
  io_buffer b{};
  explicit text_buffer(int32_t size, world* owner = nullptr) {
    b.size = size;
    b.location = 0;
    // Allocated without a world, so the owner's hook cannot refuse the starting block; it only
    // sees later growth.
    b.data = static_cast<uint8_t*>(io_new(nullptr, static_cast<size_t>(size)));
    b.owner = owner;
  }
  // Frees whatever b.data points to now, since growth may have replaced the first block.
  ~text_buffer() { io_free(b.data); }
  // Takes the length from location, because the written bytes need no terminator and the rest of
  // the block is unused space.
  std::string text() const { return std::string(reinterpret_cast<const char*>(b.data), b.location); }
};

bool refuse_all(size_t) { return false; }

// Strips a private copy in place. The io_buffer only borrows the string's storage, and
// io_whitespace reports the kept length by lowering b.size, so the result is cut there.
std::string strip(const std::string& in) {
  std::string copy = in;
  io_buffer b{static_cast<int32_t>(copy.size()), 0, reinterpret_cast<uint8_t*>(copy.data()), nullptr};
  io_whitespace(&b);
  return copy.substr(0, static_cast<size_t>(b.size));
}

}  // namespace

TEST(TextBuffer, GrowsByFourKeepingContent) {
  text_buffer t(2048);
  for (int i = 0; i < 2047; i++) ASSERT_EQ(io_file_write(&t.b, static_cast<uint8_t>(i * 7)), 0);
  EXPECT_EQ(t.b.size, 2048);
  // Growth happens when a write would fill the last byte, not one write later: byte 2048 turns
  // 2048 into 8192, keeping one byte spare. In the same way byte 8192 below brings the size to
  // 32768.
  ASSERT_EQ(io_file_write(&t.b, 1), 0);
  EXPECT_EQ(t.b.size, 8192);
  EXPECT_EQ(t.b.location, 2048);
  for (int i = 0; i < 2047; i++) ASSERT_EQ(t.b.data[i], static_cast<uint8_t>(i * 7)) << i;
  EXPECT_EQ(t.b.data[2047], 1);
  for (int i = 2048; i < 8192; i++) ASSERT_EQ(io_file_write(&t.b, 2), 0);
  EXPECT_EQ(t.b.size, 32768);
}

TEST(TextBuffer, RefusedGrowthLeavesBufferAsItWas) {
  world w;
  text_buffer t(4, &w);
  // Three bytes in a block of four leave just the spare byte, so the next write has to grow and
  // meets the hook.
  ASSERT_EQ(io_write(&t.b, "abc", 0), 0);
  uint8_t* const before = t.b.data;
  w.new_hook = refuse_all;
  EXPECT_EQ(io_file_write(&t.b, 'd'), -1);
  EXPECT_EQ(io_write(&t.b, "de", 1), -1);
  w.new_hook = nullptr;
  EXPECT_EQ(t.b.data, before);
  EXPECT_EQ(t.b.size, 4);
  EXPECT_EQ(t.text(), "abc");
  // One error for each failed call, even though the second call had two characters and a flag
  // still to write.
  ASSERT_EQ(w.errors.number_errors, 2);
  EXPECT_STREQ(w.errors.error_array[0], "Attempted file overwrite");
}

TEST(TextBuffer, BrokenRecordIsRefusedNotOverrun) {
  world w;
  text_buffer t(8, &w);
  // A location equal to the size cannot come from normal writes, which keep a byte spare. It must
  // be refused before growth is considered, as must a negative one; no hook is set here, so the
  // refusals come from the record itself.
  t.b.location = 8;
  EXPECT_EQ(io_file_write(&t.b, 'x'), -1);
  t.b.location = -1;
  EXPECT_EQ(io_file_write(&t.b, 'x'), -1);
  EXPECT_EQ(w.errors.number_errors, 2);
}

// Bit 1 adds a newline and bit 2 a tab, both after the text and in that order, so 3 ends "sim{"
// with "\n\t". For io_writenum the given character follows the number and comes before these.
TEST(TextBuffer, WriteFlags) {
  text_buffer t(64);
  ASSERT_EQ(io_write(&t.b, "sim{", 3), 0);
  ASSERT_EQ(io_write(&t.b, "a", 1), 0);
  ASSERT_EQ(io_write(&t.b, "b", 2), 0);
  ASSERT_EQ(io_write(&t.b, "c", 4), 0);  // other bits are ignored
  ASSERT_EQ(io_writenum(&t.b, 23105, ';', 3), 0);
  ASSERT_EQ(io_writenum(&t.b, 7, ',', 0), 0);
  EXPECT_EQ(t.text(), "sim{\n\ta\nb\tc23105;\n\t7,");
}

// A zero denominator prints the plain integer. Otherwise the value is scaled by numerator /
// denominator and cut, not rounded, to two decimals: 16383 * 25 / 32 = 12799.21875 gives
// "12799.21". The sign survives a result that cuts to zero, as in "-0.00".
TEST(TextBuffer, Numbers) {
  struct row {
    int32_t value;
    uint32_t numerator, denominator;
    const char* text;
  };
  const row rows[] = {
      {0, 1, 0, "0"},
      {5, 1, 0, "5"},
      {-5, 1, 0, "-5"},
      {INT32_MIN, 1, 0, "-2147483648"},
      {INT32_MAX, 1, 0, "2147483647"},
      {0, 1, 1, "0.00"},
      {-1, 1, 1000, "-0.00"},
      {16383, 25, 32, "12799.21"},
      {100, 360, 256, "140.62"},
      {1, 100, 3840, "0.02"},
      {7, 1, 100, "0.07"},
      {3840, 100, 3840, "100.00"},
      {3839, 100, 3840, "99.97"},
      {12345, 1, 1, "12345.00"},
      {-16383, 25, 32, "-12799.21"},
      {39, 375, 8, "1828.12"},
      {42949672, 1, 1, "42949672.00"},  // largest magnitude that fits
  };
  for (const row& r : rows) {
    text_buffer t(16);
    ASSERT_EQ(io_writenumber(&t.b, r.value, r.numerator, r.denominator), 0) << r.text;
    EXPECT_EQ(t.text(), r.text);
  }
}

// The limit is on the magnitude in hundredths: 42949672 gives 4294967200, which fits in 32
// unsigned bits, but 42949673 gives 4294967300, which does not. A refusal leaves location at 0,
// without even a minus sign, and unlike a failed growth it adds nothing to the error list.
TEST(TextBuffer, ScaledOverflowWritesNothing) {
  world w;
  const int32_t values[] = {42949673, INT32_MIN, -42949673};
  for (int32_t v : values) {
    text_buffer t(16, &w);
    EXPECT_EQ(io_writenumber(&t.b, v, 1, 1), -1) << v;
    EXPECT_EQ(t.b.location, 0);
  }
  text_buffer t(16, &w);
  EXPECT_EQ(io_writenumber(&t.b, 2, 0x80000000u, 7), -1);  // numerator alone overflows
  EXPECT_EQ(io_writenumber(&t.b, 0, 0xFFFFFFFFu, 1), 0);   // zero never overflows
  EXPECT_EQ(t.text(), "0.00");
  EXPECT_EQ(w.errors.number_errors, 0);
}

TEST(TextBuffer, Whitespace) {
  const std::pair<std::string, std::string> rows[] = {
      {"a b\t\n/*x*/z", "abz"},
      {"a\v\f\rb", "ab"},
      {"/*/ still open */x", "x"},
      {"/**/x", "x"},
      {"x/*", "x"},
      {"x/* never closed \n y", "x"},
      {"a/b", "a/b"},
      {"//*x*/", "//*x*/"},
      {"/", "/"},
      {"a /", "a/"},
      {"/ a", "/a"},
      {"s/*1*/i/*2*/m{", "sim{"},
      {"*/x", "*/x"},
      {std::string("a\0b\xff", 4), std::string("a\0b\xff", 4)},
      {"", ""},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(strip(in), out) << in;
}

// Each byte kept by the stripping is mapped back to where it stood, so diagnostics can
// give a token's line and column; the kept bytes are those io_whitespace keeps.
TEST(Text, WhitespaceMapGivesEachKeptByteItsOrigin) {
  struct map_case {
    std::string text;
    std::string kept;
    // One offset into text per kept byte: in the first case b stands at 10, after the comment and
    // its spaces.
    std::vector<int32_t> origin;
  };
  const std::vector<map_case> cases = {
      {"a /* c */ b\n/x", "ab/x", {0, 10, 12, 13}},
      {"a/ b", "a/b", {0, 1, 3}},
      {"\t x\r\n=/*/ 1", "x=", {2, 5}},
      {"", "", {}},
  };
  for (const map_case& c : cases) {
    std::string data = c.text;
    std::string plain = c.text;
    // Filled with -1, which is no valid offset, so an entry left unwritten shows up in the
    // comparison.
    std::vector<int32_t> origin(c.text.size() + 1, -1);
    io_buffer mapped{static_cast<int32_t>(data.size()), 0, reinterpret_cast<uint8_t*>(data.data()), nullptr};
    io_buffer stripped{static_cast<int32_t>(plain.size()), 0, reinterpret_cast<uint8_t*>(plain.data()), nullptr};
    io_whitespace_map(&mapped, origin.data());
    io_whitespace(&stripped);
    EXPECT_EQ(data.substr(0, static_cast<size_t>(mapped.size)), c.kept) << c.text;
    EXPECT_EQ(plain.substr(0, static_cast<size_t>(stripped.size)), c.kept) << c.text;
    // Drops the entries past the kept bytes, which carry no origin.
    origin.resize(static_cast<size_t>(mapped.size));
    EXPECT_EQ(origin, c.origin) << c.text;
  }
}
