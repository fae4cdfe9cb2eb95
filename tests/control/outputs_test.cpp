// What the control layer hands the front ends for their own outputs: the streams of
// long outputs (through a temporary, renamed on commit, removed on abort or when the
// stream goes), and the list of outputs the build has, each of which must work.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "control/control.h"

namespace {

std::string folder_for(const char* name) {
  const std::string folder = ::testing::TempDir() + "control_outputs_" + name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every name in the folder, so that a temporary left behind shows.
std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
  closedir(d);
  return names;
}

void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(ControlStream, RowsTakeTheNameOnlyAtCommit) {
  const std::string folder = folder_for("commit");
  const std::string target = folder + "/rows.csv";
  write_file(target, "old\n");
  control_stream stream;
  ASSERT_EQ(control_stream_open(&stream, target.c_str()), 0);
  ASSERT_EQ(control_stream_append(&stream, "a,b\n", 4), 0);
  ASSERT_EQ(control_stream_append(&stream, "1,2\n", 4), 0);
  EXPECT_EQ(contents(target), "old\n");    // the old file stays until the commit
  EXPECT_EQ(names_in(folder).size(), 2u);  // the target and one temporary beside it
  ASSERT_EQ(control_stream_commit(&stream), 0);
  EXPECT_EQ(contents(target), "a,b\n1,2\n");
  EXPECT_EQ(names_in(folder), std::set<std::string>{"rows.csv"});
}

// Aborted, or gone while open: the old target stays whole and no temporary is left.
TEST(ControlStream, AbortAndDestructionLeaveTheOldFile) {
  for (const bool explicit_abort : {true, false}) {
    SCOPED_TRACE(explicit_abort ? "aborted" : "gone while open");
    const std::string folder = folder_for(explicit_abort ? "abort" : "gone");
    const std::string target = folder + "/rows.csv";
    write_file(target, "old\n");
    {
      control_stream stream;
      ASSERT_EQ(control_stream_open(&stream, target.c_str()), 0);
      ASSERT_EQ(control_stream_append(&stream, "new\n", 4), 0);
      if (explicit_abort) control_stream_abort(&stream);
    }
    EXPECT_EQ(contents(target), "old\n");
    EXPECT_EQ(names_in(folder), std::set<std::string>{"rows.csv"});
  }
}

TEST(ControlStream, RefusalsSetErrno) {
  struct refusal {
    const char* what;
    int (*call)(control_stream* s);
    int error;
  };
  const refusal cases[] = {
      {"append before open", [](control_stream* s) { return control_stream_append(s, "x", 1); }, EBADF},
      {"commit before open", [](control_stream* s) { return control_stream_commit(s); }, EBADF},
      {"an empty path", [](control_stream* s) { return control_stream_open(s, ""); }, EINVAL},
      {"a folder that is not there",
       [](control_stream* s) { return control_stream_open(s, "/nonexistent-zelvo-folder/rows.csv"); }, ENOENT},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.what);
    control_stream stream;
    errno = 0;
    EXPECT_EQ(c.call(&stream), -1);
    EXPECT_EQ(errno, c.error);
  }
  control_stream never_opened;
  control_stream_abort(&never_opened);  // safe on a closed stream
}

// Each output the build names does its work on a started world.
TEST(ControlOutputs, EveryNamedOutputWorks) {
  uint32_t count = 0;
  const char* const* outputs = control_outputs(&count);
  ASSERT_GT(count, 0u);
  const std::string folder = folder_for("named");
  control_world w(control_new());
  ASSERT_NE(w, nullptr);
  control_init(w.get(), control_start::first, 305419896);
  std::set<std::string> seen;
  for (uint32_t i = 0; i < count; i++) {
    const std::string name = outputs[i];
    SCOPED_TRACE(name);
    EXPECT_TRUE(seen.insert(name).second) << "named twice";
    if (name == "png") {
      const std::string path = folder + "/map.png";
      ASSERT_EQ(control_pictures(w.get(), 1, nullptr, path.c_str()), 0);
      EXPECT_EQ(contents(path).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    } else if (name == "checkpoint") {
      size_t length = 0;
      uint8_t* block = control_checkpoint_write(w.get(), control_position{0, 0}, &length);
      ASSERT_NE(block, nullptr);
      EXPECT_TRUE(control_is_checkpoint(block, length));
      control_release(block);
    } else if (name == "movie") {
      const std::string path = folder + "/map.gif";
      char error[CONTROL_MOVIE_ERROR] = "";
      control_movie* movie = control_movie_open(path.c_str(), control_movie_view::map, CONTROL_MOVIE_FPS, error);
      ASSERT_NE(movie, nullptr) << error;
      ASSERT_EQ(control_movie_draw(w.get(), movie, 1, error), 0) << error;
      ASSERT_EQ(control_movie_close(movie, error), 0) << error;
      EXPECT_EQ(contents(path).substr(0, 6), "GIF89a");
    } else {
      ADD_FAILURE() << "an output no test knows";
    }
  }
}

}  // namespace
