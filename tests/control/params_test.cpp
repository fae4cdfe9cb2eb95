// The model's parameters through the control layer: every range enforced, the defaults
// changing no output, and a world's parameters travelling with its native file, its XML
// export and its checkpoint (pinned ones staying the caller's).
#include <gtest/gtest.h>

#include <string>

#include "control/control.h"
#include "control/control_params.h"

namespace {

// Real worlds run about ten times slower under the sanitizers: fewer cycles there.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t CYCLES = 60;
#else
constexpr uint32_t CYCLES = 600;
#endif

// The bytes are copied into the string before the block goes back to control_release, so the
// caller has nothing to free. The explicit length keeps any zero bytes.
std::string written(world* w, control_format format) {
  int32_t length = 0;
  uint8_t* block = control_write(w, format, &length);
  std::string out(reinterpret_cast<const char*>(block), static_cast<size_t>(length));
  control_release(block);
  return out;
}

// The position is the same fixed value for every world, so two checkpoints can be compared byte
// for byte and differ only where the worlds do.
std::string checkpoint(world* w) {
  size_t length = 0;
  uint8_t* block = control_checkpoint_write(w, control_position{7, 0}, &length);
  std::string out(reinterpret_cast<const char*>(block), length);
  control_release(block);
  return out;
}

// Reads the four bytes at offset 8, lowest first: 2, 0, 0, 0 gives 2. The last byte is widened to
// unsigned before its shift so that it cannot run into the sign bit of an int.
uint32_t version_of(const std::string& checkpoint_bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(checkpoint_bytes.data()) + 8;
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Runs the ticks from up to from + cycles - 1. A second leg must pass the tick where the first
// stopped: with 600 cycles, 0 .. 599 and then 600 .. 1199.
void run(world* w, uint32_t from, uint32_t cycles) {
  for (uint32_t t = from; t < from + cycles; t++) control_advance(w, 0, t);
}

// A negative index means the name is not known. The check is an EXPECT because gtest's ASSERT
// macros return without a value and do not compile in a function that returns one.
uint32_t index_of(const char* name) {
  const int32_t k = control_param_find(name);
  EXPECT_GE(k, 0) << name;
  return static_cast<uint32_t>(k);
}

// A world of seed 7 with three levers moved, run CYCLES cycles.
control_world levered() {
  // The levers are moved before the start, so they are in force from the first cycle. Setting them
  // also pins them in this world, but a world that reads its files does not inherit the pins.
  control_world w{control_new()};
  control_param_set(w.get(), index_of("meal_energy"), 480);
  control_param_set(w.get(), index_of("old_age"), 25);
  control_param_set(w.get(), index_of("weather_total_shift"), 6);
  control_init(w.get(), control_start::first, 7);
  run(w.get(), 0, CYCLES);
  return w;
}

}  // namespace

// Walks the parameter table by index, so a new row is covered without a change here. Both ways in
// are tried: control_param_set with a number and control_param_parse with text.
TEST(Params, EveryRangeIsEnforced) {
  control_world w{control_new()};
  for (uint32_t k = 0; k < control_param_count(); k++) {
    const control_param row = control_param_at(k);
    SCOPED_TRACE(row.name);
    EXPECT_EQ(control_param_find(row.name), static_cast<int32_t>(k));
    EXPECT_EQ(control_param_value(w.get(), k), row.fallback);
    EXPECT_TRUE(control_param_set(w.get(), k, row.minimum));
    EXPECT_TRUE(control_param_set(w.get(), k, row.maximum));
    // Every minimum must lie above INT32_MIN, or this subtraction would overflow.
    EXPECT_FALSE(control_param_set(w.get(), k, row.minimum - 1));
    EXPECT_FALSE(control_param_set(w.get(), k, row.maximum + 1));  // every maximum is below INT32_MAX
    EXPECT_EQ(control_param_value(w.get(), k), row.maximum);       // a refusal changes nothing
    uint32_t index = 0;
    int32_t value = 0;
    // The sum is made in 64 bits, so the text holds the true number one past the maximum. The
    // refusal has to quote both bounds.
    const std::string above =
        control_param_parse(std::string(row.name) + "=" + std::to_string(int64_t{row.maximum} + 1), &index, &value);
    EXPECT_NE(above.find("must lie in " + std::to_string(row.minimum) + " .. " + std::to_string(row.maximum)),
              std::string::npos)
        << above;
    // An empty message means success, and only then are index and value compared. Parsing is given
    // no world, so the value set above stays at its maximum.
    EXPECT_TRUE(
        control_param_parse(std::string(row.name) + "=" + std::to_string(row.fallback), &index, &value).empty());
    EXPECT_EQ(index, k);
    EXPECT_EQ(value, row.fallback);
    EXPECT_FALSE(std::string(row.unit).empty());
    EXPECT_EQ(std::string(row.meaning).back(), '.');
  }
  // The loop has left each parameter at its maximum, so the reset has real changes to undo.
  control_params_reset(w.get());
  EXPECT_TRUE(control_params_default(w.get()));
}

TEST(Params, MistakesSayWhatIsWrong) {
  struct row {
    const char* text;
    const char* says;
  };
  // Each text is paired with a fragment its message must contain. "energy" is part of three names,
  // so all three are suggested. The twenty nines exceed even 64 bits and are refused as no whole
  // number, while 1024 is readable and fails on the range 0 .. 1023.
  const row rows[] = {
      {"meal_enrgy=3", "unknown parameter \"meal_enrgy\" (did you mean meal_energy?)"},
      {"olde_age=3", "did you mean old_age"},
      {"energy=3", "did you mean hunger_energy, full_energy, meal_energy"},
      {"zzzzzzzzzzzz=1", "--list-params lists them"},
      {"meal_energy", "a parameter is given as NAME=VALUE"},
      {"meal_energy=", "takes a whole number in 0 .. 1023, not \"\""},
      {"meal_energy=1e3", "takes a whole number"},
      {"meal_energy=4.5", "takes a whole number"},
      {"meal_energy= 5", "takes a whole number"},
      {"meal_energy=99999999999999999999", "takes a whole number"},
      {"meal_energy=-1", "must lie in 0 .. 1023, not -1"},
      {"meal_energy=1024", "must lie in 0 .. 1023, not 1024"},
  };
  for (const row& r : rows) {
    uint32_t index = 0;
    int32_t value = 0;
    const std::string message = control_param_parse(r.text, &index, &value);
    EXPECT_NE(message.find(r.says), std::string::npos) << r.text << ": " << message;
    // A message has to fit on one line.
    EXPECT_EQ(message.find('\n'), std::string::npos);
  }
  uint32_t index = 0;
  int32_t value = 0;
  // A plus sign and leading zeros are accepted.
  EXPECT_TRUE(control_param_parse("meal_energy=+0007", &index, &value).empty());
  EXPECT_EQ(value, 7);
}

TEST(Params, EveryParameterAtItsDefaultChangesNoOutput) {
  // One world untouched, one with every parameter set (and pinned) to its default.
  control_world plain{control_new()};
  control_world set{control_new()};
  for (uint32_t k = 0; k < control_param_count(); k++) {
    ASSERT_TRUE(control_param_set(set.get(), k, control_param_at(k).fallback));
  }
  for (world* w : {plain.get(), set.get()}) {
    control_init(w, control_start::first, 7);
    run(w, 0, CYCLES);
  }
  EXPECT_EQ(written(plain.get(), control_format::native), written(set.get(), control_format::native));
  EXPECT_EQ(written(plain.get(), control_format::xml), written(set.get(), control_format::xml));
  const std::string a = checkpoint(plain.get());
  EXPECT_EQ(a, checkpoint(set.get()));
  EXPECT_EQ(version_of(a), 1u);  // the first version, which older programs read
  EXPECT_EQ(written(plain.get(), control_format::native).find("parameters"), std::string::npos);
  // All parameters are pinned in this world, yet none is listed: a change is judged by value, not
  // by having been set.
  EXPECT_EQ(control_params_changed(set.get(), ","), "");
}

TEST(Params, TheFilesCarryTheNonDefaultOnes) {
  control_world w = levered();
  const std::string native = written(w.get(), control_format::native);
  // The expected text runs from the end of the header comment to the opening of sim, which fixes
  // the block's place as well as its content.
  const std::string block =
      "*/\n\n/* parameters\n\tmeal_energy = 480\n\told_age = 25\n\tweather_total_shift = 6\n*/\n\nsim{";
  EXPECT_NE(native.find(block), std::string::npos);
  const std::string xml = written(w.get(), control_format::xml);
  // Position 0 ties the block to the very start of the export, between the XML declaration and the
  // root element.
  EXPECT_EQ(xml.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<!-- parameters\n\tmeal_energy = 480\n"
                     "\told_age = 25\n\tweather_total_shift = 6\n-->\n\n<simulation "),
            0u);
  // Parameters away from their defaults raise the version from 1 to 2.
  EXPECT_EQ(version_of(checkpoint(w.get())), 2u);
  EXPECT_EQ(control_params_changed(w.get(), ","), "meal_energy=480,old_age=25,weather_total_shift=6");
}

