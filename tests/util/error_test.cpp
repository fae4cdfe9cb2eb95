// The error list: recording, the 30-character cut, the overflow line and reset.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "util/error.h"

class ErrorList : public ::testing::Test {
 protected:
  void SetUp() override { draw_error(nullptr); }
  void TearDown() override { draw_error(nullptr); }
};

TEST_F(ErrorList, RecordsAndResets) {
  EXPECT_EQ(draw_error("Unknown syntax"), -1);
  EXPECT_EQ(number_errors, 1);
  EXPECT_STREQ(error_array[0], "Unknown syntax");
  EXPECT_EQ(draw_error(nullptr), 0);
  EXPECT_EQ(number_errors, 0);
  EXPECT_STREQ(error_array[0], "Unknown syntax");  // a reset leaves the text
}

TEST_F(ErrorList, CutsAtThirtyCharacters) {
  draw_error("Brain location(s) out of range");
  EXPECT_STREQ(error_array[0], "Brain location(s) out of range");
  draw_error("abcdefghijklmnopqrstuvwxyz0123456789");
  EXPECT_EQ(std::string(error_array[1]), "abcdefghijklmnopqrstuvwxyz0123");
  draw_error("");
  EXPECT_EQ(number_errors, 3);
  EXPECT_STREQ(error_array[2], "");
}

TEST_F(ErrorList, OverflowLine) {
  for (int i = 0; i < 18; i++) EXPECT_EQ(draw_error("x"), -1);
  EXPECT_EQ(number_errors, 18);
  EXPECT_EQ(draw_error("nineteenth"), -1);
  EXPECT_EQ(draw_error("twentieth"), -1);
  EXPECT_EQ(number_errors, 18);
  EXPECT_STREQ(error_array[17], "x");
  EXPECT_STREQ(error_array[18], " ** Maximum errors reached **");
}
