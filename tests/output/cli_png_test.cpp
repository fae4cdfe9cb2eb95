// The runner's pictures: --terrain-png and --map-png write one frame drawn after the
// cycles, --select chooses whom it is drawn from and --no-weather drops the weather
// marks from the map view.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

int run(const std::string& args, const std::string& err = "/dev/null") {
  const std::string command = std::string(ZELVO_CLI) + " " + args + " >/dev/null 2>" + err;
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  int count(uint8_t r, uint8_t g, uint8_t b, uint32_t x0 = 0, uint32_t y0 = 0, uint32_t x1 = ~0u,
            uint32_t y1 = ~0u) const {
    int n = 0;
    for (uint32_t y = y0; y < std::min(y1, height); y++)
      for (uint32_t x = x0; x < std::min(x1, width); x++) {
        const uint8_t* p = &rgb[3 * (y * width + x)];
        n += p[0] == r && p[1] == g && p[2] == b;
      }
    return n;
  }
};

picture read(const std::string& path) {
  picture pic;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return pic;
  image.format = PNG_FORMAT_RGB;
  pic.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr)) return {};
  pic.width = image.width;
  pic.height = image.height;
  return pic;
}

std::string temp(const char* name) { return testing::TempDir() + "draw_cli_" + name; }

}  // namespace

TEST(DrawCli, PicturesShowTheIslandTheBeingsAndTheInstruments) {
  const std::string t = temp("t.png"), m = temp("m.png"), m2 = temp("m2.png"), t2 = temp("t2.png");
  ASSERT_EQ(run("--seed 305419896 --cycles 600 --terrain-png " + t + " --map-png " + m), 0);
  const picture terrain = read(t), map = read(m);
  ASSERT_EQ(terrain.width, 512u);
  ASSERT_EQ(terrain.height, 512u);
  ASSERT_EQ(map.width, 256u);
  ASSERT_EQ(map.height, 256u);
  EXPECT_GT(terrain.count(238, 238, 0, 0, 0, 50, 50), 60);      // the clock
  EXPECT_GT(terrain.count(238, 238, 0, 425, 0, 512, 95), 100);  // the instruments
  EXPECT_EQ(terrain.count(238, 0, 0, 255, 255, 257, 257), 4);   // the selected being, mid-view
  EXPECT_GT(map.count(238, 0, 0) + map.count(179, 0, 0), 37 * 9 - 60);
  EXPECT_GT(map.count(204, 204, 204), 0);  // weather marks
  // Without the weather the terrain view stays the same and the map loses its marks.
  ASSERT_EQ(run("--seed 305419896 --cycles 600 --no-weather --terrain-png " + t2 + " --map-png " + m2), 0);
  const picture terrain2 = read(t2), map2 = read(m2);
  EXPECT_EQ(terrain2.rgb, terrain.rgb);
  EXPECT_LT(map2.count(204, 204, 204), map.count(204, 204, 204));
  for (const std::string& f : {t, m, t2, m2}) std::remove(f.c_str());
}

TEST(DrawCli, SelectionChoosesTheViewpoint) {
  const std::string t = temp("s.png");
  // Nobody selected: the terrain view is cleared, with the clock and weather icon only.
  ASSERT_EQ(run("--seed 305419896 --select -1 --terrain-png " + t), 0);
  const picture nobody = read(t);
  ASSERT_EQ(nobody.width, 512u);
  EXPECT_EQ(nobody.count(0, 0, 0, 0, 100, 512, 512), 512 * 412);
  EXPECT_EQ(nobody.count(238, 238, 0, 400, 0, 512, 100), 0);
  // A selection past the living beings draws as nobody selected.
  ASSERT_EQ(run("--seed 305419896 --select 1000 --terrain-png " + t), 0);
  EXPECT_EQ(read(t).rgb, nobody.rgb);
  ASSERT_EQ(run("--seed 305419896 --select 3 --terrain-png " + t), 0);
  EXPECT_LT(read(t).count(0, 0, 0), 512 * 100);
  std::remove(t.c_str());
}

TEST(DrawCli, UnwritablePictureAndBadSelectionFail) {
  const std::string err = temp("err.txt");
  EXPECT_EQ(run("--seed 1 --terrain-png /nonexistent-folder/t.png", err), 1);
  std::ifstream in(err);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("Terrain picture not written"), std::string::npos) << text.str();
  EXPECT_EQ(run("--seed 1 --select -2 --terrain-png " + temp("x.png")), 2);
  std::remove(err.c_str());
}
