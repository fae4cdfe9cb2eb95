// The movie writer, read back through the FFmpeg decoders: frame counts and times of
// every kind, GIF and FFV1 frames equal to the pictures given, bad targets and
// abandoned movies that leave no file, and the side-by-side frame of the two views.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/atomic.h"
#include "output/movie.h"
#include "output/movie_read.h"

namespace {

namespace fs = std::filesystem;

struct scratch_dir {
  fs::path path;
  scratch_dir() {
    path = fs::path(::testing::TempDir()) / ("zelvo_movie_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~scratch_dir() {
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(path);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(path)) found.push_back(entry.path().filename().string());
    return found;
  }
};

// One picture: indices and the palette they go through.
struct picture {
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> palette;  // 768 bytes
};

// The colours a picture shows, as packed RGB rows.
std::vector<uint8_t> picture_rgb(const picture& p) {
  std::vector<uint8_t> rgb(p.pixels.size() * 3);
  for (size_t i = 0; i < p.pixels.size(); i++)
    for (int c = 0; c < 3; c++) rgb[3 * i + c] = p.palette[3 * p.pixels[i] + c];
  return rgb;
}

// 256 different colours, none of them black.
std::vector<uint8_t> palette_distinct() {
  std::vector<uint8_t> palette(768);
  for (int i = 0; i < 256; i++) {
    palette[3 * i] = static_cast<uint8_t>(i);
    palette[3 * i + 1] = static_cast<uint8_t>(255 - i);
    palette[3 * i + 2] = static_cast<uint8_t>((i * 37) & 255);
  }
  return palette;
}

// Frames that move as a run's views do, with the cases an encoder that keeps only the
// changes may get wrong: a frame equal to the one before, one pixel changed, every
// index in use, and the palette changing under unchanged indices (from frame 7 on,
// where many indices share one colour). Squares of `block` pixels share an index.
std::vector<picture> moving_frames(int32_t width, int32_t height, int32_t count, int32_t block = 1) {
  std::vector<picture> frames;
  const std::vector<uint8_t> distinct = palette_distinct();
  std::vector<uint8_t> shared = distinct;
  for (int i = 128; i < 256; i += 2) {
    shared[3 * i] = 10;
    shared[3 * i + 1] = 20;
    shared[3 * i + 2] = 30;
  }
  for (int32_t f = 0; f < count; f++) {
    picture p;
    p.palette = f >= 7 ? shared : distinct;
    p.pixels.resize(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; y++)
      for (int32_t x = 0; x < width; x++) {
        uint8_t v = static_cast<uint8_t>((x / block * 3 + y / block * 5 + f * 7) & 255);
        if (x / 8 == f % (width / 8) && y < height / 2) v = 255 - v;  // a block walking to the right
        p.pixels[static_cast<size_t>(y) * width + x] = v;
      }
    if (f == 3) p.pixels = frames[2].pixels;  // nothing changed
    if (f == 4) {
      p.pixels = frames[3].pixels;
      p.pixels[static_cast<size_t>(height / 2) * width + width / 3] ^= 0x55;  // one pixel changed
    }
    if (f == 8) p.pixels = frames[7].pixels;  // the same indices, the palette changed at 7
    frames.push_back(p);
  }
  return frames;
}

// Writes the frames as a movie at `fps`; "" or the first message.
std::string record(const fs::path& path, const std::vector<picture>& frames, int32_t width, int32_t height,
                   int32_t fps) {
  char error[MOVIE_ERROR_SIZE] = "";
  movie_writer* writer = nullptr;
  if (movie_open(&writer, path.c_str(), width, height, fps, error, sizeof error) != 0) return error;
  for (const picture& p : frames)
    if (movie_frame(writer, p.pixels.data(), p.palette.data(), error, sizeof error) != 0) {
      movie_abort(writer);
      return error;
    }
  if (movie_close(writer, error, sizeof error) != 0) return error;
  return "";
}

struct kind_case {
  const char* name;
  bool exact;
};

const kind_case every_kind[] = {{"run.gif", true}, {"run.mkv", true}, {"run.mp4", false}, {"run.webm", false}};

}  // namespace

