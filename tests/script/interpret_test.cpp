// The interpreter: the operators, statements, calls, loops and the brace stack, the
// step limit, a table of broken scripts with their messages, and runs whose reads
// would leave the code buffer.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "script_fixture.h"

using script_test::compiled;

// Operands and results are 32-bit and wrap: INT_MIN - 1 gives INT_MAX, and 65536 * 65536 gives 0.
// Division and remainder by 0 give 0 instead of trapping, INT_MIN / -1 stays INT_MIN, and -7 / 2
// rounds toward zero to -3, which leaves remainder -1.
TEST(Interpret, Operators) {
  struct row {
    uint8_t op;
    int32_t a, b, result;
  };
  // The op 6 rows follow the sign of the wrapped b - a, so a plain a > b would break one of them:
  // for 2147483647 and -2 the difference wraps to 2147483647 and the result is 0, while for -1 it
  // is INT_MIN and the result is 1. Shift counts are taken modulo 32, and a negative count shifts
  // the other way: 64 >> 33 gives 32 and 1 >> -3 gives 8.
  const row rows[] = {
      {0, 5, 7, -2},
      {0, INT_MIN, 1, INT_MAX},
      {1, INT_MAX, 1, INT_MIN},
      {2, 65536, 65536, 0},
      {2, -3, 7, -21},
      {3, 12, 10, 8},
      {4, 12, 10, 6},
      {5, 12, 10, 14},
      {6, 3, 2, 1},
      {6, 2, 3, 0},
      {6, 2147483647, -2, 0},
      {6, 2147483647, -1, 1},
      {7, 2, 3, 1},
      {7, 3, 3, 0},
      {8, 4, 4, 1},
      {8, 4, 5, 0},
      {9, 4, 5, 1},
      {10, 2, 3, 1},
      {10, 2, 0, 0},
      {11, 0, 0, 0},
      {11, 0, -1, 1},
      {12, 7, 0, 0},
      {12, -7, 2, -3},
      {12, INT_MIN, -1, INT_MIN},
      {13, 7, 0, 0},
      {13, -7, 2, -1},
      {13, INT_MIN, -1, 0},
      {14, -8, 1, -4},
      {14, 5, 0, 5},
      {14, 1, -3, 8},
      {14, 64, 33, 32},
      {14, 64, 32, 64},
      {15, 1, 31, INT_MIN},
      {15, 1, -1, 0},
      {15, -8, -1, -4},
      {15, 1, 33, 2},
      {15, 5, INT_MIN, 5},
      {16, 3, 3, 1},
      {16, 4, 3, 0},
      {17, 3, 3, 1},
      {17, 3, 4, 0},
      {18, 1, 2, 0},
  };
  for (const row& r : rows) {
    // A uint8_t streams as a character, so the cast is what makes a failure show the operator's
    // number.
    EXPECT_EQ(interpret_operator(r.op, r.a, r.b), r.result) << int(r.op) << " " << r.a << " " << r.b;
  }
}

TEST(Interpret, SmallestScriptRunsInTwoSteps) {
  compiled c("function(being){}");
  // Emptied after compiling, so that the count below covers the run alone.
  c.clear_errors();
  EXPECT_EQ(c.run(), 0);
  EXPECT_EQ(c.number_errors(), 0);
  EXPECT_EQ(c.context->main_started, 1);
  EXPECT_EQ(c.context->brace_count, 0);
  EXPECT_EQ(c.value(SKETCH_MAIN_ENTRY), 9);  // the body starts after t 0 ( t 50 ) {
}

// An expression holds one operator and there is no unary minus, hence b=0-7. The second if is
// false for a = 3 and leaves e at 1. Variables are shared between functions: ten rounds that each
// run twice bring count to 20. The nested ifs show that a negative value, b = -7, counts as true.
TEST(Interpret, AssignmentsConditionsLoopsAndCalls) {
  compiled c(
      "function(twice){count=count+2;}"
      "function(being){"
      "a=7/2;b=0-7;c=b%2;d=1<<31;"
      "if(a>2){e=1;}if(a>5){e=2;}"
      "while(i<10){i=i+1;run(twice);}"
      "if(a){if(b){f=9;}}"
      "}");
  c.clear_errors();
  ASSERT_EQ(c.run(), 0) << (c.errors().empty() ? "" : c.errors()[0]);
  EXPECT_EQ(c.value("a"), 3);
  EXPECT_EQ(c.value("b"), -7);
  EXPECT_EQ(c.value("c"), -1);
  EXPECT_EQ(c.value("d"), INT_MIN);
  EXPECT_EQ(c.value("e"), 1);
  EXPECT_EQ(c.value("i"), 10);
  EXPECT_EQ(c.value("count"), 20);
  EXPECT_EQ(c.value("f"), 9);
}