TEST(Params, ACheckpointBringsThemBackAndRunsOnIdentically) {
  control_world unbroken = levered();
  const std::string saved = checkpoint(unbroken.get());
  control_world resumed{control_new()};  // every parameter at its default, none pinned
  control_position position{};
  const char* reason = "";
  ASSERT_EQ(control_checkpoint_read(resumed.get(), reinterpret_cast<const uint8_t*>(saved.data()), saved.size(),
                                    &position, &reason),
            0)
      << reason;
  EXPECT_EQ(control_params_changed(resumed.get(), ","), "meal_energy=480,old_age=25,weather_total_shift=6");
  // Both worlds continue at tick CYCLES, where the saved one stopped. Any state the checkpoint
  // failed to carry and that affects the run could show up as a difference afterwards.
  run(unbroken.get(), CYCLES, CYCLES);
  run(resumed.get(), CYCLES, CYCLES);
  EXPECT_EQ(checkpoint(unbroken.get()), checkpoint(resumed.get()));

  // A pinned parameter stays the caller's; the others come from the checkpoint.
  control_world pinned{control_new()};
  // 300 is neither the saved 480 nor the default, so the list shows which value won.
  control_param_set(pinned.get(), index_of("meal_energy"), 300);
  ASSERT_EQ(control_checkpoint_read(pinned.get(), reinterpret_cast<const uint8_t*>(saved.data()), saved.size(),
                                    &position, &reason),
            0);
  EXPECT_EQ(control_params_changed(pinned.get(), ","), "meal_energy=300,old_age=25,weather_total_shift=6");
}

