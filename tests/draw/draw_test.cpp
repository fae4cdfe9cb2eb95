// The shared rendering pieces: palette, plotters, segment font, error list and the
// about screen.
#include "draw_world.h"

TEST(DrawPalette, KeyPointsTellingEntriesAndReservedColours) {
  uint16_t palette[768];
  draw_init(palette);
  struct entry {
    int index, r, g, b;
  };
  // Key points come out exactly as their bytes times 257.
  for (const entry& e : {entry{0, 0, 0, 0},
                         {110, 43, 70, 120},
                         {125, 107, 201, 202},
                         {128, 255, 255, 239},
                         {136, 88, 169, 79},
                         {190, 8, 15, 7},
                         {208, 208, 216, 206}}) {
    EXPECT_EQ(palette[3 * e.index], e.r * 257) << e.index;
    EXPECT_EQ(palette[3 * e.index + 1], e.g * 257) << e.index;
    EXPECT_EQ(palette[3 * e.index + 2], e.b * 257) << e.index;
  }
  // Upper bytes as a view shows them.
  for (const entry& e : {entry{1, 0, 0, 1},
                         {109, 42, 69, 119},
                         {118, 77, 140, 164},
                         {127, 206, 237, 227},
                         {128, 255, 255, 239},
                         {132, 172, 212, 159},
                         {163, 48, 92, 43},
                         {199, 108, 115, 106},
                         {230, 230, 235, 229},
                         {251, 251, 252, 251}}) {
    EXPECT_EQ(palette[3 * e.index] >> 8, e.r) << e.index;
    EXPECT_EQ(palette[3 * e.index + 1] >> 8, e.g) << e.index;
    EXPECT_EQ(palette[3 * e.index + 2] >> 8, e.b) << e.index;
  }
  const uint16_t reserved[4][3] = {{0xCCCC, 0xCCCC, 0xCCCC}, {0xEEFF, 0xEEFF, 0}, {0xB33F, 0, 0}, {0xEEFF, 0, 0}};
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 3; c++) EXPECT_EQ(palette[3 * (252 + r) + c], reserved[r][c]);
}

TEST(DrawFont, EightLightsItsTwentySixPixelsInSegmentOrder) {
  const draw_recorder eight = draw_text("8");
  draw_pixels expected;
  for (int row : {1, 2, 3, 5, 6, 7}) expected.insert({{0, row}, {6, row}});
  for (int column = 1; column <= 5; column++) expected.insert({{column, 0}, {column, 8}});
  expected.insert({{1, 4}, {2, 4}, {4, 4}, {5, 4}});
  EXPECT_EQ(eight.points.size(), 26u);
  EXPECT_EQ(eight.set(), expected);
  // 0x3FC0: top bar first, then upper right from row 3 up, ... middle left last.
  const std::vector<std::pair<int, int>> head = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 3}, {6, 2}, {6, 1}};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), eight.points.begin()));
  EXPECT_EQ(eight.points.back(), std::make_pair(1, 4));
}

TEST(DrawFont, TextEndsAtControlCodesAndBlanksTakeTheirCell) {
  EXPECT_TRUE(draw_text("").points.empty());
  EXPECT_EQ(draw_text("AB\nCD").points, draw_text("AB").points);
  EXPECT_EQ(draw_text("AB\tCD").points, draw_text("AB").points);
  EXPECT_EQ(draw_text("Zelvo apes").points, draw_text("ZELVO APES").points);
  EXPECT_TRUE(draw_text("#").points.empty());
  EXPECT_EQ(draw_text("#A").points, draw_text("A", 8).points);
  // Bytes above 127 are blank cells and do not end the text.
  EXPECT_EQ(draw_text("\xC8"
                      "A")
                .points,
            draw_text("A", 8).points);
  // Shared masks draw the same pixels.
  EXPECT_EQ(draw_text("0").points, draw_text("O").points);
  EXPECT_EQ(draw_text("5").points, draw_text("S").points);
  EXPECT_EQ(draw_text("[").points, draw_text("C").points);
  // Every glyph stays inside 7 x 9 of its cell and never lights the centre or corners.
  for (int c = 32; c < 128; c++) {
    const char text[2] = {static_cast<char>(c), 0};
    for (const auto& p : draw_text(text).points) {
      EXPECT_TRUE(p.first >= 0 && p.first <= 6 && p.second >= 0 && p.second <= 8) << c;
      EXPECT_NE(p, std::make_pair(3, 4)) << c;
    }
  }
}

