// PNG output of a view: the size, the palette's upper bytes and the row order survive
// a round trip through libpng; an unwritable path is reported.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "draw/draw.h"
#include "output/png.h"

// Reads a PNG back as 8-bit RGB, or an empty vector.
static std::vector<uint8_t> draw_read_png(const std::string& path, uint32_t* width, uint32_t* height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  *width = image.width;
  *height = image.height;
  return rgb;
}

TEST(DrawPng, WritesTheViewThroughThePaletteTopRowFirst) {
  uint16_t palette[768];
  draw_init(palette);
  std::vector<uint8_t> view(256 * 256, 0);
  view[0] = DRAW_INK;         // top left
  view[255 * 256 + 3] = 128;  // bottom row
  view[100 * 256 + 200] = DRAW_SEEN;
  const std::string path = testing::TempDir() + "draw_png_test.png";
  ASSERT_EQ(png_write(path.c_str(), view.data(), 256, 256, palette), 0);
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> rgb = draw_read_png(path, &width, &height);
  ASSERT_EQ(rgb.size(), 256u * 256u * 3u);
  EXPECT_EQ(width, 256u);
  EXPECT_EQ(height, 256u);
  auto pixel = [&](int x, int y) {
    const uint8_t* p = &rgb[3 * (y * 256 + x)];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(pixel(0, 0), (std::vector<int>{238, 238, 0}));
  EXPECT_EQ(pixel(3, 255), (std::vector<int>{255, 255, 239}));
  EXPECT_EQ(pixel(200, 100), (std::vector<int>{238, 0, 0}));
  EXPECT_EQ(pixel(1, 0), (std::vector<int>{0, 0, 0}));
  std::remove(path.c_str());
}

TEST(DrawPng, ReportsAPathThatCannotBeWritten) {
  uint16_t palette[768];
  draw_init(palette);
  const std::vector<uint8_t> view(16, 0);
  EXPECT_EQ(png_write("/nonexistent-folder/x.png", view.data(), 4, 4, palette), -1);
  EXPECT_EQ(png_write(nullptr, view.data(), 4, 4, palette), -1);
}
