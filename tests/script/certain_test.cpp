// The failure every run meets, found from the code alone: a table of small scripts
// with what the walk must find (or must not), and the walk against the interpreter on
// random scripts: whatever it finds, a run for any being fails exactly so.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "control/control.h"
#include "script/certain.h"
#include "script/notes.h"
#include "script_fixture.h"

namespace {

// Loads `text` into w with notes.
script_notes load(world& w, const std::string& text) {
  script_notes notes{};
  std::string copy = text;
  EXPECT_EQ(
      sketch_interpret_noted(&w, reinterpret_cast<uint8_t*>(copy.data()), static_cast<int32_t>(copy.size()), &notes), 0)
      << text;
  return notes;
}

}  // namespace

TEST(ScriptCertain, FindsWhatEveryRunMeets) {
  struct certain_case {
    std::string text;
    std::string message;  // "" when nothing is certain
    uint32_t line;
  };
  const std::vector<certain_case> cases = {
      {"function(being){\n  facing=facing+1;\n  x=1+2+3;\n}", "Wrong end", 3},
      {"x=1;\nfunction(being){}", "Code outside function", 1},
      {"function(helper){\n  speed=1;\n}", "No being code", 3},
      {"function(being){\n  if(facing>3){speed=2;}\n  else{speed=1;}\n}", "Input variable without equals", 3},
      {"run(helper);\nfunction(helper){}\nfunction(being){}", "Function out of range", 1},
      {"function(being){\n  run(later);\n}\nfunction(later){}", "Function out of range", 2},
      {"function(being){}\nfunction(after){}", "Code after being", 2},
      // The 2048th step (the loop's last test) leaves the run at the entry's '}'.
      {"function(being){\n  while(x<1023){x=x+1;\n  }\n}", "Code execution too long", 4},
      {"function(being){\n  brain_x=32;\n  brain_value=7;\n}", "Brain location(s) out of range, Assign value failed",
       3},
      {"function(being){\n  brain_value=300;\n}", "Brain value out of range, Assign value failed", 2},
      {"function(being){\n  test_x=16384;\n  h=test_z;\n}", "Test value(s) out of range, First value failed", 3},
      {"function(being){\n  biology_operator=13;\n  h=biology_output;\n}", "Operator out of range, First value failed",
       3},
      {"function(being){\n  select_being=0-1;\n  h=location_x;\n}", "Selected being out of range, First value failed",
       3},
      {"function(being){\n  h=1+test_z+location_x;\n}", "Wrong end", 2},
      {"function(being){\n  speed=1;\n}\n}", "Too many }", 4},
      {"function(being){\n  if(1){if(1){if(1){if(1){if(1){if(1){if(1){if(1){if(1){if(1){if(1){if(1){if(1){if(1){"
       "if(1){if(1){}}}}}}}}}}}}}}}}\n}",
       "Maximum braces reached", 2},
      // A helper run from the entry: the failing statement's own line.
      {"function(h){\n  q=brain_value;\n}\nfunction(being){\n  brain_z=0-1;\n  run(h);\n}",
       "Brain location(s) out of range, First value failed", 2},
      // Both ways of a test the walk cannot decide fail alike.
      {"function(being){\n  if(random>5){speed=1;}\n  while(energy>x){x=x+1;}\n  y=1+2+3;\n}", "", 0},
      {"function(being){\n  if(random>5){speed=1;}\n  y=1+2+3;\n}", "Wrong end", 3},
      // Nothing certain: a way that succeeds, a value from the world, a valid chosen being.
      {"function(being){\n  if(random<5){x=1+2+3;}\n}", "", 0},
      {"function(being){\n  run(facing);\n}", "", 0},
      {"function(being){\n  test_x=location_x;\n  h=test_z;\n  speed=h;\n}", "", 0},
      {"function(being){\n  select_being=3;\n  h=location_x;\n  x=1+2+3;\n}", "", 0},
      {"function(being){\n  facing=facing+2;\n  speed=8;\n}", "", 0},
      // The chosen being is the run's own until the script chooses: it exists.
      {"function(being){\n  h=location_x;\n  x=h+1+2;\n}", "Wrong end", 3},
  };
  world w;
  control_init(&w, control_start::first, 5);
  for (const certain_case& c : cases) {
    SCOPED_TRACE(c.text);
    const script_notes notes = load(w, c.text);
    EXPECT_EQ(notes.fails, c.message.empty() ? 0 : 1);
    if (notes.fails == 0) continue;
    EXPECT_EQ(std::string(notes.fails_message), c.message);
    EXPECT_EQ(notes.fails_at.line, c.line);
    draw_error(&w, nullptr);  // and a run fails so
    ASSERT_EQ(sketch_being(&w, 2), -1);
    EXPECT_EQ(std::string(w.script_failed.message), c.message);
    EXPECT_EQ(w.script_failed.line, c.line);
    EXPECT_EQ(w.script_failed.column, notes.fails_at.column);
  }
}

