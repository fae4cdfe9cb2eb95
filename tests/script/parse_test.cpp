// The compiler: the byte code of small texts, the limits of runs, numbers, names and
// the code size, every compile-time message, and the allocation failures.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "script_fixture.h"

using script_test::compiled;

namespace {

// A failed compilation is recorded as a test failure together with the text and gives an empty
// vector. The bytes are copied out because the world and the context end with c.
std::vector<uint8_t> code_of(const std::string& text) {
  compiled c(text);
  EXPECT_NE(c.context, nullptr) << text;
  return c.context ? c.bytes() : std::vector<uint8_t>{};
}

// The token bytes between the length header and the number section.
std::vector<uint8_t> tokens_of(const std::string& text) {
  const std::vector<uint8_t> code = code_of(text);
  // The header is little-endian and counts its own two bytes, so the tokens run from offset 2 up
  // to length. A header of 17 means 15 token bytes, with the number section starting at offset 17.
  const size_t length = code[0] | code[1] << 8;
  return std::vector<uint8_t>(code.begin() + 2, code.begin() + static_cast<long>(length));
}

// A name of letters only, distinct for each k.
std::string letters(int k) {
  std::string name = "v";
  // The base 26 digits come lowest first: 0 gives "va", 25 gives "vz" and 26 gives "vab". Testing
  // after the first digit lets k = 0 still add a letter.
  do {
    name += static_cast<char>('a' + k % 26);
    k /= 26;
  } while (k);
  return name;
}

// The hook takes only a size, so its state lives here. A test must set calls to 0 before each
// compilation, and refuse_at counts from 1.
int calls;
int refuse_at;
bool refuse_nth(size_t) { return ++calls != refuse_at; }
// Lets the compiler's first block through but not the larger one it asks for when that block is
// full.
bool refuse_large(size_t size) { return size < 16384; }

}  // namespace

TEST(Parse, ExampleGivesItsTwentyOneBytes) {
  // The length 0x11 is 17: two header bytes and 15 token bytes. The number section adds four more,
  // which makes 21.
  const std::vector<uint8_t> expected = {0x11, 0x00, 0x74, 0x00, 0x28, 0x74, 0x32, 0x29, 0x7B, 0x74, 0x33,
                                         0x3D, 0x12, 0x6E, 0x01, 0x3B, 0x7D, 0x02, 0x00, 0x01, 0x00};
  EXPECT_EQ(code_of("function(being){x=1;}"), expected);
}

TEST(Parse, EmptyTextIsLengthTwoAndOneNumber) {
  // The count is 1 although no value follows, because number 0 holds slot 0 without being stored.
  EXPECT_EQ(code_of(""), (std::vector<uint8_t>{0x02, 0x00, 0x01, 0x00}));
}

TEST(Parse, TokensOfSmallTexts) {
  struct example {
    const char* text;
    std::vector<uint8_t> tokens;
  };
  // Names that are not predefined take slots from 51 up in order of first use, and numbers take
  // slots from 1 up. A repeated name or number gets its earlier slot back, and leading zeros do
  // not make a new number.
  const example examples[] = {
      {"a%b", {'t', 51, '=', 13, 't', 52}},
      {"((", {'(', '('}},
      {"facing", {'t', 39}},
      {"x1", {'t', 51, 'n', 1}},
      {"0", {'n', 0}},
      {"007", {'n', 1}},
      {"5;5;6;5", {'n', 1, ';', 'n', 1, ';', 'n', 2, ';', 'n', 1}},
      {"x==y", {'t', 51, '=', 8, 't', 52}},
      {"a>=b<=c>>d<<e!=f&&g||h", {'t', 51,  '=', 17,  't', 52,  '=', 16,  't', 53,  '=', 14,  't', 54,  '=',
                                  15,  't', 55,  '=', 9,   't', 56,  '=', 10,  't', 57,  '=', 11,  't', 58}},
      {"(){};", {'(', ')', '{', '}', ';'}},
  };
  for (const example& e : examples) EXPECT_EQ(tokens_of(e.text), e.tokens) << e.text;
}

TEST(Parse, NumberSectionHoldsEachValueOnce) {
  const std::vector<uint8_t> code = code_of("x=7;y=65535;z=7;w=0;");
  const size_t length = code[0] | code[1] << 8;
  // The count of 3 covers the implied 0, then 7 and 65535. The second 7 and the written 0 add
  // nothing, so only two values follow, low byte first.
  EXPECT_EQ(std::vector<uint8_t>(code.begin() + static_cast<long>(length), code.end()),
            (std::vector<uint8_t>{3, 0, 7, 0, 0xFF, 0xFF}));
}