TEST(Movie, KindFollowsTheExtension) {
  const struct {
    const char* path;
    movie_kind kind;
  } cases[] = {
      {"a.gif", MOVIE_GIF},       {"dir/A.GIF", MOVIE_GIF}, {"x.y.mkv", MOVIE_FFV1}, {"/tmp/m.mp4", MOVIE_H264},
      {"m.WebM", MOVIE_VP9},      {"m.avi", MOVIE_UNKNOWN}, {"gif", MOVIE_UNKNOWN},  {"m.gif.txt", MOVIE_UNKNOWN},
      {"a.gif/m", MOVIE_UNKNOWN}, {"m.", MOVIE_UNKNOWN},    {"", MOVIE_UNKNOWN},
  };
  for (const auto& c : cases) EXPECT_EQ(movie_kind_of(c.path), c.kind) << c.path;
  EXPECT_EQ(movie_kind_of(nullptr), MOVIE_UNKNOWN);
}

// Eleven frames give eleven frames back in every kind, each at its time, of the size
// given; on flat squares the lossy kinds stay close to the colours (a swapped channel
// or a wrong matrix would be far off), the exact kinds are checked in the next test.
TEST(Movie, EveryKindKeepsTheFramesAndTheirTimes) {
  scratch_dir dir;
  const int32_t width = 96, height = 64, fps = 25;
  const std::vector<picture> frames = moving_frames(width, height, 11, 8);
  for (const kind_case& k : every_kind) {
    const fs::path path = dir.path / k.name;
    ASSERT_EQ(record(path, frames, width, height, fps), "") << k.name;
    const movie_decoded movie = movie_read(path);
    ASSERT_EQ(movie.frames.size(), 11u) << k.name;
    EXPECT_EQ(movie.width, width) << k.name;
    EXPECT_EQ(movie.height, height) << k.name;
    for (size_t f = 0; f < movie.frames.size(); f++) {
      EXPECT_NEAR(movie.seconds[f], static_cast<double>(f) / fps, 0.006) << k.name << " frame " << f;
      if (k.exact) continue;
      const std::vector<uint8_t> want = picture_rgb(frames[f]);
      double difference = 0;
      for (size_t i = 0; i < want.size(); i++) difference += std::abs(int{want[i]} - int{movie.frames[f][i]});
      EXPECT_LT(difference / static_cast<double>(want.size()), 8.0) << k.name << " frame " << f;
    }
  }
  EXPECT_EQ(dir.names().size(), 4u);  // no temporary left beside them
}

// A GIF and an FFV1 movie decode to exactly the colours given, frame by frame, at the
// size of the side-by-side views.
TEST(Movie, GifAndFfv1AreExact) {
  scratch_dir dir;
  const std::vector<picture> frames = moving_frames(MOVIE_BOTH_WIDTH, MOVIE_BOTH_HEIGHT, 11);
  for (const kind_case& k : every_kind) {
    if (!k.exact) continue;
    const fs::path path = dir.path / k.name;
    ASSERT_EQ(record(path, frames, MOVIE_BOTH_WIDTH, MOVIE_BOTH_HEIGHT, 30), "") << k.name;
    const movie_decoded movie = movie_read(path);
    ASSERT_EQ(movie.frames.size(), frames.size()) << k.name;
    for (size_t f = 0; f < frames.size(); f++)
      EXPECT_TRUE(movie.frames[f] == picture_rgb(frames[f])) << k.name << " frame " << f;
  }
}

