// The bindings on a real world: loading, the values of the predefined names, brain
// writes, the write-back clamps, and the behaviour pass with a script that works and
// with one that fails part-way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "being/being.h"
#include "control/control.h"
#include "land/land.h"
#include "script_fixture.h"
#include "sim/sim.h"

using script_test::errors;
using script_test::name_of;

namespace {

constexpr uint32_t seed = 305419896;

class Sketch : public ::testing::Test {
 protected:
  // One world for the suite: its first start is the slow part; each test starts a new
  // island in it.
  static inline world* w = nullptr;
  static void SetUpTestSuite() {
    w = new world();
    control_init(w, control_start::first, seed);
  }
  static void TearDownTestSuite() {
    sim_close(w);
    delete w;
    w = nullptr;
  }

  // Bound anew for each test's fixture object, which is constructed after SetUpTestSuite has made
  // the world. Constructing one earlier would go through a null w.
  sim_record& sim = w->sim;

  void SetUp() override {
    ASSERT_NE(w->offbuffer, nullptr);
    control_init(w, control_start::new_island, seed);
    sim.land->time = 720;  // midday: every being is fully awake
    // The tests use slots 0 to 2 directly.
    ASSERT_GE(sim.number_beings, 3u);
  }
  // A new island keeps the loaded script, so without this release one test's script would still be
  // there in the next.
  void TearDown() override { sketch_release(w); }

  // Gives 0 when the script loads and -1 when it does not. The loader takes a mutable pointer, so
  // it works on a copy and the caller's text stays as it was.
  static int32_t load(const std::string& text) {
    std::string copy = text;
    return sim_interpret(w, reinterpret_cast<uint8_t*>(copy.data()), static_cast<int32_t>(copy.size()));
  }
  // Runs the loaded script for being j alone, the way the behaviour pass does.
  static int32_t run_for(uint32_t j) { return sketch_being(w, j); }
  // Finds the slot through the name table of the last compilation. An unknown name gives slot 255,
  // which is index 217, the last of the 218 values, so the lookup stays inside the array.
  static int32_t value(const char* name) { return w->interpret->values[name_of(*w, name) - 38]; }
};

}  // namespace

TEST_F(Sketch, LoadStripsCommentsAndWhiteSpace) {
  // The compiler itself refuses a space, so this text loads only because the loader removes
  // comments and white space first.
  EXPECT_EQ(load("/* a circle */\nfunction ( being ) {\n\tfacing = facing + 2 ;\n}\n"), 0);
  ASSERT_NE(w->interpret, nullptr);
  EXPECT_EQ(w->interpret->input, sketch_input);
  EXPECT_EQ(w->interpret->output, sketch_output);
  EXPECT_EQ(w->interpret->readonly_last, 36);
  EXPECT_EQ(w->interpret->keyword_count, 4);
  // Slots 38 to 255 have storage: 256 - 38 = 218.
  EXPECT_EQ(w->interpret->value_count, 218);
  // The slot of "being", the name a script's entry function must carry. A script's own names
  // follow from 51.
  EXPECT_EQ(w->interpret->main_entry, 50);
}

TEST_F(Sketch, FailedLoadDropsTheScriptLoadedBefore) {
  ASSERT_EQ(load("function(being){}"), 0);
  // Empties the error list, so that what is checked below comes from the failing load alone.
  draw_error(w, nullptr);
  EXPECT_EQ(load("function(being){x=-1;}"), -1);
  EXPECT_EQ(w->interpret, nullptr);
  EXPECT_EQ(errors(*w), (std::vector<std::string>{"Unknown syntax"}));
}

