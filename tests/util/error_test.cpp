// The error list: recording, the 30-character cut, the overflow line and reset.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sim/sim.h"
#include "util/error.h"

class ErrorList : public ::testing::Test {
 protected:
  world w;  // a fresh world's list is empty
  const char (&error_array)[ERROR_SLOTS][ERROR_TEXT] = w.errors.error_array;
  const uint8_t& number_errors = w.errors.number_errors;
};

TEST_F(ErrorList, RecordsAndResets) {
  EXPECT_EQ(draw_error(&w, "Unknown syntax"), -1);
  EXPECT_EQ(number_errors, 1);
  EXPECT_STREQ(error_array[0], "Unknown syntax");
  EXPECT_EQ(draw_error(&w, nullptr), 0);
  EXPECT_EQ(number_errors, 0);
  EXPECT_STREQ(error_array[0], "Unknown syntax");  // a reset leaves the text
}

TEST_F(ErrorList, CutsAtThirtyCharacters) {
  draw_error(&w, "Brain location(s) out of range");
  EXPECT_STREQ(error_array[0], "Brain location(s) out of range");
  draw_error(&w, "abcdefghijklmnopqrstuvwxyz0123456789");
  EXPECT_EQ(std::string(error_array[1]), "abcdefghijklmnopqrstuvwxyz0123");
  draw_error(&w, "");
  EXPECT_EQ(number_errors, 3);
  EXPECT_STREQ(error_array[2], "");
}

TEST_F(ErrorList, OverflowLine) {
  for (int i = 0; i < 18; i++) EXPECT_EQ(draw_error(&w, "x"), -1);
  EXPECT_EQ(number_errors, 18);
  EXPECT_EQ(draw_error(&w, "nineteenth"), -1);
  EXPECT_EQ(draw_error(&w, "twentieth"), -1);
  EXPECT_EQ(number_errors, 18);
  EXPECT_STREQ(error_array[17], "x");
  EXPECT_STREQ(error_array[18], " ** Maximum errors reached **");
}

// A message without a world goes nowhere: it is refused as always, and no list changes.
TEST_F(ErrorList, WithoutAWorldNothingIsRecorded) {
  EXPECT_EQ(draw_error(nullptr, "lost"), -1);
  EXPECT_EQ(draw_error(nullptr, nullptr), 0);
  EXPECT_EQ(number_errors, 0);
}
