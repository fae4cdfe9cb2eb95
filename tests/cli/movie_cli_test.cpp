// The runner's movies: a frame at cycle 0 and after every K cycles, GIF and FFV1 frames
// equal to the PNG pictures of the same cycle, bad targets refused before any cycle,
// and Ctrl+C ending the movie with the frames so far.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli_run.h"
#include "output/movie_read.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string seed = "--seed 305419896 ";

struct scratch_dir {
  fs::path path;
  scratch_dir() {
    path = fs::path(::testing::TempDir()) / ("zelvo_cli_movie_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~scratch_dir() { fs::remove_all(path); }
  std::string operator/(const char* name) const { return "'" + (path / name).string() + "'"; }
  size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(path), {})); }
};

// A PNG's pixels as packed RGB, empty when it cannot be read.
std::vector<uint8_t> png_rgb(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  return rgb;
}

// The rectangle of a packed RGB frame `width` wide at (x, y), `size` square.
std::vector<uint8_t> crop(const std::vector<uint8_t>& rgb, size_t width, size_t x, size_t y, size_t size) {
  std::vector<uint8_t> out;
  for (size_t row = y; row < y + size; row++)
    out.insert(out.end(), rgb.begin() + 3 * (row * width + x), rgb.begin() + 3 * (row * width + x + size));
  return out;
}

}  // namespace