TEST_F(Sketch, ComputedNamesReadTheWorld) {
  being_record* me = &sim.beings[1];
  const being_record* other = &sim.beings[2];
  // Map cells are 64 units wide, so 5000 and 7000 fall in cell (78, 109), where location_z is
  // read.
  me->x = 5000;
  me->y = 7000;
  sim.land->day = 12;
  sim.land->century = 2;
  // Order matters in this script. location_z is read while the being itself is selected, and the
  // names from location_x to date_of_birth after select_being=2. The test position is moved back
  // to the being's own spot before is_visible is read.
  ASSERT_EQ(load("function(being){"
                 "a=water_level;b=biology_eagle;c=biology_area;d=hungry;e=location_z;"
                 "vector_angle=64;f=vector_x;g=vector_y;vector_angle=0-192;h=vector_y;"
                 "i=time;j=date;k=current_being;l=number_beings;"
                 "select_being=2;m=location_x;n=location_y;o=state;p=listen;q=id_number;r=date_of_birth;"
                 "test_x=16383;test_y=0;biology_operator=12;s=biology_output;t=test_z;u=weather;"
                 "test_x=5000;test_y=7000;v=is_visible;"
                 "}"),
            0);
  draw_error(w, nullptr);
  // On failure the first message of the run, if there is one, is printed with the result.
  ASSERT_EQ(run_for(1), 0) << (errors(*w).empty() ? "" : errors(*w)[0]);
  EXPECT_EQ(value("a"), 128);
  EXPECT_EQ(value("b"), 12);
  EXPECT_EQ(value("c"), 0);
  EXPECT_EQ(value("d"), 1280);
  EXPECT_EQ(value("e"), land_height(sim.land, 5000 >> 6, 7000 >> 6));
  EXPECT_EQ(value("f"), 0);
  EXPECT_EQ(value("g"), 840);
  // An angle of -192 gives the same vector as 64, because a full turn is 256 and -192 + 256 = 64.
  EXPECT_EQ(value("h"), 840);
  EXPECT_EQ(value("i"), 720);
  EXPECT_EQ(value("j"), 2 * 36400 + 12);
  EXPECT_EQ(value("k"), 1);
  EXPECT_EQ(value("l"), static_cast<int32_t>(sim.number_beings));
  EXPECT_EQ(value("m"), other->x);
  EXPECT_EQ(value("n"), other->y);
  EXPECT_EQ(value("o"), other->state);
  EXPECT_EQ(value("p"), other->speak);
  EXPECT_EQ(value("q"), other->id_number);
  EXPECT_EQ(value("r"), other->date_of_birth);
  // 16383 >> 6 is 255, the last cell of a map row, so this also covers the upper edge of the
  // range.
  EXPECT_EQ(value("s"), land_operator(sim.land, sim.weather, 255, 0, 12));
  EXPECT_EQ(value("t"), land_height(sim.land, 255, 0));
  EXPECT_EQ(value("u"), land_weather(sim.land, sim.weather, 16383, 0));
  EXPECT_EQ(value("v"), 1);  // its own position
}

TEST_F(Sketch, RandomAdvancesTheBeingsOwnGenerator) {
  // The expected values are drawn from a copy before the script runs. The being's own seed must
  // then end where the copy did, which shows that each read of random advances it exactly once.
  uint16_t copy[2] = {sim.beings[0].seed[0], sim.beings[0].seed[1]};
  const int32_t first = io_random(copy);
  const int32_t second = io_random(copy);
  ASSERT_EQ(load("function(being){a=random;b=random;}"), 0);
  ASSERT_EQ(run_for(0), 0);
  EXPECT_EQ(value("a"), first);
  EXPECT_EQ(value("b"), second);
  EXPECT_EQ(sim.beings[0].seed[0], copy[0]);
  EXPECT_EQ(sim.beings[0].seed[1], copy[1]);
}

TEST_F(Sketch, BrainValueReadsAndWritesTheCurrentCube) {
  uint8_t* brain = brain_current(w, being_brain(w, &sim.beings[0]));
  ASSERT_NE(brain, nullptr);
  // The cube has 32 cells to a side, with x varying fastest: 3 + 32 * 4 + 1024 * 5 = 5251. The
  // script reads the cell before writing it, so a gets 99 and the cell ends as 7.
  brain[3 + 32 * 4 + 1024 * 5] = 99;
  ASSERT_EQ(load("function(being){brain_x=3;brain_y=4;brain_z=5;a=brain_value;brain_value=7;}"), 0);
  ASSERT_EQ(run_for(0), 0);
  EXPECT_EQ(value("a"), 99);
  EXPECT_EQ(brain[3 + 32 * 4 + 1024 * 5], 7);
}