TEST(Parse, ThirtyCharactersAreOneNameEveryCharacterCounts) {
  // The two names differ only in their thirtieth character, yet get slots 51 and 52. The third use
  // finds 51 again.
  const std::string a(30, 'a');
  const std::string b = std::string(29, 'a') + "b";
  EXPECT_EQ(tokens_of(a + "+" + b + "+" + a), (std::vector<uint8_t>{'t', 51, '=', 1, 't', 52, '=', 1, 't', 51}));
}

TEST(Parse, FailuresAndTheirMessages) {
  struct failure {
    std::string text;
    std::vector<std::string> messages;
  };
  // With the implied 0, these 256 values would need 257 number slots, one more than a byte index
  // can reach. The 206 names starting at slot 51 would likewise need slot 256.
  std::string many_numbers;
  for (int k = 1; k <= 256; k++) many_numbers += "x=" + std::to_string(k) + ";";
  std::string many_names;
  for (int k = 0; k < 206; k++) many_names += letters(k) + ";";
  // Each failure must leave exactly one message. The text with a space fails because the compiler
  // expects white space to be gone already; the loader in the sketch tests strips it first.
  const failure failures[] = {
      {std::string(31, 'a'), {"Maximum script size reached"}},
      {std::string(31, '('), {"Maximum script size reached"}},
      {"x=65536;", {"Number out of range"}},
      {"x=99999999999999999999;", {"Number out of range"}},
      {"x=-1;", {"Unknown syntax"}},
      {"x<<=1;", {"Unknown syntax"}},
      {"x=1;#", {"Unknown syntax"}},
      {"x=1; y=2;", {"Unknown syntax"}},
      {"x=\"a\";", {"Unknown syntax"}},
      {many_numbers, {"Maximum numbers reached"}},
      {many_names, {"Maximum variables reached"}},
  };
  for (const failure& f : failures) {
    compiled c(f.text);
    EXPECT_EQ(c.context, nullptr) << f.text.substr(0, 40);
    EXPECT_EQ(c.errors(), f.messages) << f.text.substr(0, 40);
  }
}

TEST(Parse, LimitsThatStillCompile) {
  // One step below the failing cases: 255 values and the implied 0 fill number slots 0 to 255, and
  // 205 names fill slots 51 to 255.
  std::string numbers;
  for (int k = 1; k <= 255; k++) numbers += "x=" + std::to_string(k) + ";";
  std::string names;
  for (int k = 0; k < 205; k++) names += letters(k) + ";";
  for (const std::string& text : {std::string(30, '('), std::string("x=65535;"), numbers, names}) {
    compiled c(text);
    EXPECT_NE(c.context, nullptr) << text.substr(0, 40);
    EXPECT_EQ(c.number_errors(), 0);
  }
}

TEST(Parse, CodePartStopsAtSixtyFiveThousandFiveHundredThirtyFiveBytes) {
  std::string text;
  // The brackets alternate because a run of more than 30 equal ones is refused. With the two
  // header bytes, 65533 of them give 65535, the largest length the 16-bit header can hold.
  for (int k = 0; k < 65533; k++) text += (k & 1) ? ')' : '(';
  {
    compiled c(text);
    ASSERT_NE(c.context, nullptr);
    EXPECT_EQ(c.bytes()[0] | c.bytes()[1] << 8, 65535);
  }
  compiled c(text + "(");
  EXPECT_EQ(c.context, nullptr);
  EXPECT_EQ(c.errors(), (std::vector<std::string>{"Maximum script size reached"}));
}

TEST(Parse, GrowthFailureWhileWritingTokens) {
  // 4093 bracket bytes fill the first block up to its last byte; the next one grows it.
  std::string text;
  for (int k = 0; k < 4094; k++) text += (k & 1) ? ')' : '(';
  compiled c(text, refuse_large);
  EXPECT_EQ(c.context, nullptr);
  // The refused growth reports first, then the compiler adds its own message for the token it
  // could not write.
  EXPECT_EQ(c.errors(), (std::vector<std::string>{"Attempted file overwrite", "Maximum script size reached"}));
}

