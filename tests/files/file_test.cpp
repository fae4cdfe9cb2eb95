// The native file on hand-filled worlds: the written layout, the round trip, the
// refused files with their messages (each leaving the world as it was), the accepted
// variations, and a save whose buffer cannot grow.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files/atomic.h"
#include "files/file.h"
#include "files/hand_world.h"
#include "util/error.h"

namespace {

std::string as_text(const uint8_t* block, int32_t length) {
  return std::string(reinterpret_cast<const char*>(block), static_cast<size_t>(length));
}

// Saves the world through file_out and hands back the text as a string. The block belongs to the
// caller, so its bytes are copied out before io_free. A null block is recorded as a failure and
// returns an empty string, because building a string from null would crash the whole test run.
std::string write_file(hand_world& w) {
  int32_t length = -1;
  uint8_t* block = file_out(&w.wd, &length);
  EXPECT_NE(block, nullptr);
  if (block == nullptr) return {};
  std::string text = as_text(block, length);
  io_free(block);
  return text;
}

// Loads a copy of `text` (the reader strips its input in place).
int32_t load(world& w, std::string text) {
  return file_in(&w, reinterpret_cast<uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
}
int32_t load(hand_world& w, std::string text) { return load(w.wd, std::move(text)); }

std::vector<std::string> errors(const world& w) {
  return std::vector<std::string>(w.errors.error_array, w.errors.error_array + w.errors.number_errors);
}

// Both numbers must match for a load: the rows below with 23104 or with version 1 are refused
// without a message. Tests put this in front of their records to get past the signature check.
const std::string signature = "sim{sig=23105;ver=0;};";

}  // namespace

TEST(FileOut, WrittenLayout) {
  // One being in four slots: the other three hold random bytes, and the expected text has a single
  // bng record, so the count decides what is written and not the slot contents.
  hand_world w(4, 1);
  w.land.time = 1;
  w.land.day = 2;
  w.land.century = 3;
  w.land.genetics[0] = 4;
  w.land.genetics[1] = 5;
  being_record& b = w.slots[0];
  b.x = 16383;
  b.y = 0;
  b.facing = 255;
  b.speed = 39;
  b.energy = 3855;
  b.id_number = 65535;
  b.date_of_birth = 10;
  b.speak = 1;
  b.seed[0] = 100;
  b.seed[1] = 200;
  const uint16_t brain[6] = {171, 0, 146, 86, 501, 73};
  for (int i = 0; i < 6; i++) b.brain_state[i] = brain[i];
  EXPECT_EQ(write_file(w),
            "/*\n\tthe Zelvo Ape Simulation 0.691 beta, 30 May 2010\n"
            "\tCopyright 2026 the Zelvo developers. MIT licence.\n*/\n\n"
            "sim{\n\tsig=23105;\n\tver=0;\n};\n\n"
            "lnd{\n\ttim=1;\n\tdat=2,3;\n\tgen=4,5;\n};\n\n"
            "bng{\n\tloc=16383,0;\n\tfac=255;\n\tspd=39;\n\tnrg=3855;\n\tidn=65535;\n\tdob=10;\n"
            "\tspk=1;\n\trnd=100,200;\n\tbrn=171,0,146,86,501,73;\n};\n\n");
}

TEST(FileOut, UnknownSectionIsReported) {
  world w;
  // The fields are size, location, data and world: 64 bytes of room with writing to start at 0.
  // The location still being 0 after the call shows that the failed write put nothing in the
  // buffer.
  io_buffer buffer{64, 0, static_cast<uint8_t*>(io_new(&w, 64)), &w};
  const uint8_t bytes[30] = {};
  EXPECT_EQ(io_write_buff(&buffer, bytes, zelvo_file_format, file_header, 4), -1);
  EXPECT_EQ(buffer.location, 0);
  EXPECT_EQ(errors(w), std::vector<std::string>{"File command not found"});
  io_free(buffer.data);
}

TEST(FileIn, RoundTripKeepsEverySavedByte) {
  hand_world from(151, 150, 3);
  // Another seed and a smaller count, so a byte the load fails to copy shows up as a difference,
  // and slots 5 to 149 have to be filled as new beings.
  hand_world into(151, 5, 11);
  const std::string file = write_file(from);
  // The copy has its own land and slots, so it keeps the state from before the load while `into`
  // changes.
  const hand_world untouched = into;
  ASSERT_EQ(load(into, file), 0);
  EXPECT_EQ(into.s.number_beings, 150u);
  EXPECT_EQ(std::memcmp(&into.land, &from.land, 10), 0);
  EXPECT_EQ(std::memcmp(into.land.reserved, untouched.land.reserved, 6), 0);
  for (uint32_t i = 0; i < 151; i++) {
    const uint8_t* got = reinterpret_cast<const uint8_t*>(&into.slots[i]);
    // Slots 0 to 149 must match the saved world. Slot 150 lies past the loaded beings and must
    // still hold its old bytes.
    const uint8_t* saved = reinterpret_cast<const uint8_t*>(&(i < 150 ? from : untouched).slots[i]);
    const uint8_t* old = reinterpret_cast<const uint8_t*>(&untouched.slots[i]);
    ASSERT_EQ(std::memcmp(got, saved, BEING_FILE_BYTES), 0) << i;
    ASSERT_EQ(std::memcmp(got + BEING_FILE_BYTES, old + BEING_FILE_BYTES, 10), 0) << i;  // brain, state
  }
  EXPECT_EQ(write_file(into), file);
}

// Every refusal of the reader: the messages it leaves and a world left as it was.
TEST(FileIn, RefusedFilesChangeNothing) {
  const std::string land = "lnd{tim=5;dat=6,7;gen=8,9;};";
  const std::string being = "bng{loc=1,2;fac=3;spd=4;nrg=5;idn=6;dob=7;spk=1;rnd=8,9;brn=1,2,3,4,5,6;};";
  struct row {
    std::string file;
    std::vector<std::string> messages;
  };
  // An empty message list means the file is refused silently, with -1 as the sole sign. The long
  // energy rows differ by their first five digits: in 6553600 they give 65536, which is too big,
  // while in 655351 they give 65535, which fits, so the sixth digit stands where the number should
  // have ended.
  const row rows[] = {
      {"sig=23105;", {"{ expected in the file"}},
      {signature + "bng{lnd{", {"Wrong start in file"}},
      {signature + land + "lnd{sim{};", {"Wrong start in file"}},
      {signature + "bng{fac=x;};", {"Expected number not found"}},
      {signature + "bng{loc=1,", {"Expected number not found"}},
      {signature + "bng{loc=;};", {"Expected number not found"}},
      {signature + "bng{fac=256;};", {"Expected byte too big"}},
      {signature + "bng{nrg=65536;};", {"Expected two byte too big"}},
      {signature + "bng{nrg=6553600;};", {"Expected two byte too big"}},
      {signature + "bng{loc=1;};", {"Number ends incorrectly"}},
      {signature + "bng{loc=1,2,3;};", {"Number ends incorrectly"}},
      {signature + "bng{nrg=655351;};", {"Number ends incorrectly"}},
      {signature + "bng{fac=1};", {"Number ends incorrectly"}},
      {signature + "};", {"Process file failed"}},
      {signature + land + being + being + "};", {"Process file failed"}},
      {signature + land + being + "bng{fac=999;};", {"Expected byte too big"}},
      {"", {}},
      {"};", {}},
      {"/* only a comment */", {}},
      {land + signature, {}},
      {"sim{sig=23104;ver=0;};", {}},
      {"sim{sig=23105;ver=1;};", {}},
      {"sim{ver=0;};", {}},  // the signature is left at 0
      {signature + "xyz{};", {}},
      {signature + "bng{xyz=1;};", {}},
      {signature + land + signature, {}},
      {signature + being + "sim{};", {}},
  };
  for (const row& r : rows) {
    // A fresh world for each row keeps messages from one refusal out of the next comparison.
    hand_world w(8, 3);
    const std::string before = w.snapshot();
    EXPECT_EQ(load(w, r.file), -1) << r.file;
    EXPECT_EQ(w.errors(), r.messages) << r.file;
    // Some rows fail after a good land record and two good beings. The unchanged snapshot shows
    // that records read before the failure do not reach the world either.
    EXPECT_EQ(w.snapshot(), before) << r.file;
  }
}

TEST(FileIn, TypeNotFoundForAFieldOfUnknownType) {
  // A small format of its own: a section tag, a field in that section with type 3, which the
  // reader does not handle, and a row of zeros. No row count is passed to io_read_buff, so the
  // zero row has to mark the end.
  const file_command table[] = {
      {{'a', 'b', 'c', '{'}, 1, 0, 0, 0},
      {{'b', 'a', 'd', '='}, 1, 3, 1, 0},
      {{0, 0, 0, 0}, 0, 0, 0, 0},
  };
  std::string text = "abc{bad=1;};";
  world w;
  io_buffer buffer{static_cast<int32_t>(text.size()), 0, reinterpret_cast<uint8_t*>(text.data()), &w};
  uint8_t scratch[30] = {};
  EXPECT_EQ(io_read_buff(&buffer, scratch, table), -1);
  EXPECT_EQ(errors(w), std::vector<std::string>{"Type not found"});
}

TEST(FileIn, ReaderResults) {
  // Each call goes on from where the last one stopped: "};" takes bytes 0 and 1, "sim{};" runs up
  // to 8, and then "bng{" is followed by a different section's tag while still open, which is an
  // error.
  std::string text = "};sim{};bng{sim{";
  world w;
  io_buffer buffer{static_cast<int32_t>(text.size()), 0, reinterpret_cast<uint8_t*>(text.data()), &w};
  uint8_t scratch[30] = {};
  EXPECT_EQ(io_read_buff(&buffer, scratch, zelvo_file_format), FILE_READ_UNOPENED);
  EXPECT_EQ(buffer.location, 2);  // exactly the "};"
  EXPECT_EQ(io_read_buff(&buffer, scratch, zelvo_file_format), FILE_SECTION_SIGNATURE);
  EXPECT_EQ(buffer.location, 8);
  EXPECT_EQ(w.errors.number_errors, 0);
  EXPECT_EQ(io_read_buff(&buffer, scratch, zelvo_file_format), -1);
  EXPECT_EQ(errors(w), std::vector<std::string>{"Wrong start in file"});
  // Moved to the end by hand, so the end result is tested without relying on where the failed call
  // stopped.
  buffer.location = buffer.size;
  EXPECT_EQ(io_read_buff(&buffer, scratch, zelvo_file_format), FILE_READ_END);
}

TEST(FileIn, SignatureOnlyLoadsNoBeings) {
  hand_world w(8, 3);
  const land_record land = w.land;
  // A signature alone is a complete file: the being count drops from 3 to 0, while the land
  // record, which the file does not mention, stays as it was.
  ASSERT_EQ(load(w, signature), 0);
  EXPECT_EQ(w.s.number_beings, 0u);
  EXPECT_EQ(std::memcmp(&w.land, &land, sizeof land), 0);
}

TEST(FileIn, FieldsCarryOverRepeatAndComeInAnyOrder) {
  // Slots hold random bytes even with a count of 0, so the zero speed expected below must come
  // from the load and not from an untouched slot.
  hand_world w(8, 0);
  const std::string file =
      signature +
      "bng{brn=1,2,3,4,5,6;nrg=65535;fac=007;fac=9;loc=10,20;bng{};"  // same-section tag reads nothing
      "bng{loc=30,40;};"
      "bng{spd=5;";  // never closed: read but not stored
  ASSERT_EQ(load(w, file), 0);
  ASSERT_EQ(w.s.number_beings, 2u);
  const being_record& a = w.slots[0];
  const being_record& b = w.slots[1];
  EXPECT_EQ(a.facing, 9);
  EXPECT_EQ(a.energy, 65535);
  EXPECT_EQ(a.x, 10);
  EXPECT_EQ(a.y, 20);
  EXPECT_EQ(a.speed, 0);  // the scratch record starts at zero
  EXPECT_EQ(b.x, 30);
  EXPECT_EQ(b.facing, 9);  // left out: carried over from the record before
  for (int i = 0; i < 6; i++) EXPECT_EQ(b.brain_state[i], i + 1);
}

TEST(FileIn, CommentsAndWhiteSpaceAnywhereChangeNothing) {
  hand_world from(8, 4, 5);
  const std::string file = write_file(from);
  // Strip the header, then put a comment and white space between every two bytes,
  // inside tags and numbers alike.
  std::string plain = file;
  io_buffer buffer{static_cast<int32_t>(plain.size()), 0, reinterpret_cast<uint8_t*>(plain.data()), nullptr};
  io_whitespace(&buffer);
  plain.resize(static_cast<size_t>(buffer.size));
  std::string noisy = "  /* start */\r\n";
  for (char c : plain) noisy += std::string(1, c) + " \t/* x */\n\v\f";
  // The same seed gives both worlds equal starting bytes, so any difference between the snapshots
  // comes from the two loads.
  hand_world a(8, 0, 1), b(8, 0, 1);
  ASSERT_EQ(load(a, file), 0);
  ASSERT_EQ(load(b, noisy), 0);
  EXPECT_EQ(a.snapshot(), b.snapshot());
  EXPECT_EQ(a.s.number_beings, 4u);
}

TEST(FileIn, TooManyApesForMemory) {
  // The writer accepts a world with all 151 slots taken, but the reader takes at most 150 beings
  // into 151 slots, so this file can be saved and not loaded back.
  hand_world full(151, 151, 9);
  hand_world most(151, 150, 9);
  hand_world w(151, 7, 2);
  const std::string before = w.snapshot();
  EXPECT_EQ(load(w, write_file(full)), -1);
  EXPECT_EQ(w.errors(), std::vector<std::string>{"Too many apes for memory"});
  EXPECT_EQ(w.snapshot(), before);
  // The same world then takes 150 beings, so neither the earlier refusal nor its listed message
  // blocks a later load.
  EXPECT_EQ(load(w, write_file(most)), 0);
  EXPECT_EQ(w.s.number_beings, 150u);
}

TEST(FileIn, NoWorldNoLoad) {
  world none;
  // A world with records accepts this text, so the refusal here comes from the missing records.
  EXPECT_EQ(load(none, signature), -1);
}

// A world whose memory could not be had has no records to write: both writers give
// nothing rather than read through the missing land record.
TEST(FileOut, NoWorldNoSave) {
  world none;
  // Starts at a value no empty result would give, so the 0 below proves that the writer set it.
  int32_t length = 99;
  EXPECT_EQ(file_out(&none, &length), nullptr);
  EXPECT_EQ(length, 0);
  length = 99;
  EXPECT_EQ(file_out_xml(&none, &length), nullptr);
  EXPECT_EQ(length, 0);
}

namespace {
int allowed_requests = 0;
// Grants as many requests as the counter holds: with 1, the first is granted and the next refused.
// The counter goes on below zero, so later requests stay refused until a test sets it again.
bool allow_some(size_t) { return allowed_requests-- > 0; }
}  // namespace

// The first block is granted, its growth is refused: nothing is given, the reason is
// listed, and a save through file_save leaves the old file whole.
TEST(FileOut, RefusedGrowthGivesNothingAndKeepsTheOldFile) {
  // Forty beings need more text than the first block holds, which forces the growth request that
  // the hook refuses.
  hand_world w(64, 40);
  const std::string path = ::testing::TempDir() + "zelvo_growth_" + std::to_string(getpid()) + ".txt";
  const std::string old = "the old file\n";
  ASSERT_EQ(file_write_atomic(path.c_str(), reinterpret_cast<const uint8_t*>(old.data()), old.size()), 0);
  allowed_requests = 1;
  w.wd.new_hook = allow_some;
  int32_t length = 99;
  EXPECT_EQ(file_out(&w.wd, &length), nullptr);
  EXPECT_EQ(length, 0);
  // The direct file_out call used up the single grant, so it is renewed to make file_save fail at
  // the growth too, and not at the first block.
  allowed_requests = 1;
  EXPECT_EQ(file_save(&w.wd, path.c_str(), file_out), -1);
  w.wd.new_hook = nullptr;
  // One message from each failed attempt; file_save adds none of its own.
  EXPECT_EQ(w.errors(), (std::vector<std::string>{"Attempted file overwrite", "Attempted file overwrite"}));
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // The zero fill ends the string after the 13 bytes read, so the comparison below needs no
  // terminator from the file.
  char text[64] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, f), old.size());
  std::fclose(f);
  EXPECT_EQ(std::string(text), old);
  std::remove(path.c_str());
  // Empties the list of the two messages above; otherwise the final count of 0 could not show that
  // the next failure lists nothing.
  draw_error(&w.wd, nullptr);
  // With no first block at all nothing is given and nothing is listed.
  allowed_requests = 0;
  w.wd.new_hook = allow_some;
  EXPECT_EQ(file_out(&w.wd, &length), nullptr);
  w.wd.new_hook = nullptr;
  EXPECT_EQ(w.wd.errors.number_errors, 0);
}