// The smallest frames, odd and long thin ones, and rates that do not divide a second
// into whole hundredths, are still exact and on time.
TEST(Movie, SmallOddFramesAndUnevenRates) {
  scratch_dir dir;
  const struct {
    int32_t width, height, fps;
  } cases[] = {{MOVIE_SIZE_MIN, MOVIE_SIZE_MIN, 30}, {17, 23, 7}, {1001, 16, 50}, {16, 999, 1}};
  for (const auto& c : cases)
    for (const char* name : {"odd.gif", "odd.mkv"}) {
      const std::vector<picture> frames = moving_frames(c.width, c.height, 9);
      const std::string label = std::string(name) + " " + std::to_string(c.width) + "x" + std::to_string(c.height);
      ASSERT_EQ(record(dir.path / name, frames, c.width, c.height, c.fps), "") << label;
      const movie_decoded movie = movie_read(dir.path / name);
      ASSERT_EQ(movie.frames.size(), frames.size()) << label;
      for (size_t f = 0; f < frames.size(); f++) {
        EXPECT_TRUE(movie.frames[f] == picture_rgb(frames[f])) << label << " frame " << f;
        EXPECT_NEAR(movie.seconds[f], static_cast<double>(f) / c.fps, 0.006) << label << " frame " << f;
      }
    }
}

// Each bad target fails at open with its reason, and leaves nothing in the folder.
TEST(Movie, BadTargetsFailAtOnceAndLeaveNothing) {
  scratch_dir dir;
  fs::create_directory(dir.path / "taken.gif");
  fs::create_directory(dir.path / "locked");
  // Root writes in a folder without write permission, so then a place no one can
  // write stands in for it.
  fs::path locked = dir.path / "locked" / "m.gif";
  if (geteuid() == 0)
    locked = "/sys/zelvo_movie_test.gif";
  else
    fs::permissions(dir.path / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  const struct {
    fs::path path;
    int32_t width, height, fps;
    const char* says;
  } cases[] = {
      {dir.path / "taken.gif", 16, 16, 25, "is a folder"},
      {dir.path / "missing" / "m.mkv", 16, 16, 25, "does not exist"},
      {locked, 16, 16, 25, "cannot write a movie in"},
      {dir.path / "m.avi", 16, 16, 25, ".gif, .mkv, .mp4 or .webm"},
      {dir.path / "m", 16, 16, 25, ".gif, .mkv, .mp4 or .webm"},
      {dir.path / "m.mp4", 17, 16, 25, "even width and height"},
      {dir.path / "m.webm", 16, 19, 25, "even width and height"},
      {dir.path / "m.gif", MOVIE_SIZE_MIN - 1, 16, 25, "outside"},
      {dir.path / "m.gif", 16, MOVIE_SIZE_MAX + 1, 25, "outside"},
      {dir.path / "m.gif", 16, 16, 0, "frames a second"},
      {dir.path / "m.gif", 16, 16, MOVIE_GIF_FPS_MAX + 1, "frames a second"},
      {dir.path / "m.mkv", 16, 16, MOVIE_FPS_MAX + 1, "frames a second"},
  };
  for (const auto& c : cases) {
    char error[MOVIE_ERROR_SIZE] = "";
    movie_writer* writer = reinterpret_cast<movie_writer*>(&error);  // must be cleared
    EXPECT_EQ(movie_open(&writer, c.path.c_str(), c.width, c.height, c.fps, error, sizeof error), -1) << c.path;
    EXPECT_EQ(writer, nullptr) << c.path;
    EXPECT_NE(std::string(error).find(c.says), std::string::npos) << c.path << ": " << error;
  }
  EXPECT_TRUE(fs::is_empty(dir.path / "taken.gif"));
  EXPECT_FALSE(fs::exists(locked));
  EXPECT_EQ(dir.names().size(), 2u);  // the two folders made above, nothing else
}

// While a movie is written it lives in a temporary beside the target; an abort
// removes it and keeps a file already under the name, a close puts the movie there.
TEST(Movie, AbortLeavesNothingAndCloseReplaces) {
  scratch_dir dir;
  const fs::path target = dir.path / "run.mkv";
  std::ofstream(target) << "older movie";
  const std::vector<picture> frames = moving_frames(16, 16, 3);
  for (bool finish : {false, true}) {
    char error[MOVIE_ERROR_SIZE] = "";
    movie_writer* writer = nullptr;
    ASSERT_EQ(movie_open(&writer, target.c_str(), 16, 16, 10, error, sizeof error), 0) << error;
    const fs::path temporary = movie_temporary(writer);
    EXPECT_EQ(temporary.parent_path(), target.parent_path());
    EXPECT_EQ(temporary.filename().string().rfind(FILE_TEMPORARY_PREFIX, 0), 0u) << temporary;
    EXPECT_TRUE(fs::exists(temporary));
    for (const picture& p : frames)
      ASSERT_EQ(movie_frame(writer, p.pixels.data(), p.palette.data(), error, sizeof error), 0);
    EXPECT_EQ(movie_frames(writer), 3);
    if (finish) {
      ASSERT_EQ(movie_close(writer, error, sizeof error), 0) << error;
      EXPECT_EQ(movie_read(target).frames.size(), 3u);
    } else {
      movie_abort(writer);
      std::string kept;
      std::getline(std::ifstream(target), kept);
      EXPECT_EQ(kept, "older movie");
    }
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"run.mkv"});
  }
}