TEST(Params, ANativeFileBringsThemBackUnlessPinned) {
  control_world source = levered();
  std::string native = written(source.get(), control_format::native);

  control_world loaded{control_new()};
  control_init(loaded.get(), control_start::first, 1);
  // control_read takes a writable buffer, so it gets a copy and native stays intact for the
  // comparison below.
  std::string copy = native;
  ASSERT_EQ(control_read(loaded.get(), reinterpret_cast<uint8_t*>(copy.data()), static_cast<int32_t>(copy.size())), 0);
  // The restart from the loaded state follows the read, the same order control_load uses.
  control_init(loaded.get(), control_start::loaded, 0);
  EXPECT_EQ(control_params_changed(loaded.get(), ","), "meal_energy=480,old_age=25,weather_total_shift=6");
  EXPECT_EQ(written(loaded.get(), control_format::native), native);  // saved again, the same file

  // A file at the defaults takes the loaded ones away again; a pinned one stays.
  control_world plain{control_new()};
  control_init(plain.get(), control_start::first, 1);
  std::string defaults = written(plain.get(), control_format::native);
  // Only this parameter is pinned in the loaded world; the three from the file are not. The
  // defaults file has no parameters block, and reading it puts those three back without a restart.
  control_param_set(loaded.get(), index_of("sleep_cost"), 2);
  ASSERT_EQ(
      control_read(loaded.get(), reinterpret_cast<uint8_t*>(defaults.data()), static_cast<int32_t>(defaults.size())),
      0);
  EXPECT_EQ(control_params_changed(loaded.get(), ","), "sleep_cost=2");
}

TEST(Params, ABlockThatDoesNotReadRefusesTheFile) {
  control_world w{control_new()};
  control_init(w.get(), control_start::first, 1);
  const std::string good = written(w.get(), control_format::native);
  // Skips the four characters of the comment end and blank line, landing where a parameters block
  // is looked for.
  const size_t after_header = good.find("*/\n\n") + 4;
  // In turn: a value above 1023, an unknown name, a missing equals sign and a comment that is
  // never closed.
  const char* blocks[] = {
      "/* parameters\n\tmeal_energy = 5000\n*/\n",
      "/* parameters\n\tmeal_enrgy = 5\n*/\n",
      "/* parameters\n\tmeal_energy 5\n*/\n",
      "/* parameters\n\tmeal_energy = 5\n",
  };
  for (const char* block : blocks) {
    std::string file = good;
    file.insert(after_header, block);
    // Refusals add to the list from one round to the next, so the old count is also the index of
    // the new message.
    const uint32_t errors = control_error_count(w.get());
    EXPECT_EQ(control_read(w.get(), reinterpret_cast<uint8_t*>(file.data()), static_cast<int32_t>(file.size())), -1)
        << block;
    ASSERT_EQ(control_error_count(w.get()), errors + 1);
    EXPECT_STREQ(control_error(w.get(), errors), "Parameters of file not read");
    // A refused block must leave no parameter changed.
    EXPECT_TRUE(control_params_default(w.get()));
  }
  // A block of its own elsewhere is a comment like any other.
  std::string file = good;
  // The same out-of-range value that was refused after the header is ignored at the end of the
  // file, because the place decides what counts as a parameters block.
  file += "/* parameters\n\tmeal_energy = 5000\n*/\n";
  EXPECT_EQ(control_read(w.get(), reinterpret_cast<uint8_t*>(file.data()), static_cast<int32_t>(file.size())), 0);
  EXPECT_TRUE(control_params_default(w.get()));
}