// 240 cycles with a frame every 24: cycle 0 and ten more, in every view's size.
TEST(CliMovie, AFrameAtCycleZeroAndEveryK) {
  scratch_dir dir;
  const struct {
    const char* name;
    const char* view;
    int32_t width, height;
  } cases[] = {{"both.gif", "both", 768, 512}, {"terrain.mkv", "terrain", 512, 512}, {"map.mp4", "map", 256, 256}};
  for (const auto& c : cases) {
    cli_result r =
        cli_run(seed + "--cycles 240 --movie-every 24 --movie-view " + c.view + " --movie " + (dir / c.name), dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    const movie_decoded movie = movie_read(dir.path / c.name);
    EXPECT_EQ(movie.frames.size(), 11u) << c.name;
    EXPECT_EQ(movie.width, c.width) << c.name;
    EXPECT_EQ(movie.height, c.height) << c.name;
  }
}

// The first frame is the picture of a run of no cycles, the last that of the whole
// run; and recording changes nothing in the run's own pictures.
TEST(CliMovie, GifAndFfv1FramesAreThePictures) {
  scratch_dir dir;
  ASSERT_EQ(cli_run(seed + "--terrain-png " + (dir / "t0.png") + " --map-png " + (dir / "m0.png"), dir.path).status, 0);
  ASSERT_EQ(cli_run(seed + "--cycles 240 --terrain-png " + (dir / "t.png") + " --map-png " + (dir / "m.png"), dir.path)
                .status,
            0);
  const std::vector<uint8_t> t0 = png_rgb(dir.path / "t0.png"), m0 = png_rgb(dir.path / "m0.png");
  const std::vector<uint8_t> t = png_rgb(dir.path / "t.png"), m = png_rgb(dir.path / "m.png");
  ASSERT_EQ(t.size(), 512u * 512 * 3);
  ASSERT_EQ(m.size(), 256u * 256 * 3);
  for (const char* name : {"run.gif", "run.mkv"}) {
    cli_result r = cli_run(seed + "--cycles 240 --movie-every 24 --movie " + (dir / name) + " --terrain-png " +
                               (dir / "tm.png") + " --map-png " + (dir / "mm.png"),
                           dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(png_rgb(dir.path / "tm.png") == t) << name;
    EXPECT_TRUE(png_rgb(dir.path / "mm.png") == m) << name;
    const movie_decoded movie = movie_read(dir.path / name);
    ASSERT_EQ(movie.frames.size(), 11u) << name;
    const std::vector<uint8_t>& first = movie.frames.front();
    const std::vector<uint8_t>& last = movie.frames.back();
    EXPECT_TRUE(crop(first, 768, 0, 0, 512) == t0) << name;
    EXPECT_TRUE(crop(first, 768, 512, 0, 256) == m0) << name;
    EXPECT_TRUE(crop(last, 768, 0, 0, 512) == t) << name;
    EXPECT_TRUE(crop(last, 768, 512, 0, 256) == m) << name;
    EXPECT_TRUE(crop(last, 768, 512, 256, 256) == std::vector<uint8_t>(256 * 256 * 3, 0)) << name;
  }
}

// A bad target stops the runner with status 1 before the first cycle: a run of this
// many cycles would not end within the test's time.
TEST(CliMovie, BadTargetsFailBeforeAnyCycle) {
  scratch_dir dir;
  fs::create_directory(dir.path / "folder.gif");
  const std::string locked = "/sys/zelvo_cli_movie.gif";  // no one may make files there, not even root
  const struct {
    std::string target;
    const char* says;
  } cases[] = {
      {dir / "folder.gif", "is a folder"},
      {"'" + locked + "'", "cannot write a movie in"},
      {dir / "run.avi", ".gif, .mkv, .mp4 or .webm"},
      {dir / "missing/run.mkv", "does not exist"},
  };
  for (const auto& c : cases) {
    cli_result r = cli_run(seed + "--cycles 1000000000000 --movie " + c.target, dir.path);
    EXPECT_EQ(r.status, 1) << c.target;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.target << ": " << r.err;
  }
  EXPECT_EQ(cli_run("--movie-every 5", dir.path).status, 2);  // needs --movie
  EXPECT_EQ(cli_run("--movie " + (dir / "a.gif") + " --fps 61", dir.path).status, 2);
  EXPECT_TRUE(fs::is_empty(dir.path / "folder.gif"));
  EXPECT_EQ(dir.entries(), 3u);  // the folder, stdout and stderr
}

// Ctrl+C during a long recording: status 130, a whole movie of the frames so far under
// the name, no temporary left.
TEST(CliMovie, InterruptFinishesTheMovie) {
  scratch_dir dir;
  const std::string target = (dir.path / "long.gif").string();
  const std::string cli = ZELVO_CLI;
  std::vector<std::string> args = {cli, "--seed", "305419896", "--cycles", "1000000000000", "--movie", target};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string err = (dir.path / "stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Waits until a few frames are in the temporary (a second is enough even under the
  // sanitizers; the wait gives up after a minute).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool recording = false;
  while (!recording && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (const auto& entry : fs::directory_iterator(dir.path))
      recording =
          recording || (entry.path().filename().string().rfind(".zelvo-", 0) == 0 && entry.file_size() > 200000);
  }
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(recording);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_GE(movie_read(target).frames.size(), 2u);
  EXPECT_NE(cli_slurp(err).find("interrupted"), std::string::npos);
  EXPECT_EQ(dir.entries(), 2u);  // the movie and the runner's messages
}

// A resumed run draws its frames at the unbroken run's cycles: stopped at cycle 60 with
// a frame every 24, it goes on with the frames of cycles 72, 96, ..., 240, the last
// frames of the unbroken movie pixel for pixel; stopped at 48, a multiple of 24, it
// starts with the frame of cycle 48.
TEST(CliMovie, AResumedRunKeepsTheUnbrokenFrames) {
  scratch_dir dir;
  ASSERT_EQ(
      cli_run(seed + "--cycles 240 --movie-every 24 --movie-view map --movie " + (dir / "whole.gif"), dir.path).status,
      0);
  const movie_decoded whole = movie_read(dir.path / "whole.gif");
  ASSERT_EQ(whole.frames.size(), 11u);  // cycles 0, 24, ..., 240
  for (const int stop : {60, 48}) {
    SCOPED_TRACE(stop);
    ASSERT_EQ(
        cli_run(seed + "--cycles " + std::to_string(stop) + " --checkpoint " + (dir / "half.zck"), dir.path).status, 0);
    ASSERT_EQ(cli_run("--resume " + (dir / "half.zck") + " --cycles " + std::to_string(240 - stop) +
                          " --movie-every 24 --movie-view map --movie " + (dir / "rest.gif"),
                      dir.path)
                  .status,
              0);
    const movie_decoded rest = movie_read(dir.path / "rest.gif");
    const size_t first = static_cast<size_t>((stop + 23) / 24);  // the first frame at or after the stop
    ASSERT_EQ(rest.frames.size(), whole.frames.size() - first);
    for (size_t k = 0; k < rest.frames.size(); k++) EXPECT_TRUE(rest.frames[k] == whole.frames[first + k]) << k;
  }
}