// A movie closed before its first frame is not made, and an abort of nothing is
// harmless.
TEST(Movie, NoFramesNoMovie) {
  scratch_dir dir;
  const fs::path target = dir.path / "empty.gif";
  char error[MOVIE_ERROR_SIZE] = "";
  movie_writer* writer = nullptr;
  ASSERT_EQ(movie_open(&writer, target.c_str(), 16, 16, 25, error, sizeof error), 0) << error;
  EXPECT_EQ(movie_close(writer, error, sizeof error), -1);
  EXPECT_NE(std::string(error).find("no frames"), std::string::npos) << error;
  EXPECT_TRUE(dir.names().empty());
  movie_abort(nullptr);
}

// The side-by-side frame: each pixel worked out from where it lies.
TEST(Movie, BothViewsSideBySide) {
  std::vector<uint8_t> terrain(512 * 512), map(256 * 256);
  for (size_t i = 0; i < terrain.size(); i++) terrain[i] = static_cast<uint8_t>(1 + i % 199);
  for (size_t i = 0; i < map.size(); i++) map[i] = static_cast<uint8_t>(200 + i % 51);
  std::vector<uint8_t> both(static_cast<size_t>(MOVIE_BOTH_WIDTH) * MOVIE_BOTH_HEIGHT, 77);
  movie_both(terrain.data(), map.data(), 0, both.data());
  size_t wrong = 0;
  for (size_t y = 0; y < 512; y++)
    for (size_t x = 0; x < 768; x++) {
      const uint8_t want = x < 512 ? terrain[y * 512 + x] : y < 256 ? map[y * 256 + x - 512] : 0;
      wrong += both[y * 768 + x] != want;
    }
  EXPECT_EQ(wrong, 0u);
}

TEST(Movie, PaletteAndBlack) {
  uint16_t wide[768];
  for (int i = 0; i < 768; i++) wide[i] = static_cast<uint16_t>(i * 85 + 255);  // low bytes never the answer
  uint8_t palette[768];
  movie_palette(wide, palette);
  for (int i = 0; i < 768; i++) EXPECT_EQ(palette[i], (i * 85 + 255) >> 8) << i;

  std::vector<uint8_t> colours = palette_distinct();
  EXPECT_EQ(movie_black(colours.data()), 0);  // index 0 is (0, 255, 0): the darkest sum
  colours[3 * 9] = colours[3 * 9 + 1] = colours[3 * 9 + 2] = 0;
  colours[3 * 40] = colours[3 * 40 + 1] = colours[3 * 40 + 2] = 0;
  EXPECT_EQ(movie_black(colours.data()), 9);  // the first black
}
