// The bounded input reader: regular files by their size, FIFOs and devices by reads
// that stop one byte past the bound or when nothing comes for the wait.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files/input.h"
#include "util/io.h"

namespace {

namespace fs = std::filesystem;

struct input_dir {
  fs::path path;
  input_dir() {
    path = fs::path(::testing::TempDir()) / ("zelvo_input_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~input_dir() { fs::remove_all(path); }
  std::string file(const char* name, const std::string& bytes) const {
    const fs::path p = path / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
};

}  // namespace

TEST(FileInput, RegularFilesDevicesAndFolders) {
  input_dir dir;
  const std::string ten(10, 'a');
  struct input_case {
    std::string path;
    uint64_t limit;
    file_input_result result;
    int error;
    uint64_t size;
  };
  const std::vector<input_case> cases = {
      {dir.file("ten", ten), 10, file_input_result::read, 0, 10},
      {dir.file("ten", ten), 9, file_input_result::too_large, 0, 10},  // refused by its size, unread
      {dir.file("empty", ""), 0, file_input_result::read, 0, 0},
      {"/dev/null", 100, file_input_result::read, 0, 0},
      {"/dev/zero", 1000, file_input_result::too_large, 0, 1001},  // one byte past the bound
      {dir.path.string(), 100, file_input_result::failed, EISDIR, 0},
      {(dir.path / "absent").string(), 100, file_input_result::failed, ENOENT, 0},
  };
  for (const input_case& c : cases) {
    SCOPED_TRACE(c.path);
    const file_input in = file_read_bounded(c.path.c_str(), c.limit, 200);
    EXPECT_EQ(in.result, c.result);
    EXPECT_EQ(in.error, c.error);
    EXPECT_EQ(in.size, c.size);
    if (c.result == file_input_result::read) {
      EXPECT_EQ(in.bytes.size(), c.size);
    }
  }
  EXPECT_EQ(file_read_bounded((dir.path / "ten").c_str(), 10, 200).bytes, std::vector<uint8_t>(10, 'a'));
}

// A FIFO that never gets a writer ends after the wait instead of blocking; one whose
// writer sends the bytes and closes is read whole; one that sends too much is cut off
// one byte past the bound.
TEST(FileInput, FifosNeverBlockForEver) {
  input_dir dir;
  const std::string fifo = (dir.path / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const file_input nobody = file_read_bounded(fifo.c_str(), 100, 200);
  EXPECT_EQ(nobody.result, file_input_result::no_data);
  EXPECT_TRUE(nobody.bytes.empty());

  std::signal(SIGPIPE, SIG_IGN);  // a writer cut off sees EPIPE instead
  for (const size_t sent : {size_t{0}, size_t{5000}, size_t{100000}}) {
    SCOPED_TRACE(sent);
    std::thread writer([&] {
      std::ofstream out(fifo, std::ios::binary);
      out << std::string(sent, 'z');
    });
    const file_input in = file_read_bounded(fifo.c_str(), 20000, 10000);
    writer.join();
    if (sent <= 20000) {
      EXPECT_EQ(in.result, file_input_result::read);
      EXPECT_EQ(in.bytes, std::vector<uint8_t>(sent, 'z'));
    } else {
      EXPECT_EQ(in.result, file_input_result::too_large);
      EXPECT_EQ(in.size, 20001u);
    }
  }
}

// The stripping as the bytes come keeps what io_whitespace keeps of the whole text,
// whatever the pieces, and writes it so that io_whitespace over it gives that again (a
// kept "/ *" must not open a comment): random texts of the characters that matter ('/',
// '*', white space, a letter), fed in pieces of one to five bytes.
TEST(FileInput, StrippingInPiecesIsTheWholeTextsStripping) {
  const char alphabet[] = {'/', '*', ' ', '\n', '\t', 'a', '{'};
  uint32_t state = 12345;
  auto next = [&state] { return state = state * 1103515245u + 12345u; };
  auto strip = [](std::string text) {
    io_buffer buffer{static_cast<int32_t>(text.size()), 0, reinterpret_cast<uint8_t*>(text.data()), nullptr};
    io_whitespace(&buffer);
    return text.substr(0, static_cast<size_t>(buffer.size));
  };
  const std::vector<std::string> fixed = {"/ *x", "a//*b*/c", "/*/ x */y", "/**/z", "x/", "/", "/ /*c*/d", "//*x*/"};
  for (int round = 0; round < 3000; round++) {
    std::string text;
    if (round < static_cast<int>(fixed.size())) {
      text = fixed[static_cast<size_t>(round)];
    } else {
      const size_t length = (next() >> 16) % 24;
      for (size_t k = 0; k < length; k++) text += alphabet[(next() >> 16) % sizeof alphabet];
    }
    const size_t piece = 1 + (next() >> 16) % 5;
    file_stripper stripper;
    std::vector<uint8_t> out;
    for (size_t at = 0; at < text.size(); at += piece)
      stripper.feed(reinterpret_cast<const uint8_t*>(text.data()) + at, std::min(piece, text.size() - at), out);
    stripper.finish(out);
    const std::string kept(out.begin(), out.end());
    SCOPED_TRACE(text);
    EXPECT_EQ(strip(kept), strip(text));
    EXPECT_EQ(stripper.kept, strip(text).size());
  }
}

// The comments and white space that open a text are kept as they stand (whole comments
// only, up to FILE_LEADING_MOST bytes), and every comment after the first kept byte is
// dropped: the parameter block of a native file reaches its reader.
TEST(FileInput, TheOpeningCommentsAreKeptAsTheyStand) {
  auto stripped = [](const std::string& text) {
    file_stripper stripper;
    std::vector<uint8_t> out;
    stripper.feed(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out);
    stripper.finish(out);
    return std::make_pair(std::string(out.begin(), out.end()), stripper.kept);
  };
  const std::string opening = "/* Zelvo */\n\n/* parameters\n\tmeal_energy = 480\n*/\n\n";
  EXPECT_EQ(stripped(opening + "sim{ sig = 1; };\n/* later */x").first, opening + "sim{sig=1;};x");
  EXPECT_EQ(stripped(opening + "sim{").second, 4u);  // the opening is not counted as kept
  EXPECT_EQ(stripped("/* open to the end").first, "");
  const std::string huge = "/*" + std::string(FILE_LEADING_MOST, 'c') + "*/";
  EXPECT_EQ(stripped("/* a */" + huge + "b").first, "/* a */b");  // the long comment dropped whole
}

// With an opening word, an endless device or a stream of other bytes ends as read as
// soon as its first bytes differ from the word (its reader then refuses it), while an
// input that opens with the word is read on to its end or its bound as before.
TEST(FileInput, AnOpeningWordEndsAStreamOfAnythingElseAtOnce) {
  input_dir dir;
  const uint8_t word[4] = {'Z', 'E', 'L', 'V'};
  struct opening_case {
    std::string path;
    file_input_result result;
    uint64_t most;  // bytes read at most (a chunk of the device)
  };
  const std::vector<opening_case> cases = {
      {"/dev/zero", file_input_result::read, 65536},             // would be too large without the word
      {dir.file("other", "ZEBRA"), file_input_result::read, 5},  // differs at its third byte
      {dir.file("short", "ZE"), file_input_result::read, 2},     // agrees as far as it goes
      {dir.file("right", "ZELVO"), file_input_result::read, 5},
  };
  for (const opening_case& c : cases) {
    SCOPED_TRACE(c.path);
    const file_input in = file_read_bounded(c.path.c_str(), 1u << 30, 200, word, sizeof word);
    EXPECT_EQ(in.result, c.result);
    EXPECT_LE(in.bytes.size(), c.most);
    EXPECT_GE(in.bytes.size(), 1u);
  }
  // The word does not lift the bound.
  const std::string right = dir.file("long", "ZELVO" + std::string(100, 'x'));
  EXPECT_EQ(file_read_bounded(right.c_str(), 50, 200, word, sizeof word).result, file_input_result::too_large);
}

// A regular file one byte past the bound is refused by its size without a byte read
// (or memory taken for it), however large: here a sparse file of 2 GiB.
TEST(FileInput, AHugeRegularFileIsRefusedUnread) {
  input_dir dir;
  const std::string huge = dir.file("huge", "");
  ASSERT_EQ(truncate(huge.c_str(), off_t{1} << 31), 0);
  const file_input in = file_read_bounded(huge.c_str(), (uint64_t{1} << 31) - 1, 200);
  EXPECT_EQ(in.result, file_input_result::too_large);
  EXPECT_EQ(in.size, uint64_t{1} << 31);
  EXPECT_TRUE(in.bytes.empty());
}
