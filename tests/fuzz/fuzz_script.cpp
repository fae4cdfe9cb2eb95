// Hands arbitrary bytes to the script loader and runs what compiles for a few beings
// of a small world, then once through the behaviour pass. Every outcome must be a
// clean 0 or -1: a refused script is gone with its reason listed, a run that works
// leaves its being's fields within their ranges. The beings are restored per input.
#include <cstdlib>
#include <vector>

#include "control/control.h"
#include "core/sim.h"
#include "script/sketch.h"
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

  std::vector<uint8_t> contents(data, data + size);  // the loader strips its input in place
  draw_error(&w, nullptr);
  const int32_t loaded = sim_interpret(&w, contents.data(), static_cast<int32_t>(size));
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
    if (ran != 0) {
      check(w.interpret == nullptr && w.errors.number_errors > 0);
    } else {
      check(sim.beings[j].speed <= 39 && sim.beings[j].energy <= 3840);
    }
  }
  if (w.interpret != nullptr) sim_being(&w);
  sketch_release(&w);
  return 0;
}
