// Checkpoints in one process: the header as documented, a world read back that goes on
// frame for frame like the one it came from, and every damaged checkpoint refused with
// its reason while the world reading it stays exactly as it was.
#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "control/control.h"
#include "control/control_params.h"
#include "files/hand_world.h"
#include "output/checkpoint.h"
#include "util/error.h"

namespace {

// Offsets of the body's fields, as docs/files.md gives them.
constexpr size_t BODY_LAND_OFFSET = 4, BODY_NUMBER_BEINGS = 12, BODY_MODE = 72, BODY_TILT_Y = 80, BODY_START = 88,
                 BODY_TICKS = 92, BODY_ERRORS = 100, BODY_SCRIPT = 8885;

// A 151-slot body's work allocation: its carved part (the 524,308 bytes of the views,
// land, weather and slot records' base and 65,576 bytes a slot) whatever size the
// request was; after it come the notes' flag, the next serial and the 151 notes of 16
// bytes.
constexpr size_t BODY_ALLOCATION = 524308 + 65576 * 151;
constexpr size_t BODY_TAIL = 4 + 8 + 16 * 151;
size_t allocation_of(const std::string& body) { return body.size() - BODY_TAIL - BODY_ALLOCATION; }

uint32_t get32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; k--) v = v << 8 | static_cast<uint8_t>(s[at + static_cast<size_t>(k)]);
  return v;
}
void put32(std::string& s, size_t at, uint32_t v) {
  for (int k = 0; k < 4; k++) s[at + static_cast<size_t>(k)] = static_cast<char>(v >> (8 * k));
}

// Cycles at the runner's ticks, from cycle `from` on.
void run(world* w, uint32_t start, uint32_t from, uint32_t cycles) {
  for (uint32_t k = from; k < from + cycles; k++) control_advance(w, 0, (start + k / 120) * 60);
}

std::string checkpoint_of(world* w, control_position at = {}) {
  size_t length = 0;
  uint8_t* block = control_checkpoint_write(w, at, &length);
  EXPECT_NE(block, nullptr);
  std::string bytes(reinterpret_cast<const char*>(block), length);
  control_release(block);
  return bytes;
}

int32_t read_into(world* w, const std::string& file, control_position* at, const char** reason) {
  return control_checkpoint_read(w, reinterpret_cast<const uint8_t*>(file.data()), file.size(), at, reason);
}

std::string unpack(const std::string& file) {
  std::string body(get32(file, 48), '\0');
  EXPECT_EQ(ZSTD_decompress(body.data(), body.size(), file.data() + 64, file.size() - 64), body.size());
  return body;
}

std::string seal(world* w, const std::string& body) {
  size_t length = 0;
  uint8_t* block = checkpoint_seal(w, reinterpret_cast<const uint8_t*>(body.data()), body.size(), &length);
  EXPECT_NE(block, nullptr);
  std::string file(reinterpret_cast<const char*>(block), length);
  io_free(block);
  return file;
}

// The CRC-32 the header ends with, made again after a field of the header changed.
void reseal_crc(std::string& file) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(file.data()), 60);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(file.data()) + 64, static_cast<uInt>(file.size() - 64));
  put32(file, 60, static_cast<uint32_t>(crc));
}

// A world of seed 6 after some cycles with the example script loaded and two errors
// listed, so that every section of the body holds something. The count of cycles is
// odd, so that every brain block has its current cube in its second half.
control_world busy_world() {
  control_world w(control_new());
  control_init(w.get(), control_start::first, 6);
  std::ifstream in(std::string(ZELVO_SOURCE_DIR) + "/examples/scripts/brain_reader.zs", std::ios::binary);
  std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(control_script(w.get(), reinterpret_cast<uint8_t*>(script.data()), static_cast<int32_t>(script.size())), 0);
  run(w.get(), 6, 0, files_sanitized ? 11 : 41);
  draw_error(w.get(), "first listed");
  draw_error(w.get(), "second listed");
  return w;
}

}  // namespace

