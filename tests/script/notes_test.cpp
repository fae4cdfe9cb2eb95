// The script diagnostics: the place and token where compiling stops, the warnings, the
// line of a failing run, and that loading with notes compiles exactly as without.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "control/control.h"
#include "script/notes.h"
#include "script_fixture.h"
#include "sim/sim.h"

namespace {

struct loaded {
  world w;
  script_notes notes{};
  int32_t result = 0;
  explicit loaded(const std::string& text) {
    std::string copy = text;
    result =
        sketch_interpret_noted(&w, reinterpret_cast<uint8_t*>(copy.data()), static_cast<int32_t>(copy.size()), &notes);
  }
};

// The text of `count` lines of a statement made from each index.
template <typename F>
std::string lines_of(int count, F line) {
  std::string text;
  for (int k = 0; k < count; k++) text += line(k) + "\n";
  return text;
}

// Two-letter suffixes after "q": "qaa", "qab", ... (letters only; no predefined name).
std::string own_name(int k) { return std::string("q") + char('a' + k / 26) + char('a' + k % 26); }

}  // namespace

TEST(ScriptNotes, CompilingStopsAtALineColumnAndToken) {
  const std::string long_name(31, 'n');
  struct stop_case {
    std::string text;
    uint32_t line;
    uint32_t column;
    std::string token;
    std::string message;
  };
  const std::vector<stop_case> cases = {
      // "x=1 =- 2;": the run "=-" starts in column 7 (two spaces, x, =, 1, space).
      {"/* walk */\nfunction(being){\n  facing=facing+2;\n  speed=8;\n  x=1 =- 2;\n}\n", 5, 7, "=-", "Unknown syntax"},
      // A tab is one byte: '#' is column 4 of "\tx=#;".
      {"function(being){\n\tspeed=8;\n\tx=#;\n}", 3, 4, "#", "Unknown syntax"},
      {"function(being){\n x=\x01;}", 2, 4, "\\x01", "Unknown syntax"},
      // The number's first digit follows "function(being){x=": 18 bytes.
      {"function(being){x=70000;}", 1, 19, "70000", "Number out of range"},
      // A comment and layout inside a token: the token starts at its first character.
      {"function(being){\n  x=7 /* c */ 0 000 0;}", 2, 5, "700000", "Number out of range"},
      {"function(being){\n  " + long_name + "=1;}", 2, 3, long_name, "Maximum script size reached"},
      // Numbers 1 .. 255 fill the table beside 0; the 256th new one is refused.
      {"function(being){\n" + lines_of(256, [](int k) { return "x=" + std::to_string(k + 1) + ";"; }), 257, 3, "256",
       "Maximum numbers reached"},
      // 205 own names fit after the 51 predefined ones; the 206th is refused.
      {"function(being){\n" + lines_of(206, [](int k) { return own_name(k) + "=1;"; }), 207, 1, own_name(205),
       "Maximum variables reached"},
  };
  for (const stop_case& c : cases) {
    loaded l(c.text);
    SCOPED_TRACE(c.text.substr(0, 60));
    EXPECT_EQ(l.result, -1);
    ASSERT_EQ(l.notes.stopped, 1);
    EXPECT_EQ(l.notes.stop.line, c.line);
    EXPECT_EQ(l.notes.stop.column, c.column);
    EXPECT_EQ(std::string(l.notes.token), c.token);
    ASSERT_GE(l.w.errors.number_errors, 1);
    EXPECT_EQ(std::string(l.w.errors.error_array[0]), c.message);
  }
}

// Loading with notes gives the byte code, the name table and the error list of the
// plain load, whatever the text.
TEST(ScriptNotes, NotesNeverChangeWhatIsCompiled) {
  std::vector<std::string> texts = {
      "",
      "/* only a comment */",
      "function(being){facing=facing+2;speed=8;}",
      "function(being){\n  facng=facing+2;\n  if(speed>0){\n",
      "function(being){x=1=-2;}",
      "x=1;}}}{{{",
      "function(being){\n" + lines_of(300, [](int k) { return "x=" + std::to_string(k + 1) + ";"; }),
  };
  for (const auto& entry : std::filesystem::directory_iterator(std::string(ZELVO_SOURCE_DIR) + "/examples/scripts")) {
    std::ifstream in(entry.path(), std::ios::binary);
    texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 60));
    world plain;
    std::string copy = text;
    const int32_t plain_result =
        sim_interpret(&plain, reinterpret_cast<uint8_t*>(copy.data()), static_cast<int32_t>(copy.size()));
    loaded noted(text);
    EXPECT_EQ(noted.result, plain_result);
    EXPECT_EQ(script_test::errors(noted.w), script_test::errors(plain));
    EXPECT_EQ(0, std::memcmp(noted.w.variable_codes, plain.variable_codes, sizeof plain.variable_codes));
    ASSERT_EQ(noted.w.interpret != nullptr, plain.interpret != nullptr);
    if (plain.interpret == nullptr) continue;
    const io_buffer* a = plain.interpret->code;
    const io_buffer* b = noted.w.interpret->code;
    EXPECT_EQ(std::vector<uint8_t>(a->data, a->data + a->location),
              std::vector<uint8_t>(b->data, b->data + b->location));
  }
}