TEST(Parse, GrowthFailureWhileWritingNumbers) {
  std::string text;
  // One bracket fewer than in the test above, so every token still fits and the growth is refused
  // only when the number section is written. That leaves a single message.
  for (int k = 0; k < 4093; k++) text += (k & 1) ? ')' : '(';
  compiled c(text, refuse_large);
  EXPECT_EQ(c.context, nullptr);
  EXPECT_EQ(c.errors(), (std::vector<std::string>{"Attempted file overwrite"}));
}

TEST(Parse, RefusedAllocationGivesNothingAndNoMessage) {
  // Each round refuses a different single request and lets the others pass. A null context in all
  // four rounds also shows that the compilation makes at least four requests.
  for (refuse_at = 1; refuse_at <= 4; refuse_at++) {
    calls = 0;
    compiled c("function(being){x=1;}", refuse_nth);
    EXPECT_EQ(c.context, nullptr) << refuse_at;
    EXPECT_EQ(c.number_errors(), 0) << refuse_at;
  }
}

namespace {

// Everything a compilation and one run in a world of its own give.
struct outcome {
  bool compiled;
  std::vector<uint8_t> code;
  std::vector<uint8_t> names;
  int32_t result;
  std::vector<int32_t> values;
  std::vector<std::string> messages;
  // Compares every field, so a difference in any slot, name or message counts.
  bool operator==(const outcome&) const = default;
};

// The world lives inside c, so everything to be compared is copied out before c is destroyed. If
// nothing compiled, result keeps -2, the value run() gives in that case.
outcome compile_and_run(const std::string& text) {
  compiled c(text);
  outcome o{c.context != nullptr, {}, {}, -2, {}, {}};
  if (c.context != nullptr) {
    o.code = c.bytes();
    o.result = c.run();
    o.values.assign(c.context->values, c.context->values + c.context->value_count);
  }
  // The whole table is taken as one run of bytes, unused slots included, so a stray write by
  // another compilation would show too.
  const uint8_t* table = &c.w.variable_codes[0][0];
  o.names.assign(table, table + sizeof c.w.variable_codes);
  o.messages = c.errors();
  return o;
}

}  // namespace

TEST(Parse, TwoWorldsCompileAndRunAtOnceAsEachDoesAlone) {
  // Each script has names and numbers enough that a count shared between compilations
  // would shift the other's slots; the second also fails its run with a message.
  std::string first = "function(being){";
  for (int k = 0; k < 150; k++) first += letters(k) + "=" + std::to_string(3 * k + 1) + ";";
  first += "}";
  std::string second = "function(being){";
  for (int k = 0; k < 120; k++) second += letters(1000 + k) + "=" + std::to_string(60000 - 7 * k) + ";";
  // The endless loop makes the run stop at the execution limit, which gives the message checked
  // below.
  second += letters(1000) + "=" + letters(1001) + "+" + letters(1119) + ";while(1){}}";

  // Both reference outcomes are taken before any thread starts, so they cannot be affected by a
  // compilation running alongside.
  const outcome first_alone = compile_and_run(first);
  const outcome second_alone = compile_and_run(second);
  ASSERT_TRUE(first_alone.compiled);
  ASSERT_TRUE(second_alone.compiled);
  EXPECT_EQ(first_alone.result, 0);
  EXPECT_EQ(first_alone.values[0], 0);  // facing, slot 38, is never written
  EXPECT_EQ(first_alone.values[51 - 38], 1);
  // The last name, k = 149, has slot 200 and the value 3 * 149 + 1 = 448. Stored values begin at
  // slot 38, hence the subtraction.
  EXPECT_EQ(first_alone.values[51 + 149 - 38], 448);
  EXPECT_EQ(second_alone.messages, (std::vector<std::string>{"Code execution too long"}));

  std::atomic<bool> go{false};
  std::atomic<int> differences{0};
  // Both threads wait for go so that their loops overlap. Differences are only counted here and
  // judged after the joins.
  auto repeat = [&](const std::string& text, const outcome& alone) {
    while (!go.load()) std::this_thread::yield();
    for (int k = 0; k < 300; k++) {
      if (!(compile_and_run(text) == alone)) differences++;
    }
  };
  // std::thread copies its arguments unless they are wrapped, so cref shares the texts and
  // outcomes. They outlive both threads because the joins come first.
  std::thread one(repeat, std::cref(first), std::cref(first_alone));
  std::thread two(repeat, std::cref(second), std::cref(second_alone));
  go = true;
  one.join();
  two.join();
  EXPECT_EQ(differences.load(), 0);
}
