// Hands damaged checkpoints to the reader over a running world. The first byte's low
// bit picks the kind: 0, the rest is a whole file; 1, the rest is a list of five-byte
// edits (offset, then value) made to the body of a real checkpoint, read unpacked so
// that the checks behind the checksum are reached. A refused input must leave the world
// exactly as it was; an accepted body must write itself back byte for byte, and runs.
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "control/control.h"
#include "core/world.h"
#include "core/sim.h"
#include "files/checkpoint.h"
#include "util/io.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::string take(uint8_t* block, size_t length) {
  check(block != nullptr);
  std::string bytes(reinterpret_cast<const char*>(block), length);
  io_free(block);
  return bytes;
}

std::string body_of(const world* w, const checkpoint_position& at) {
  size_t length = 0;
  return take(checkpoint_body(w, &at, &length), length);
}

// Everything of a world outside its allocation that a read may change.
std::string world_scalars(const world* w) {
  std::string s(reinterpret_cast<const char*>(&w->sim), sizeof w->sim);
  s.append(reinterpret_cast<const char*>(&w->totals), sizeof w->totals);
  s.append(reinterpret_cast<const char*>(&w->errors), sizeof w->errors);
  s.append(reinterpret_cast<const char*>(w->variable_codes), sizeof w->variable_codes);
  s.append(reinterpret_cast<const char*>(&w->interpret), sizeof w->interpret);
  s.append(reinterpret_cast<const char*>(&w->offbuffer), sizeof w->offbuffer);
  s.push_back(static_cast<char>(w->braindisplay));
  s.push_back(static_cast<char>(w->check_about));
  s.append(reinterpret_cast<const char*>(&w->tilt_y), sizeof w->tilt_y);
  s.append(reinterpret_cast<const char*>(&w->tilt_z), sizeof w->tilt_z);
  return s;
}

// The one world of the run: seed 1 after a few cycles with a script loaded, the body
// of its checkpoint, and what a refused read must leave as it is.
struct fuzz_state {
  control_world w{control_new()};
  std::string body;         // edited in place for an input, then put back
  std::string allocation;
  std::string scalars;
  fuzz_state() {
    control_init(w.get(), control_start::first, 1);
    std::string script = "function(being){speed=4;facing=facing+random%3;}";
    check(control_script(w.get(), reinterpret_cast<uint8_t*>(script.data()), static_cast<int32_t>(script.size())) ==
          0);
    for (uint32_t k = 0; k < 5; k++) control_advance(w.get(), 0, 60);
    control_threads(w.get(), 1);
    body = body_of(w.get(), checkpoint_position{1, 5});
    restore();
  }
  // Reads the body back so that the world's blocks are the ones `scalars` names.
  void restore() {
    checkpoint_position at{};
    check(checkpoint_in_body(w.get(), reinterpret_cast<const uint8_t*>(body.data()), body.size(), &at, sim_space_new) ==
          checkpoint_fault::none);
    if (allocation.empty()) {
      uint32_t size = 0;  // the body opens with the allocation's size
      std::memcpy(&size, body.data(), sizeof size);
      allocation.assign(reinterpret_cast<const char*>(w->offbuffer), size);
    }
    scalars = world_scalars(w.get());
  }
  bool unchanged() const {
    return world_scalars(w.get()) == scalars && std::memcmp(w->offbuffer, allocation.data(), allocation.size()) == 0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz_state state;
  if (size == 0 || size > (1u << 20)) return 0;
  world* w = state.w.get();
  checkpoint_position at{7, 8};
  checkpoint_fault fault = checkpoint_fault::none;
  std::string& body = state.body;
  std::vector<std::pair<size_t, char>> undo;
  size_t cut = 0;
  if ((data[0] & 1) == 0) {
    fault = checkpoint_in(w, data + 1, size - 1, &at, sim_space_new);
  } else {
    for (size_t k = 1; k + 5 <= size; k += 5) {
      uint32_t offset = 0;
      std::memcpy(&offset, data + k, 4);
      // Most edits land in the scalars, the error list, the names and the script.
      const size_t region = (offset & 0x80000000u) ? body.size() : 16384;
      const size_t at_byte = (offset & 0x7FFFFFFFu) % region;
      undo.emplace_back(at_byte, body[at_byte]);
      body[at_byte] = static_cast<char>(data[k + 4]);
    }
    cut = (size - 1) % 5 != 0 ? data[size - 1] : 0;
    fault = checkpoint_in_body(w, reinterpret_cast<const uint8_t*>(body.data()), body.size() - cut, &at, sim_space_new);
  }
  if (fault != checkpoint_fault::none) {
    check(at.start == 7 && at.ticks == 8);
    check(state.unchanged());
  } else {
    // An accepted body is written back byte for byte; with the kind byte's second bit
    // the world then runs a cycle and draws (the slow part of an input, so chosen).
    if ((data[0] & 1) != 0) check(body_of(w, at) == body.substr(0, body.size() - cut));
    if ((data[0] & 2) != 0) control_simulate(w, 1, 0, 120);
  }
  for (auto it = undo.rbegin(); it != undo.rend(); ++it) body[it->first] = it->second;
  if (fault == checkpoint_fault::none) state.restore();
  return 0;
}