TEST(Checkpoint, HeaderAndBodyAreAsDocumented) {
  control_world w = busy_world();
  const std::string file = checkpoint_of(w.get(), control_position{77, 0x123456789ull});
  ASSERT_GT(file.size(), 64u);
  EXPECT_EQ(file.substr(0, 8), std::string("ZELVOCK\x1a", 8));
  EXPECT_TRUE(control_is_checkpoint(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
  EXPECT_EQ(get32(file, 8), 1u);
  EXPECT_EQ(get32(file, 12), 64u);
  EXPECT_EQ(std::string(file.data() + 16), "0.691 beta, 30 May 2010");
  EXPECT_EQ(file.substr(16 + 23, 9), std::string(9, '\0'));
  EXPECT_EQ(get32(file, 52), file.size() - 64);
  EXPECT_EQ(get32(file, 56), 1u);
  EXPECT_EQ(ZSTD_getFrameContentSize(file.data() + 64, file.size() - 64), get32(file, 48));
  std::string resealed = file;
  reseal_crc(resealed);
  EXPECT_EQ(resealed, file);

  const std::string body = unpack(file);
  EXPECT_EQ(get32(body, 0), BODY_ALLOCATION);  // the 10 MiB request's carved part, its slack left out
  EXPECT_EQ(get32(body, BODY_LAND_OFFSET), 327680u);
  EXPECT_EQ(get32(body, 8), control_capacity(w.get()));
  EXPECT_EQ(get32(body, BODY_NUMBER_BEINGS), control_population(w.get()));
  EXPECT_EQ(get32(body, BODY_MODE), 3u);
  EXPECT_EQ(get32(body, BODY_TILT_Y + 4), 118u);
  EXPECT_EQ(get32(body, BODY_START), 77u);
  EXPECT_EQ(get32(body, BODY_TICKS), 0x23456789u);
  EXPECT_EQ(get32(body, BODY_TICKS + 4), 1u);
  EXPECT_EQ(get32(body, BODY_ERRORS), 2u);
  EXPECT_EQ(std::string(body.data() + BODY_ERRORS + 4 + 31), "second listed");
  EXPECT_EQ(get32(body, BODY_SCRIPT), 1u);
  // The work allocation comes next; its land header holds the clock. The notes close
  // the body: their flag, the next serial, then a note a slot.
  const size_t allocation = allocation_of(body);
  EXPECT_EQ(static_cast<uint8_t>(body[allocation + 327680]), control_time(w.get()).time & 255);
  EXPECT_EQ(get32(body, allocation + BODY_ALLOCATION), 1u);
  EXPECT_EQ(get32(body, allocation + BODY_ALLOCATION + 4), control_population(w.get()) + 1u);
}

// A world read back, into a fresh world or over a running one, writes the same
// checkpoint and then goes on cycle for cycle and frame for frame like the original:
// the brain view's turn, the selection, the script and the error list came along.
TEST(Checkpoint, ReadBackGoesOnLikeTheOriginal) {
  for (const bool started : {false, true}) {
    control_world original = busy_world();
    for (int k = 0; k < 3; k++) control_draw(original.get(), 1);
    control_select(original.get(), 2);
    const control_position at{6, 40};
    const std::string file = checkpoint_of(original.get(), at);

    control_world copy(control_new());
    control_threads(copy.get(), 4);
    if (started) {
      control_init(copy.get(), control_start::first, 99);
      run(copy.get(), 99, 0, 5);
    }
    control_position read_at{};
    const char* reason = nullptr;
    ASSERT_EQ(read_into(copy.get(), file, &read_at, &reason), 0) << reason;
    EXPECT_EQ(read_at.start, at.start);
    EXPECT_EQ(read_at.ticks, at.ticks);
    EXPECT_TRUE(checkpoint_of(copy.get(), at) == file);
    EXPECT_TRUE(control_script_loaded(copy.get()));
    ASSERT_EQ(control_error_count(copy.get()), 2u);
    EXPECT_STREQ(control_error(copy.get(), 1), "second listed");

    for (uint32_t k = 0; k < (files_sanitized ? 3u : 10u); k++) {
      const uint32_t ticks = (6 + (40 + k) / 120) * 60;
      control_simulate(original.get(), 1, 0, ticks);
      control_simulate(copy.get(), 1, 0, ticks);
      for (const uint8_t view : {CONTROL_TERRAIN_VIEW, CONTROL_MAP_VIEW}) {
        const size_t side = view == CONTROL_TERRAIN_VIEW ? 512 : 256;
        ASSERT_EQ(std::memcmp(control_view(original.get(), view), control_view(copy.get(), view), side * side), 0)
            << "view " << int{view} << " after " << k + 1 << " ticks";
      }
    }
    EXPECT_TRUE(checkpoint_of(copy.get()) == checkpoint_of(original.get()));
  }
}

TEST(Checkpoint, AnUnstartedWorldHasNoCheckpoint) {
  control_world w(control_new());
  size_t length = 99;
  EXPECT_EQ(control_checkpoint_write(w.get(), control_position{}, &length), nullptr);
  EXPECT_EQ(length, 0u);
  ASSERT_EQ(control_error_count(w.get()), 1u);
  EXPECT_STREQ(control_error(w.get(), 0), "Checkpoint not written");
}

namespace {

// One damage: done to the file, or (body set) to the body before it is sealed again.
struct damage {
  const char* name;
  checkpoint_fault fault;
  std::function<void(std::string&)> change;
  bool body = false;
};

// The byte offset in the body of being slot i's field at `field`.
size_t being_field(const std::string& body, uint32_t i, size_t field) {
  return allocation_of(body) + 327680 + 196628 + 40 * size_t{i} + field;
}

}  // namespace

TEST(Checkpoint, EveryDamagedCheckpointIsRefusedAndTheWorldStaysAsItWas) {
  control_world source = busy_world();
  const std::string file = checkpoint_of(source.get());
  int32_t native_length = 0;
  uint8_t* native_block = control_write(source.get(), control_format::native, &native_length);
  ASSERT_NE(native_block, nullptr);
  const std::string native(reinterpret_cast<const char*>(native_block), static_cast<size_t>(native_length));
  control_release(native_block);
  const std::string body = unpack(file);
  const uint32_t max = control_capacity(source.get());
  using f = checkpoint_fault;
  const damage damages[] = {
      {"empty", f::empty, [](std::string& s) { s.clear(); }},
      {"cut inside the magic", f::truncated, [](std::string& s) { s.resize(5); }},
      {"cut inside the header", f::truncated, [](std::string& s) { s.resize(40); }},
      {"header alone", f::truncated, [](std::string& s) { s.resize(64); }},
      {"cut at half", f::truncated, [](std::string& s) { s.resize(s.size() / 2); }},
      {"one byte short", f::truncated, [](std::string& s) { s.pop_back(); }},
      {"a byte after the end", f::trailing, [](std::string& s) { s.push_back('\0'); }},
      {"flipped magic byte", f::magic, [](std::string& s) { s[3] ^= 0x20; }},
      {"a native file", f::magic, [&](std::string& s) { s = native; }},
      {"a newer version", f::newer, [](std::string& s) { put32(s, 8, CHECKPOINT_VERSION + 1); }},
      {"version 0", f::version, [](std::string& s) { put32(s, 8, 0); }},
      {"another header size", f::version, [](std::string& s) { put32(s, 12, 32); }},
      {"flipped engine byte", f::checksum, [](std::string& s) { s[20] ^= 1; }},
      {"changed body length", f::checksum, [](std::string& s) { put32(s, 48, get32(s, 48) - 1); }},
      {"flipped byte in the body", f::checksum, [](std::string& s) { s[s.size() / 2] ^= 0x40; }},
      {"flipped last byte", f::checksum, [](std::string& s) { s.back() ^= 1; }},
      {"flipped checksum byte", f::checksum, [](std::string& s) { s[61] ^= 1; }},
      {"unknown compression", f::compression,
       [](std::string& s) {
         put32(s, 56, 2);
         reseal_crc(s);
       }},
      {"body length not the frame's", f::compression,
       [](std::string& s) {
         put32(s, 48, get32(s, 48) + 1);
         reseal_crc(s);
       }},
      {"frame not zstd", f::compression,
       [](std::string& s) {
         s[64] ^= 0x55;
         reseal_crc(s);
       }},
      {"beings above the capacity", f::capacity, [&](std::string& b) { put32(b, BODY_NUMBER_BEINGS, max + 1); }, true},
      {"another allocation size", f::layout, [](std::string& b) { put32(b, 0, 7864320); }, true},
      {"another land offset", f::layout, [](std::string& b) { put32(b, BODY_LAND_OFFSET, 0); }, true},
      {"body one byte short", f::layout, [](std::string& b) { b.pop_back(); }, true},
      {"body one byte long", f::layout, [](std::string& b) { b.push_back('\0'); }, true},
      {"body cut in the scalars", f::layout, [](std::string& b) { b.resize(30); }, true},
      {"unknown brain mode", f::records, [](std::string& b) { put32(b, BODY_MODE, 9); }, true},
      {"brain view turn past a byte", f::records, [](std::string& b) { put32(b, BODY_TILT_Y, 256); }, true},
      {"more errors than the list holds", f::records, [](std::string& b) { put32(b, BODY_ERRORS, 19); }, true},
      {"error text without an end", f::records,
       [](std::string& b) { std::memset(b.data() + BODY_ERRORS + 4, 'x', 31); }, true},
      {"script flag 2", f::records, [](std::string& b) { put32(b, BODY_SCRIPT, 2); }, true},
      {"script names past the table", f::records, [](std::string& b) { put32(b, BODY_SCRIPT + 12, 300); }, true},
      {"script code past its buffer", f::records,
       [](std::string& b) { put32(b, BODY_SCRIPT + 8, get32(b, BODY_SCRIPT + 4) + 1); }, true},
      {"two beings on one brain", f::records,
       [](std::string& b) { std::memcpy(b.data() + being_field(b, 1, 32), b.data() + being_field(b, 0, 32), 4); },
       true},
      {"notes flag 2", f::records, [](std::string& b) { put32(b, allocation_of(b) + BODY_ALLOCATION, 2); }, true},
      {"brain outside the brain region", f::records, [](std::string& b) { put32(b, being_field(b, 0, 32), 4); }, true},
  };
  for (const damage& d : damages) {
    std::string damaged = d.body ? body : file;
    d.change(damaged);
    if (d.body) damaged = seal(source.get(), damaged);

    control_world running(control_new());
    control_init(running.get(), control_start::first, 3);
    run(running.get(), 3, 0, 5);
    draw_error(running.get(), "listed before");
    const std::string before = checkpoint_of(running.get(), control_position{1, 2});
    control_position at{5, 6};
    const char* reason = nullptr;
    EXPECT_EQ(read_into(running.get(), damaged, &at, &reason), -1) << d.name;
    EXPECT_STREQ(reason, checkpoint_fault_text(d.fault)) << d.name;
    EXPECT_EQ(at.start, 5u) << d.name;
    EXPECT_EQ(at.ticks, 6u) << d.name;
    EXPECT_TRUE(checkpoint_of(running.get(), control_position{1, 2}) == before) << d.name;

    control_world fresh(control_new());
    EXPECT_EQ(read_into(fresh.get(), damaged, &at, &reason), -1) << d.name;
    EXPECT_FALSE(control_started(fresh.get())) << d.name;
    EXPECT_EQ(control_error_count(fresh.get()), 0u) << d.name;
  }
}

// What the native reader keeps as read, the checkpoint keeps too: a clock at minute
// 1440 of day 36400 and a being at x = 16384 read back and go on like the original.
// A body of the earlier writers, which kept the whole 10 MiB request with its unused
// slack, reads as well and writes the body of today.
TEST(Checkpoint, EveryLoadableWorldAndEveryEarlierBodyReads) {
  control_world source = busy_world();
  const std::string body = unpack(checkpoint_of(source.get()));
  std::string odd = body;
  const size_t land = allocation_of(odd) + 327680;
  const uint16_t values[] = {1440, 36400};  // time, then day
  for (size_t k = 0; k < 2; k++) {
    odd[land + 2 * k] = static_cast<char>(values[k] & 255);
    odd[land + 2 * k + 1] = static_cast<char>(values[k] >> 8);
  }
  odd[being_field(odd, 0, 0)] = 0;  // x = 16384
  odd[being_field(odd, 0, 1)] = 0x40;
  std::string earlier = body;
  put32(earlier, 0, 10485760);
  earlier.insert(allocation_of(body) + BODY_ALLOCATION, 10485760 - BODY_ALLOCATION, '\0');
  for (const auto& [name, changed] :
       {std::pair<const char*, std::string>{"odd values", odd}, {"earlier body", earlier}}) {
    SCOPED_TRACE(name);
    const std::string file = seal(source.get(), changed);
    control_world a(control_new()), b(control_new());
    control_position at{};
    const char* reason = nullptr;
    ASSERT_EQ(read_into(a.get(), file, &at, &reason), 0) << reason;
    ASSERT_EQ(read_into(b.get(), file, &at, &reason), 0) << reason;
    if (std::string(name) == "earlier body") {
      EXPECT_TRUE(checkpoint_of(a.get()) == checkpoint_of(source.get()));
    }
    run(a.get(), 3, 0, 200);
    std::string twice = checkpoint_of(a.get());
    ASSERT_EQ(read_into(b.get(), twice, &at, &reason), 0) << reason;  // again after running
    run(b.get(), 3, 200, 100);
    run(a.get(), 3, 200, 100);
    EXPECT_TRUE(checkpoint_of(a.get()) == checkpoint_of(b.get()));
  }
}

// The reader takes what it is given as it is: a clean body sealed again reads.
TEST(Checkpoint, ASealedBodyReads) {
  control_world source = busy_world();
  const std::string file = checkpoint_of(source.get(), control_position{3, 4});
  EXPECT_TRUE(seal(source.get(), unpack(file)) == file);
  control_world w(control_new());
  control_position at{};
  const char* reason = nullptr;
  EXPECT_EQ(read_into(w.get(), file, &at, &reason), 0) << reason;
  EXPECT_EQ(at.ticks, 4u);
}

// A script loaded with its line map keeps it in the checkpoint, and a failure before
// the checkpoint comes along, each after the notes behind a word of flags; a world
// with neither writes the body as before, without the word, and such a body reads
// with no failure kept.
TEST(Checkpoint, TheScriptsLinesAndFailureComeAlongOnlyWhenThere) {
  const std::string text = "function(being){\n  select_being = number_beings;\n  x = location_x;\n}\n";
  control_world plain(control_new()), noted(control_new());
  for (world* w : {plain.get(), noted.get()}) {
    control_init(w, control_start::first, 6);
    std::string copy = text;
    control_script_report report{};
    EXPECT_EQ(w == plain.get()
                  ? control_script(w, reinterpret_cast<uint8_t*>(copy.data()), static_cast<int32_t>(copy.size()))
                  : control_script_noted(w, reinterpret_cast<uint8_t*>(copy.data()), static_cast<int32_t>(copy.size()),
                                         &report),
              0);
  }
  const std::string plain_body = unpack(checkpoint_of(plain.get()));
  const std::string noted_body = unpack(checkpoint_of(noted.get()));
  const size_t code_part = static_cast<uint8_t>(plain_body[BODY_SCRIPT + 4 + 16 + 1024]) |
                           static_cast<uint8_t>(plain_body[BODY_SCRIPT + 4 + 16 + 1024 + 1]) << 8;
  ASSERT_EQ(noted_body.size(), plain_body.size() + 4 + 8 * code_part);
  EXPECT_TRUE(noted_body.substr(0, plain_body.size()) == plain_body);
  EXPECT_EQ(get32(noted_body, plain_body.size()), 1u);
  EXPECT_EQ(get32(noted_body, plain_body.size() + 4 + 8 * 2), 1u);  // the first token's line and column
  EXPECT_EQ(get32(noted_body, plain_body.size() + 4 + 8 * 2 + 4), 1u);

  // Resumed before the failure: it fails at the unbroken run's line; resumed after it,
  // the failure is the one kept.
  control_world resumed(control_new());
  control_position at{};
  const char* reason = nullptr;
  ASSERT_EQ(read_into(resumed.get(), checkpoint_of(noted.get()), &at, &reason), 0) << reason;
  for (uint32_t k = 0; k < 800 && control_script_loaded(noted.get()); k++) {
    run(noted.get(), 6, k, 1);
    run(resumed.get(), 6, k, 1);
  }
  const control_script_failure failed = control_script_failed(noted.get());
  ASSERT_TRUE(failed.failed);
  EXPECT_EQ(failed.line, 3u);
  const auto same = [&failed](const control_script_failure& f) {
    EXPECT_TRUE(f.failed);
    EXPECT_EQ(f.line, failed.line);
    EXPECT_EQ(f.column, failed.column);
    EXPECT_EQ(f.cycle, failed.cycle);
    EXPECT_EQ(f.being, failed.being);
    EXPECT_EQ(f.message, failed.message);
  };
  same(control_script_failed(resumed.get()));
  const std::string after = checkpoint_of(noted.get());
  const std::string after_body = unpack(after);  // no script now, so no lines: the word, then the failure
  EXPECT_EQ(get32(after_body, after_body.size() - 4 - (4 + 4 + 8 + 4 + 97)), 2u);
  control_world later(control_new());
  ASSERT_EQ(read_into(later.get(), after, &at, &reason), 0) << reason;
  same(control_script_failed(later.get()));
  EXPECT_TRUE(checkpoint_of(later.get()) == after);
  // A body without the word forgets the failure of the world it replaces.
  ASSERT_EQ(read_into(later.get(), checkpoint_of(plain.get()), &at, &reason), 0) << reason;
  EXPECT_FALSE(control_script_failed(later.get()).failed);
  // A word of flags no writer sets is refused.
  std::string unknown = noted_body;
  put32(unknown, plain_body.size(), 8);
  EXPECT_NE(read_into(later.get(), seal(later.get(), unknown), &at, &reason), 0);
  EXPECT_STREQ(reason, checkpoint_fault_text(checkpoint_fault::records));
  // Only a body with something after the notes is marked for readers of version 2.
  EXPECT_EQ(get32(checkpoint_of(plain.get()), 8), 1u);
  EXPECT_EQ(get32(after, 8), 2u);
}

// The parameters follow the line map or the failure behind the same word (1 or 2,
// plus 4), last of the body, and a world read from them writes them back alike.
TEST(Checkpoint, ParametersComeAfterTheLinesOrTheFailure) {
  const std::string text = "function(being){\n  select_being = number_beings;\n  x = location_x;\n}\n";
  control_world w(control_new());
  control_init(w.get(), control_start::first, 6);
  std::string copy = text;
  control_script_report report{};
  ASSERT_EQ(control_script_noted(w.get(), reinterpret_cast<uint8_t*>(copy.data()), static_cast<int32_t>(copy.size()),
                                 &report),
            0);
  const int32_t meal = control_param_find("meal_energy");
  ASSERT_GE(meal, 0);
  ASSERT_TRUE(control_param_set(w.get(), static_cast<uint32_t>(meal), 480));
  for (const uint32_t flags : {1u + 4u, 2u + 4u}) {
    if (flags & 2) {
      for (uint32_t k = 0; k < 800 && control_script_loaded(w.get()); k++) run(w.get(), 6, k, 1);
      ASSERT_TRUE(control_script_failed(w.get()).failed);
    }
    const std::string file = checkpoint_of(w.get());
    EXPECT_EQ(get32(file, 8), 2u);
    const std::string body = unpack(file);
    EXPECT_EQ(get32(body, body.size() - 36 - 4), 1u);  // one parameter away from its default
    EXPECT_EQ(body.compare(body.size() - 36, 12, std::string("meal_energy\0", 12)), 0);
    EXPECT_EQ(get32(body, body.size() - 4), 480u);
    control_world back(control_new());
    control_position at{};
    const char* reason = nullptr;
    ASSERT_EQ(read_into(back.get(), file, &at, &reason), 0) << reason;
    EXPECT_EQ(control_param_value(back.get(), static_cast<uint32_t>(meal)), 480);
    EXPECT_EQ(control_script_failed(back.get()).failed, (flags & 2) != 0);
    EXPECT_TRUE(checkpoint_of(back.get()) == file);
  }
}
