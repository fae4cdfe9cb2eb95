// The tables the control layer publishes for the front ends (the state flags of a
// being, the brain modes) and control_load, the read-then-restart of File Open that the
// runner, the app and the Python package share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/control.h"
#include "files/file.h"
#include "record/world.h"
#include "util/io.h"

namespace {

// The XML export writes each state of a being as its own line; its words are the
// files' and were written apart from the control layer's table.
std::string exported_states(uint8_t state) {
  being_record being{};
  being.state = state;
  land_record land{};
  io_buffer buffer{4096, 0, static_cast<uint8_t*>(io_new(nullptr, 4096)), nullptr};
  EXPECT_EQ(file_xml_part(&buffer, &being, &land, 3), 0);
  std::string text(reinterpret_cast<const char*>(buffer.data), static_cast<size_t>(buffer.location));
  io_free(buffer.data);
  return text;
}

TEST(ControlTables, StateFlagsAreTheDocumentedBitsWithTheExportsWords) {
  uint32_t count = 0;
  const control_name* flags = control_state_flags(&count);
  const std::vector<std::pair<std::string, int>> documented = {
      {"asleep", 0}, {"awake", 1},   {"hungry", 2},    {"swimming", 4},
      {"eating", 8}, {"moving", 16}, {"speaking", 32}, {"reproducing", 64},
  };
  ASSERT_EQ(count, documented.size());
  for (uint32_t i = 0; i < count; i++) {
    SCOPED_TRACE(flags[i].name);
    EXPECT_EQ(flags[i].name, documented[i].first);
    EXPECT_EQ(flags[i].value, documented[i].second);
    const std::string line = std::string("<state>") + flags[i].name + "</state>";
    EXPECT_NE(exported_states(flags[i].value).find(line), std::string::npos);
  }
}

TEST(ControlTables, BrainModesAreTheOnesTheWorldTakes) {
  uint32_t count = 0;
  const control_name* modes = control_brain_modes(&count);
  ASSERT_EQ(count, 3u);
  EXPECT_STREQ(modes[0].name, "fear");
  EXPECT_STREQ(modes[1].name, "desire");
  EXPECT_STREQ(modes[2].name, "normal");
  control_world w(control_new());
  ASSERT_NE(w, nullptr);
  for (uint32_t i = 0; i < count; i++) {
    SCOPED_TRACE(modes[i].name);
    EXPECT_EQ(modes[i].value, i + 1);
    control_brain_mode(w.get(), modes[i].value);
    EXPECT_EQ(control_brain_mode_of(w.get()), modes[i].value);
  }
}

// A native file of a world that has run a while, and the world's summary.
std::vector<uint8_t> file_of_a_run(uint32_t seed, uint32_t cycles) {
  control_world w(control_new());
  control_threads(w.get(), 1);
  control_init(w.get(), control_start::first, seed);
  for (uint32_t i = 0; i < cycles; i++) control_advance(w.get(), 0, i);
  int32_t length = 0;
  uint8_t* block = control_write(w.get(), control_format::native, &length);
  EXPECT_NE(block, nullptr);
  std::vector<uint8_t> bytes(block, block + length);
  control_release(block);
  return bytes;
}

// control_load is the sequence it replaces: the report of control_read_reported, then
// the restart; the loaded world writes back the file it read and runs on as the other.
TEST(ControlLoad, IsTheReadThenTheRestart) {
  const std::vector<uint8_t> file = file_of_a_run(305419896, 150);
  control_world by_hand(control_new()), loaded(control_new());
  for (world* w : {by_hand.get(), loaded.get()}) {
    control_threads(w, 1);
    control_init(w, control_start::first, 7);
  }
  std::vector<uint8_t> a = file, b = file;
  control_read_report hand_report{}, load_report{};
  ASSERT_EQ(control_read_reported(by_hand.get(), a.data(), static_cast<int32_t>(a.size()), &hand_report), 0);
  control_init(by_hand.get(), control_start::loaded, 0);
  ASSERT_EQ(control_load(loaded.get(), b.data(), static_cast<int32_t>(b.size()), &load_report), 0);
  EXPECT_TRUE(hand_report == load_report);
  EXPECT_GT(load_report.beings, 0u);
  EXPECT_TRUE(control_summarise(by_hand.get()) == control_summarise(loaded.get()));

  int32_t length = 0;
  uint8_t* block = control_write(loaded.get(), control_format::native, &length);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(block, block + length), file);
  control_release(block);

  for (uint32_t i = 0; i < 100; i++) {
    control_advance(by_hand.get(), 0, i);
    control_advance(loaded.get(), 0, i);
  }
  EXPECT_TRUE(control_summarise(by_hand.get()) == control_summarise(loaded.get()));
}

// A refused file changes nothing: no restart, the reasons listed, the report zero; and
// a null report is allowed.
TEST(ControlLoad, ARefusedFileLeavesTheWorldAsItWas) {
  control_world w(control_new());
  control_threads(w.get(), 1);
  control_init(w.get(), control_start::first, 11);
  for (uint32_t i = 0; i < 50; i++) control_advance(w.get(), 0, i);
  const control_summary before = control_summarise(w.get());
  // A file whose land record has a letter where a number belongs.
  std::vector<uint8_t> broken = file_of_a_run(11, 20);
  const std::string text(broken.begin(), broken.end());
  const size_t land = text.find("lnd{");
  ASSERT_NE(land, std::string::npos);
  const size_t digit = text.find_first_of("0123456789", land);
  ASSERT_NE(digit, std::string::npos);
  broken[digit] = 'x';
  control_read_report report{};
  report.beings = 99;
  EXPECT_EQ(control_load(w.get(), broken.data(), static_cast<int32_t>(broken.size()), &report), -1);
  ASSERT_EQ(control_error_count(w.get()), 1u);
  EXPECT_STREQ(control_error(w.get(), 0), "Expected number not found");
  EXPECT_EQ(report.beings, 0u);
  EXPECT_TRUE(before == control_summarise(w.get()));

  std::vector<uint8_t> file = file_of_a_run(11, 20);
  EXPECT_EQ(control_load(w.get(), file.data(), static_cast<int32_t>(file.size()), nullptr), 0);
  EXPECT_EQ(control_error_count(w.get()), 0u);  // the restart empties the list
}

}  // namespace