TEST_F(DrawWorld, PlottersDropPointsOutsideTheirBuffers) {
  for (auto [x, y] : {std::pair{-1, 0}, {512, 0}, {0, 512}, {0, -1}, {-100000, 7}, {7, 1 << 30}})
    pixel_overlay(x, y, terrain());
  draw_pen pen = {map(), 77};
  for (auto [x, y] : {std::pair{-1, 0}, {256, 0}, {0, 256}, {0, -1}}) pixel_color8(x, y, &pen);
  // The map buffer follows the terrain buffer: nothing may have reached either.
  for (int i = 0; i < 262144 + 65536; i++) ASSERT_EQ(block_[i], 0) << i;
  pixel_overlay(511, 511, terrain());
  pixel_color8(255, 255, &pen);
  EXPECT_EQ(at(511, 511), DRAW_INK);
  EXPECT_EQ(map()[65535], 77);
}

TEST(DrawErase, ClearsWholeWordsOnly) {
  uint32_t words[4] = {1, 2, 3, 4};
  EXPECT_EQ(draw_erase(words, 11), 2u);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 0u);
  EXPECT_EQ(words[2], 3u);
}

TEST_F(DrawWorld, FullErrorListDrawsNineteenLinesWithTheOverflowLast) {
  for (int i = 0; i < 19; i++) draw_error(&w, "1");
  w.check_about = 1;
  draw_errors(&w);
  EXPECT_EQ(w.check_about, 0);
  // Line i stands at y 74 + 12i; the "1" glyph lights column 6 of the cell at x 8.
  for (int i = 0; i < 18; i++) EXPECT_EQ(at(14, 74 + 12 * i + 1), DRAW_INK) << i;
  const draw_recorder overflow = draw_text(" ** Maximum errors reached **", 8, 290);
  for (const auto& p : overflow.points) EXPECT_EQ(at(p.first, p.second), DRAW_INK);
  EXPECT_TRUE(find(DRAW_INK, 0, 299, 512, 512).empty());
  EXPECT_TRUE(find(DRAW_INK, 0, 0, 512, 74).empty());
}

TEST_F(DrawWorld, ShortListDrawsOnlyItsOwnMessages) {
  // Emptying the list leaves the old texts in their slots; a new, shorter list must not
  // show the line that stands in the slot after its last message.
  for (int i = 0; i < 5; i++) draw_error(&w, "Old message");
  draw_error(&w, nullptr);
  draw_error(&w, "1");
  draw_errors(&w);
  EXPECT_EQ(find(DRAW_INK), draw_text("1", 8, 74).set());
}

TEST_F(DrawWorld, EmptyErrorListDrawsNothingAndKeepsTheAboutScreen) {
  w.check_about = 1;
  draw_errors(&w);
  EXPECT_EQ(w.check_about, 1);
  EXPECT_TRUE(find(DRAW_INK).empty());
}

TEST_F(DrawWorld, AboutScreenTogglesAndHoldsTheFrame) {
  std::memset(terrain(), 7, 262144);
  draw_about(&w, "Linux Qt 6", "Zelvo desktop");
  EXPECT_EQ(w.check_about, 1);
  EXPECT_EQ(at(128, 128), 0);
  EXPECT_EQ(at(127, 128), 7);
  EXPECT_EQ(at(384, 200), 7);
  EXPECT_EQ(at(200, 383), 0);
  const draw_pixels ink = find(DRAW_INK);
  EXPECT_FALSE(ink.empty());
  for (const auto& p : ink) EXPECT_TRUE(p.first >= 128 && p.first < 384 && p.second >= 128 && p.second < 384);
  for (const auto& p : draw_text("the Zelvo Ape Simulation ", 136, 152).points)
    EXPECT_EQ(at(p.first, p.second), DRAW_INK);
  // While the screen is shown no frame is drawn.
  sim.selected_being = -1;
  draw_cycle(&w, 1);
  EXPECT_EQ(find(DRAW_INK), ink);
  // The second call hides it and draws nothing; the next frame redraws the view.
  draw_about(&w, "Linux Qt 6", "Zelvo desktop");
  EXPECT_EQ(w.check_about, 0);
  EXPECT_EQ(find(DRAW_INK), ink);
  draw_cycle(&w, 1);
  EXPECT_EQ(at(128, 128), 0);
  EXPECT_EQ(at(200, 200), 0);
}

TEST(DrawAbout, WithoutAWorldOnlyClearsTheFlag) {
  world w;
  ASSERT_EQ(w.offbuffer, nullptr);
  w.check_about = 1;
  draw_about(&w, "a", "b");
  EXPECT_EQ(w.check_about, 0);
  draw_about(&w, "a", "b");
  EXPECT_EQ(w.check_about, 0);
}
