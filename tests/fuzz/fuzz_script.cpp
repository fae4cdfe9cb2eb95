// Hands arbitrary bytes to the script loader and runs what compiles for a few beings
// of a small world, then once through the behaviour pass. Every outcome must be a
// clean 0 or -1: a refused script is gone with its reason listed, a run that works
// leaves its being's fields within their ranges. Loading with the diagnostics must give
// the same result, messages and byte code as the plain load, and a failing run of it a
// line within the text, and a failure found from the code alone (notes.fails) is the
// one each run meets. The beings are restored per input.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "control/control.h"
#include "script/notes.h"
#include "script/sketch.h"
#include "sim/sim.h"
#include "util/error.h"

namespace {

bool small_world(size_t size) { return size <= 5000000; }

// The one world of the run, started at the first input.
world w;
sim_record& sim = w.sim;

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<being_record> beings;
  static uint32_t number = 0;
  if (w.offbuffer == nullptr) {
    w.new_hook = small_world;
    control_init(&w, control_start::first, 20260101);
    w.new_hook = nullptr;
    check(w.offbuffer != nullptr);
    sim.land->time = 720;
    number = sim.number_beings;
    beings.assign(sim.beings, sim.beings + sim.max_beings);
  }
  if (size > 1 << 18) return 0;
  sim.number_beings = number;
  for (uint32_t i = 0; i < sim.max_beings; i++) sim.beings[i] = beings[i];

  std::vector<uint8_t> plain(data, data + size);  // the loaders strip their input in place
  draw_error(&w, nullptr);
  const int32_t plain_loaded = sim_interpret(&w, plain.data(), static_cast<int32_t>(size));
  const error_list plain_errors = w.errors;
  std::vector<uint8_t> plain_code;
  if (w.interpret != nullptr)
    plain_code.assign(w.interpret->code->data, w.interpret->code->data + w.interpret->code->location);

  std::vector<uint8_t> contents(data, data + size);
  draw_error(&w, nullptr);
  script_notes notes{};
  const int32_t loaded = sketch_interpret_noted(&w, contents.data(), static_cast<int32_t>(size), &notes);
  check(loaded == plain_loaded);
  check(w.errors.number_errors == plain_errors.number_errors);
  for (int k = 0; k < ERROR_SLOTS && k < w.errors.number_errors; k++) {
    check(std::strncmp(w.errors.error_array[k], plain_errors.error_array[k], ERROR_TEXT) == 0);
  }
  if (w.interpret != nullptr) {
    const io_buffer* code = w.interpret->code;
    check(std::vector<uint8_t>(code->data, code->data + code->location) == plain_code);
  }
  uint32_t lines = 1;
  for (size_t k = 0; k < size; k++) lines += data[k] == '\n';
  check(notes.stopped == 0 || (notes.stop.line >= 1 && notes.stop.line <= lines && notes.stop.column >= 1));
  check(loaded == 0 || loaded == -1);
  check((loaded == 0) == (w.interpret != nullptr));
  if (loaded != 0) {
    check(w.errors.number_errors > 0);
    return 0;
  }
  for (uint32_t j = 0; j < 3 && w.interpret != nullptr; j++) {
    draw_error(&w, nullptr);
    const int32_t ran = sketch_being(&w, j);
    check(ran == 0 || ran == -1);
    // The failure found from the code alone is the one every run meets.
    check(notes.fails == 0 || ran != 0);
    if (ran != 0) {
      check(w.interpret == nullptr && w.errors.number_errors > 0);
      check(w.script_failed.failed == 1 && w.script_failed.line <= lines);
      check(notes.fails == 0 ||
            (std::strcmp(notes.fails_message, w.script_failed.message) == 0 &&
             notes.fails_at.line == w.script_failed.line && notes.fails_at.column == w.script_failed.column));
    } else {
      check(sim.beings[j].speed <= 39 && sim.beings[j].energy <= 3840);
    }
  }
  if (w.interpret != nullptr) sim_being(&w);
  sketch_release(&w);
  return 0;
}