TEST_F(Sketch, BeingWithoutBrainReadsZeroAndKeepsWrites) {
  being_record* b = &sim.beings[0];
  const auto kept = b->brain;
  // The pointer is taken while the being still has its brain, so the cells can be inspected after
  // the field is set to 0.
  uint8_t* brain = being_brain(w, b);
  ASSERT_NE(brain, nullptr);
  brain[0] = 99;
  b->brain = 0;
  ASSERT_EQ(load("function(being){a=brain_value;brain_value=7;}"), 0);
  // The result is kept aside so that the being gets its brain back before the result is judged.
  // The run succeeds, the read gives 0 and the write does not reach the old cells.
  const int32_t result = run_for(0);
  b->brain = kept;
  EXPECT_EQ(result, 0);
  EXPECT_EQ(value("a"), 0);
  EXPECT_EQ(brain[0], 99);
}

TEST_F(Sketch, WriteBackClamps) {
  struct row {
    const char* script;
    uint8_t facing, speed;
    uint16_t energy, speak;
  };
  // Speed is held to 0..39, energy to 0..3840 and speak to 0..65535, while facing wraps: 300
  // becomes 300 - 256 = 44. Negative facings do not wrap like a byte: -1 gives 254 and -256 gives
  // 255. The scripts write 0-1 and 65535+1 because the compiler accepts neither a negative number
  // nor one above 65535.
  const row rows[] = {
      {"facing=0-1;speed=100;energy=5000;speak=65535+1;", 254, 39, 3840, 65535},
      {"facing=0-256;speed=0-1;energy=0-5;speak=0-1;", 255, 0, 0, 0},
      {"facing=300;speed=39;energy=3840;speak=65535;", 44, 39, 3840, 65535},
      {"facing=255;speed=0;energy=1;speak=3;", 255, 0, 1, 3},
  };
  for (const row& r : rows) {
    ASSERT_EQ(load(std::string("function(being){") + r.script + "}"), 0);
    ASSERT_EQ(run_for(0), 0) << r.script;
    const being_record& b = sim.beings[0];
    EXPECT_EQ(b.facing, r.facing) << r.script;
    EXPECT_EQ(b.speed, r.speed) << r.script;
    EXPECT_EQ(b.energy, r.energy) << r.script;
    EXPECT_EQ(b.speak, r.speak) << r.script;
  }
}

TEST_F(Sketch, ScriptLoadsTheBeingsFieldsBeforeItRuns) {
  being_record* b = &sim.beings[1];
  b->facing = 0;
  b->speed = 5;
  b->energy = 2000;
  b->speak = 9;
  // select_being starts as the running being's own slot, here 1, so energy becomes 2001. Facing
  // goes from 0 to -1, which is written back as 254.
  ASSERT_EQ(load("function(being){facing=facing-1;speed=speed+1;energy=energy+select_being;speak=speak*2;}"), 0);
  ASSERT_EQ(run_for(1), 0);
  EXPECT_EQ(b->facing, 254);
  EXPECT_EQ(b->speed, 6);
  EXPECT_EQ(b->energy, 2001);
  EXPECT_EQ(b->speak, 18);
}

TEST_F(Sketch, FailuresOfTheNamesAndTheirMessages) {
  struct broken {
    const char* body;
    std::vector<std::string> messages;
  };
  // Every script here compiles and fails only when run. The first message names the cause and the
  // second, where there is one, the part of the statement that failed: the assignment, the first
  // value or the second. With both the position and the operator out of range, the position is
  // reported.
  const broken table[] = {
      {"brain_value=300;", {"Brain value out of range", "Assign value failed"}},
      {"brain_value=0-1;", {"Brain value out of range", "Assign value failed"}},
      {"brain_x=32;brain_value=7;", {"Brain location(s) out of range", "Assign value failed"}},
      {"brain_z=0-1;a=brain_value;", {"Brain location(s) out of range", "First value failed"}},
      {"select_being=number_beings;a=location_x;", {"Selected being out of range", "First value failed"}},
      {"select_being=0-1;a=1+id_number;", {"Selected being out of range", "Second value failed"}},
      {"test_x=16384;a=test_z;", {"Test value(s) out of range", "First value failed"}},
      {"test_y=0-1;a=weather;", {"Test value(s) out of range", "First value failed"}},
      {"test_y=0-1;a=is_visible;", {"Test value(s) out of range", "First value failed"}},
      {"test_x=65535;biology_operator=13;a=biology_output;", {"Test value(s) out of range", "First value failed"}},
      {"biology_operator=13;a=biology_output;", {"Operator out of range", "First value failed"}},
      {"a=if;", {"First value failed"}},
      {"time=1;", {"Unknown syntax"}},
      {"water_level=1;", {"Output set as input variable"}},
  };
  for (const broken& b : table) {
    ASSERT_EQ(load(std::string("function(being){") + b.body + "}"), 0) << b.body;
    draw_error(w, nullptr);
    EXPECT_EQ(run_for(0), -1) << b.body;
    EXPECT_EQ(errors(*w), b.messages) << b.body;
    // A failing run drops the script, so each row loads its own.
    EXPECT_EQ(w->interpret, nullptr) << b.body;
  }
}