// Random scripts of statements that often fail: each one the walk finds certain fails,
// in a real run for several beings of a started world, with the same messages at the
// same line and column; and the walk finds many of them.
TEST(ScriptCertain, AgreesWithTheInterpreter) {
  const std::vector<std::string> values = {
      "0", "1",      "3",     "31",     "32",     "0-1",        "16383",       "16384",          "20000",       "x",
      "y", "facing", "speed", "random", "test_z", "location_x", "brain_value", "biology_output", "water_level", "h"};
  const std::vector<std::string> targets = {
      "x",       "y",       "h",           "speed",        "test_x",           "test_y",
      "brain_x", "brain_z", "brain_value", "select_being", "biology_operator", "facing"};
  const std::vector<std::string> operators = {"+", "-", "<", ">", "==", "*", "/", "&&"};
  std::mt19937 draw(20261225);
  auto pick = [&draw](const std::vector<std::string>& from) { return from[draw() % from.size()]; };
  auto expression = [&]() {
    std::string e = pick(values);
    const uint32_t more = draw() % 8;
    if (more >= 3) e += pick(operators) + pick(values);
    if (more == 7) e += pick(operators) + pick(values);  // a run fails here with "Wrong end"
    return e;
  };
  world w;
  control_init(&w, control_start::first, 11);
  ASSERT_GE(w.sim.number_beings, 8u);
  int found = 0;
  for (int trial = 0; trial < 600; trial++) {
    std::string body;
    const uint32_t statements = 1 + draw() % 5;
    for (uint32_t k = 0; k < statements; k++) {
      switch (draw() % 9) {
        case 0: body += "  if(" + expression() + "){\n  " + pick(targets) + "=" + expression() + ";\n  }\n"; break;
        case 1: body += "  while(x<" + pick(values) + "){x=x+1;}\n"; break;
        case 2: body += "  run(" + std::string(draw() % 2 ? "helper" : "later") + ");\n"; break;
        case 3: body += "  else{x=1;}\n"; break;
        default: body += "  " + pick(targets) + "=" + expression() + ";\n"; break;
      }
    }
    const std::string text = "function(helper){\n  h=" + expression() + ";\n}\nfunction(being){\n" + body + "}\n" +
                             (draw() % 4 == 0 ? "function(later){}\n" : "");
    SCOPED_TRACE(text);
    const script_notes notes = load(w, text);
    if (notes.fails == 0) continue;
    found++;
    for (const uint32_t being : {0u, 3u, 7u}) {
      draw_error(&w, nullptr);
      if (w.interpret == nullptr) load(w, text);
      ASSERT_EQ(sketch_being(&w, being), -1);
      EXPECT_EQ(std::string(w.script_failed.message), notes.fails_message);
      EXPECT_EQ(w.script_failed.line, notes.fails_at.line);
      EXPECT_EQ(w.script_failed.column, notes.fails_at.column);
    }
  }
  EXPECT_GT(found, 150);
}