// If x survived from the first run, the second would leave 2.
TEST(Interpret, StartClearsEveryVariable) {
  compiled c("function(being){x=x+1;}");
  ASSERT_EQ(c.run(), 0);
  ASSERT_EQ(c.run(), 0);
  EXPECT_EQ(c.value("x"), 1);
}

// Pins the limit from both sides: 1022 rounds finish and one more fails, so a change to what a
// round costs in steps shows up here too.
TEST(Interpret, LoopStopsAtTheStepLimit) {
  {
    compiled c("function(being){while(x<1022){x=x+1;}}");
    c.clear_errors();
    EXPECT_EQ(c.run(), 0);
    EXPECT_EQ(c.value("x"), 1022);
  }
  compiled c("function(being){while(x<1023){x=x+1;}}");
  c.clear_errors();
  EXPECT_EQ(c.run(), -1);
  EXPECT_EQ(c.errors(), (std::vector<std::string>{"Code execution too long"}));
}

TEST(Interpret, SixteenBracesFitSeventeenDoNot) {
  std::string fifteen;
  for (int k = 0; k < 15; k++) fifteen += "if(1){";
  {
    // Being's own block is the sixteenth, so sixteen closing braces balance the script.
    compiled c("function(being){" + fifteen + "x=5;" + std::string(16, '}'));
    c.clear_errors();
    EXPECT_EQ(c.run(), 0);
    EXPECT_EQ(c.value("x"), 5);
  }
  // The added if closes itself, so the braces still balance and only the depth of seventeen makes
  // the run fail.
  compiled c("function(being){" + fifteen + "if(1){x=5;}" + std::string(16, '}'));
  c.clear_errors();
  EXPECT_EQ(c.run(), -1);
  EXPECT_EQ(c.errors(), (std::vector<std::string>{"Maximum braces reached"}));
}

// Each of these texts gets through compiling, and its fault comes out only when the script runs.
// Definitions take effect in running order, so a function defined after being is still unknown
// when being runs it. A function that runs itself uses up the brace stack before the step limit.
TEST(Interpret, BrokenScriptsAndTheirMessages) {
  struct broken {
    std::string text;
    std::vector<std::string> messages;
  };
  std::string deep;
  // Sixteen ifs inside being's block make seventeen open blocks.
  for (int k = 0; k < 16; k++) deep += "if(1){";
  const broken table[] = {
      {"", {"Line start incorrect"}},
      {"x=1;", {"Code outside function"}},
      {"facing=1;", {"Code outside function"}},
      {"weather=1;", {"Code outside function"}},
      {"function(f){}", {"No being code"}},
      {"function(being){}}", {"Too many }"}},
      {"}", {"Too many }"}},
      {"function(being){(x=1;}", {"Line start incorrect"}},
      {"function(being){5=1;}", {"Line start incorrect"}},
      {"function(being){vector_x=1;}", {"Output set as input variable"}},
      {"function(being){random=1;}", {"Output set as input variable"}},
      {"function(being){weather=1;}", {"Unknown syntax"}},
      {"function(being){hungry=1;}", {"Unknown syntax"}},
      {"function(being){if{}}", {"if/while not followed by ("}},
      {"function(being){run;}", {"if/while not followed by ("}},
      {"function(5){}", {"Function isn't variable"}},
      {"function(being){run(5);}", {"Function isn't variable"}},
      {"function(f+g){}", {"Non-function applied"}},
      {"function(f){}function(f){}function(being){}", {"Function defined prior"}},
      {"function(being){run(f);}function(f){}", {"Function out of range"}},
      {"function(being){f=0-1;run(f);}", {"Function out of range"}},
      {"function(f){}function(being){run(f)}", {"Without ;"}},
      {"function(being){if(1)x=1;}", {"Without {"}},
      {"function(being)x", {"Without {"}},
      {"function(biology_area){}", {"Function setting failed"}},
      {"function(being){}function(f){}", {"Code after being"}},
      {"function(f){x=1;", {"No } to end of file"}},
      {"function(being){if(0){x=1;", {"No } to end of file"}},
      {"function(being){x==1;}", {"Input variable without equals"}},
      {"function(being){x+1;}", {"Input variable without equals"}},
      {"function(being){x=1+2+3;}", {"Wrong end"}},
      {"function(being){x=(1);}", {"First value failed"}},
      {"function(being){x=time;}", {"First value failed"}},
      {"function(being){x=1+time;}", {"Second value failed"}},
      {"function(being){x=1+;}", {"Second value failed"}},
      {"function(being){x=1=2;}", {"Unknown syntax"}},
      {"function(being){if(a=b){}}", {"Unknown syntax"}},
      {"function(being){x=1)}", {"Unknown syntax"}},
      {"function(being){" + deep + "}", {"Maximum braces reached"}},
      {"function(f){run(f);}function(being){run(f);}", {"Maximum braces reached"}},
      {"function(being){while(1){}}", {"Code execution too long"}},
  };
  for (const broken& b : table) {
    compiled c(b.text);
    ASSERT_NE(c.context, nullptr) << b.text;
    c.clear_errors();
    EXPECT_EQ(c.run(), -1) << b.text;
    // The whole list is compared, so an extra message or another order fails as well.
    EXPECT_EQ(c.errors(), b.messages) << b.text;
  }
}