TEST(ScriptNotes, WarningsForTyposAndUnbalancedBlocks) {
  struct warning {
    note_kind kind;
    uint32_t line;
    uint32_t column;
    std::string name;
    std::string hint;
  };
  struct warning_case {
    std::string text;
    std::vector<warning> warnings;
  };
  const std::vector<warning_case> cases = {
      {"function(being){\n  facng=facing+2;\n  speed=8;\n}\n", {{note_kind::unread, 2, 3, "facng", "facing"}}},
      // Read later, read in a condition, read by run(): none of them is a typo.
      {"function(being){\n  t=facing+2;\n  facing=t;\n}", {}},
      {"function(being){a=1;if(a){speed=1;}}", {}},
      {"function(f){speed=1;}function(being){run(f);}", {}},
      // The names the engine reads are never flagged, assigned or not.
      {"function(being){speed=8;test_x=1;brain_x=2;}", {}},
      // No hint for a short name or one far from every predefined name.
      {"function(being){zz=1;total=2;}",
       {{note_kind::unread, 1, 17, "zz", ""}, {note_kind::unread, 1, 22, "total", ""}}},
      // Two assignments: the first is the place.
      {"function(being){\nspeeed=1;\nspeeed=2;}", {{note_kind::unread, 2, 1, "speeed", "speed"}}},
      // The last '}' closes the if, so the being's block is the one left open.
      {"function(being){\n  if(speed>0){\n    speed=1;\n}\n", {{note_kind::open_block, 1, 16, "", ""}}},
      {"function(being){\n  if(speed>0){\n",
       {{note_kind::open_block, 1, 16, "", ""}, {note_kind::open_block, 2, 14, "", ""}}},
      {"function(being){speed=1;}\n}", {{note_kind::stray_close, 2, 1, "", ""}}},
  };
  for (const warning_case& c : cases) {
    loaded l(c.text);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(l.result, 0);
    ASSERT_EQ(l.notes.count, c.warnings.size());
    for (size_t k = 0; k < c.warnings.size(); k++) {
      const script_note& n = l.notes.notes[k];
      EXPECT_EQ(n.kind, c.warnings[k].kind) << k;
      EXPECT_EQ(n.at.line, c.warnings[k].line) << k;
      EXPECT_EQ(n.at.column, c.warnings[k].column) << k;
      EXPECT_EQ(std::string(n.name), c.warnings[k].name) << k;
      EXPECT_EQ(std::string(n.hint), c.warnings[k].hint) << k;
    }
  }
}

TEST(ScriptNotes, ManyWarningsAreCountedPastTheKeptOnes) {
  loaded l("function(being){\n" + lines_of(40, [](int k) { return own_name(k) + "=1;"; }) + "}");
  EXPECT_EQ(l.notes.count, 40u);
  EXPECT_EQ(l.notes.notes[NOTES_MAXIMUM - 1].at.line, static_cast<uint32_t>(NOTES_MAXIMUM) + 1);
}

// A failing run keeps its being's slot, the line of the step that failed and the
// cycle; the script is dropped as before.
TEST(ScriptNotes, AFailingRunTellsItsLine) {
  struct failure_case {
    std::string text;
    uint32_t line;
    std::string message;
  };
  const std::vector<failure_case> cases = {
      {"function(being){\n  speed=8;\n  brain_x=15;brain_y=15;brain_z=15;\n  brain_value=300;\n}", 4,
       "Brain value out of range"},
      // The failure is inside a helper run from the entry: the helper's line.
      {"function(h){\n  q=test_z;\n}\nfunction(being){\n  test_x=20000;\n  run(h);\n}", 2,
       "Test value(s) out of range"},
      {"function(being){\n  x=1;\n  while(1){x=x+1;}\n}", 3, "Code execution too long"},
      {"function(being){\n  speed=1;\n}\n}", 4, "Too many }"},
      // No statement failed: the end of the script is told at its last token, so that
      // the line is never 0.
      {"function(f){\n}", 2, "No being code"},
  };
  world w;
  control_init(&w, control_start::first, 5);
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.text);
    script_notes notes{};
    std::string copy = c.text;
    ASSERT_EQ(
        sketch_interpret_noted(&w, reinterpret_cast<uint8_t*>(copy.data()), static_cast<int32_t>(copy.size()), &notes),
        0);
    EXPECT_EQ(w.script_failed.failed, 0);
    draw_error(&w, nullptr);
    EXPECT_EQ(sketch_being(&w, 3), -1);
    EXPECT_EQ(w.interpret, nullptr);
    EXPECT_EQ(w.script_failed.failed, 1);
    EXPECT_EQ(w.script_failed.being, 3u);
    EXPECT_EQ(w.script_failed.line, c.line);
    EXPECT_EQ(w.script_failed.cycle, w.totals.cycles + 1);
    ASSERT_GE(w.errors.number_errors, 1);
    EXPECT_EQ(std::string(w.errors.error_array[0]), c.message);
  }
  // Loaded without notes, the line is not known; a new load forgets the failure.
  std::string plain = "function(being){\nbrain_x=99;brain_value=1;}";
  ASSERT_EQ(sim_interpret(&w, reinterpret_cast<uint8_t*>(plain.data()), static_cast<int32_t>(plain.size())), 0);
  EXPECT_EQ(w.script_failed.failed, 0);
  EXPECT_EQ(sketch_being(&w, 0), -1);
  EXPECT_EQ(w.script_failed.line, 0u);
}

// The example scripts are what users start from: they compile without a warning.
TEST(ScriptNotes, ExamplesHaveNoWarnings) {
  for (const auto& entry : std::filesystem::directory_iterator(std::string(ZELVO_SOURCE_DIR) + "/examples/scripts")) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    loaded l(text);
    EXPECT_EQ(l.result, 0) << entry.path();
    EXPECT_EQ(l.notes.count, 0u) << entry.path();
  }
}