TEST_F(Sketch, BehaviourPassRunsTheScriptInsteadOfTheBuiltInStep) {
  for (uint32_t j = 0; j < sim.number_beings; j++) {
    sim.beings[j].state = 128;  // a flag the built-in step never leaves
    sim.beings[j].speed = 20;
  }
  ASSERT_EQ(load("function(being){speed=0;}"), 0);
  sim_being(w);
  ASSERT_NE(w->interpret, nullptr);
  // Speed 0 shows that the script ran for each being, and the untouched 128 that the built-in step
  // did not.
  for (uint32_t j = 0; j < sim.number_beings; j++) {
    EXPECT_EQ(sim.beings[j].speed, 0) << j;
    EXPECT_EQ(sim.beings[j].state, 128) << j;
  }
}

TEST_F(Sketch, ScriptTurnsEveryAwakeBeingEachCycle) {
  ASSERT_EQ(load("function(being){facing=facing+1;speed=0;}"), 0);
  std::vector<uint8_t> before;
  for (uint32_t j = 0; j < sim.number_beings; j++) before.push_back(sim.beings[j].facing);
  for (int cycle = 0; cycle < 3; cycle++) sim_being(w);
  for (uint32_t j = 0; j < sim.number_beings; j++) {
    // The cast wraps the sum as the write-back does: a facing of 254 passes through 255 and 0 and
    // ends at 1.
    EXPECT_EQ(sim.beings[j].facing, static_cast<uint8_t>(before[j] + 3)) << j;
  }
}

TEST_F(Sketch, FailureInThePassDropsTheScriptForThisAndLaterBeings) {
  for (uint32_t j = 0; j < sim.number_beings; j++) {
    sim.beings[j].state = 128;
    sim.beings[j].speed = 20;
  }
  // number_beings is one past the last slot, so selecting it makes location_x fail, but only in
  // the run for being 1.
  ASSERT_EQ(load("function(being){speed=0;if(current_being==1){select_being=number_beings;a=location_x;}}"), 0);
  draw_error(w, nullptr);
  sim_being(w);
  EXPECT_EQ(w->interpret, nullptr);
  EXPECT_EQ(errors(*w), (std::vector<std::string>{"Selected being out of range", "First value failed"}));
  EXPECT_EQ(sim.beings[0].speed, 0);
  EXPECT_EQ(sim.beings[0].state, 128);
  // Starts at 1 because the being whose run failed also gets the built-in step, as do those after
  // it. Being 0 had already finished under the script and keeps its marker.
  for (uint32_t j = 1; j < sim.number_beings; j++) {
    EXPECT_NE(sim.beings[j].state & BEING_STATE_AWAKE, 0) << j;  // the built-in step ran
  }
}

TEST_F(Sketch, ScriptWithoutEntryIsDroppedInItsFirstRun) {
  // Loading does not look for the entry function, so this succeeds and the run reports its
  // absence. There is one message for the whole pass because the script is gone after the first
  // being.
  ASSERT_EQ(load("function(f){}"), 0);
  draw_error(w, nullptr);
  sim_being(w);
  EXPECT_EQ(w->interpret, nullptr);
  EXPECT_EQ(errors(*w), (std::vector<std::string>{"No being code"}));
}

TEST_F(Sketch, NewWorldKeepsTheScript) {
  ASSERT_EQ(load("function(being){}"), 0);
  // The island is built again from another seed, but the script belongs to the world and outlasts
  // it.
  control_init(w, control_start::new_island, seed + 1);
  EXPECT_NE(w->interpret, nullptr);
}