// The top-level ifs already fill the brace stack when being is reached. The failed push reports
// first, then the start that needed it.
TEST(Interpret, EntryBlockThatCannotBePushed) {
  std::string deep;
  for (int k = 0; k < 16; k++) deep += "if(1){";
  compiled c(deep + "function(being){}");
  c.clear_errors();
  EXPECT_EQ(c.run(), -1);
  EXPECT_EQ(c.errors(), (std::vector<std::string>{"Maximum braces reached", "Error starting being"}));
}

// Defining f skips its body, and the later run(f) works because f is already known by then. x=2
// shows that a call from being returns to the statement after it.
TEST(Interpret, TopLevelMayDefineTestAndCall) {
  compiled c("function(f){if(1){}}if(1){}run(f);function(being){run(f);x=2;}");
  c.clear_errors();
  ASSERT_EQ(c.run(), 0) << (c.errors().empty() ? "" : c.errors()[0]);
  EXPECT_EQ(c.value("x"), 2);
}

// A block that was entered may stay open when the code ends. A skipped one may not: if(0){x=1; in
// the table above fails, because the skip must find the closing brace.
TEST(Interpret, OpenBlocksAtTheEndAreNoError) {
  compiled c("function(being){if(1){x=3;");
  c.clear_errors();
  EXPECT_EQ(c.run(), 0);
  EXPECT_EQ(c.value("x"), 3);
}

TEST(Interpret, StatementsCutAtTheEndOfTheCodeReadNoFurther) {
  // A skipped body of brackets pushes the code to the last bytes of the first 4096-byte
  // block; the unfinished run statement then reads past the written bytes.
  std::string filler;
  // f is never run, so its body only has to be skipped and the brackets need not pair up.
  for (int k = 0; k < 4073; k++) filler += (k & 1) ? ')' : '(';
  const std::string cut[] = {"run(", "run", "x", "if(x", "while(x+"};
  for (const std::string& tail : cut) {
    compiled c("function(f){" + filler + "}function(being){" + tail);
    ASSERT_NE(c.context, nullptr);
    c.clear_errors();
    EXPECT_EQ(c.run(), -1) << tail;
    EXPECT_EQ(c.number_errors(), 1) << tail;
  }
  compiled c("function(f){" + filler + "}function(being){run(");
  ASSERT_EQ(c.context->code->size, 4096);
  // Bytes 0 to 4094 are written, which leaves a single byte of the block after them.
  EXPECT_EQ(c.context->code->location, 4095);
  c.clear_errors();
  c.run();
  EXPECT_EQ(c.errors(), (std::vector<std::string>{"First value failed"}));
}

TEST(Interpret, JumpsAnywhereStayInsideTheCode) {
  // run() goes to whatever position its name holds, also into the middle of tokens
  // and into the number section; each such run ends with a message or succeeds.
  std::vector<int> targets;
  // Low positions land among the tokens of this short script.
  for (int target = 1; target < 40; target++) targets.push_back(target);
  // These straddle the 4096-byte block size and end at the largest 16-bit value.
  for (int target : {4094, 4095, 4096, 4097, 65534, 65535}) targets.push_back(target);
  for (int target : targets) {
    compiled c("function(being){f=" + std::to_string(target) + ";run(f);x=1;}");
    ASSERT_NE(c.context, nullptr);
    c.clear_errors();
    const int32_t result = c.run();
    // Which outcome a target gives is left open; what must not happen is a failure without a
    // message.
    EXPECT_TRUE(result == 0 || c.number_errors() > 0) << target;
  }
}
