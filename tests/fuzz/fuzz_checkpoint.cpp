// Hands damaged checkpoints to the reader over a running world, in one of three modes
// chosen when the target is built (FUZZ_CHECKPOINT_MODE; tests/fuzz/CMakeLists.txt
// makes one executable a mode):
//  0 fuzz_checkpoint: the first byte's low bit picks the kind: 0, the rest is a whole
//    file; 1, the rest is a list of five-byte edits (offset, then value) made to the
//    body of a real checkpoint of a default world, read unpacked so that the checks
//    behind the checksum are reached.
//  1 fuzz_checkpoint_body: the same edits to the body of a world of 8 slots (a 1 MB
//    body instead of 10 MB), aimed at the parts that the checks read, with no cycle
//    run after, so that every check of the body runs many times a second.
//  2 fuzz_checkpoint_header: the bytes of the input are laid over the start of that
//    small world's whole file (its header and the start of its zstd frame), the file
//    cut or lengthened, and with the first byte's low bit the checksum made right again,
//    so that the checks of the header and the frame behind the checksum are reached.
// A refused input must leave the world exactly as it was; an accepted body must write
// itself back byte for byte (or, with an allocation longer than its slots use, trimmed
// to them), and in the first mode it may run a cycle and draw.
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "control/control.h"
#include "output/checkpoint.h"
#include "record/world.h"
#include "sim/sim.h"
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

// The allocation's size, which opens a body.
uint32_t leading_size(const std::string& body) {
  uint32_t size = 0;
  std::memcpy(&size, body.data(), std::min(sizeof size, body.size()));
  return size;
}

// Everything of a world outside its allocation that a read may change.
std::string world_scalars(const world* w) {
  std::string s(reinterpret_cast<const char*>(&w->sim), sizeof w->sim);
  s.append(reinterpret_cast<const char*>(&w->totals), sizeof w->totals);
  s.append(reinterpret_cast<const char*>(&w->errors), sizeof w->errors);
  s.append(reinterpret_cast<const char*>(w->variable_codes), sizeof w->variable_codes);
  s.append(reinterpret_cast<const char*>(&w->interpret), sizeof w->interpret);
  s.append(reinterpret_cast<const char*>(&w->script_failed), sizeof w->script_failed);
  s.append(reinterpret_cast<const char*>(&w->offbuffer), sizeof w->offbuffer);
  s.push_back(static_cast<char>(w->braindisplay));
  s.push_back(static_cast<char>(w->check_about));
  s.append(reinterpret_cast<const char*>(&w->tilt_y), sizeof w->tilt_y);
  s.append(reinterpret_cast<const char*>(&w->tilt_z), sizeof w->tilt_z);
  return s;
}

#ifndef FUZZ_CHECKPOINT_MODE
#define FUZZ_CHECKPOINT_MODE 0
#endif
constexpr int FUZZ_MODE = FUZZ_CHECKPOINT_MODE;

// The slots of the world fuzzed: the default (0) or the smallest capacity.
constexpr uint32_t FUZZ_SLOTS = FUZZ_MODE == 0 ? 0 : 8;

// The one world of the run: seed 1 after a few cycles with a script loaded, the body
// of its checkpoint, and what a refused read must leave as it is.
struct fuzz_state {
  control_world w{control_new()};
  std::string body;  // edited in place for an input, then put back
  std::string file;  // the body sealed: header and frame
  std::string allocation;
  std::string scalars;
  fuzz_state() {
    if (FUZZ_SLOTS != 0) check(control_capacity_request(w.get(), FUZZ_SLOTS));
    control_init(w.get(), control_start::first, 1);
    std::string script = "function(being){speed=4;facing=facing+random%3;}";
    check(control_script(w.get(), reinterpret_cast<uint8_t*>(script.data()), static_cast<int32_t>(script.size())) == 0);
    for (uint32_t k = 0; k < 5; k++) control_advance(w.get(), 0, 60);
    control_threads(w.get(), 1);
    body = body_of(w.get(), checkpoint_position{1, 5});
    size_t length = 0;
    file = take(checkpoint_seal(w.get(), reinterpret_cast<const uint8_t*>(body.data()), body.size(), &length), length);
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
  // Where an edit of the small world's body lands: the top three bits of `offset` pick
  // a part that some check reads (the scalars, the error list, names and script, the
  // land record, the being records, the notes and serial at the end) or anywhere, the
  // rest the byte within it.
  size_t place(uint32_t offset) const {
    uint32_t size = 0;  // the body opens with the allocation's size
    std::memcpy(&size, body.data(), sizeof size);
    const size_t tail = 4 + 8 + sizeof(being_note) * w->sim.max_beings;
    const size_t allocation_at = body.size() - tail - size;
    const size_t beings_at = allocation_at + SIM_LAND_OFFSET + SIM_BEINGS_AFTER_LAND;
    const size_t parts[8][2] = {{0, 128},
                                {0, 128},
                                {0, 16384},
                                {allocation_at + SIM_LAND_OFFSET, 16},
                                {beings_at, sizeof(being_record) * w->sim.max_beings},
                                {beings_at, sizeof(being_record) * w->sim.max_beings},
                                {body.size() - tail, tail},
                                {0, body.size()}};
    const size_t* part = parts[offset >> 29];
    return std::min(body.size() - 1, part[0] + (offset & 0x1FFFFFFFu) % part[1]);
  }
  // The small worlds' modes go on from the world an input left (the body edited is
  // still the original one): what a refused read must leave is taken from it anew,
  // which costs a copy instead of another read of the body.
  void keep() {
    allocation.assign(reinterpret_cast<const char*>(w->offbuffer), w->work_bytes);
    scalars = world_scalars(w.get());
  }
  bool unchanged() const {
    return world_scalars(w.get()) == scalars && w->work_bytes == allocation.size() &&
           std::memcmp(w->offbuffer, allocation.data(), allocation.size()) == 0;
  }
};

// Mode 2: the input's bytes from the fourth on over the start of the file, the file's
// length changed by the signed 16-bit word of bytes 1 and 2, and with the first byte's
// low bit the header's checksum computed again over what the header then says.
checkpoint_fault fuzz_header(fuzz_state& state, const uint8_t* data, size_t size, checkpoint_position* at) {
  if (size < 3) return checkpoint_fault::empty;
  const int16_t change = static_cast<int16_t>(data[1] | data[2] << 8);
  const int64_t length = std::max<int64_t>(0, static_cast<int64_t>(state.file.size()) + change);
  std::string work = state.file.substr(0, static_cast<size_t>(length));
  work.resize(static_cast<size_t>(length), '\0');
  for (size_t k = 3; k < size && k - 3 < work.size(); k++) work[k - 3] = static_cast<char>(data[k]);
  auto* bytes = reinterpret_cast<uint8_t*>(work.data());
  if ((data[0] & 1) != 0 && work.size() >= CHECKPOINT_HEADER_BYTES) {
    uint32_t packed = 0;
    std::memcpy(&packed, bytes + 52, sizeof packed);
    if (packed <= work.size() - CHECKPOINT_HEADER_BYTES) {
      uLong crc = crc32(0L, Z_NULL, 0);
      crc = crc32(crc, bytes, CHECKPOINT_HEADER_BYTES - 4);
      crc = crc32_z(crc, bytes + CHECKPOINT_HEADER_BYTES, packed);
      const uint32_t sum = static_cast<uint32_t>(crc);
      std::memcpy(bytes + 60, &sum, sizeof sum);
    }
  }
  return checkpoint_in(state.w.get(), bytes, work.size(), at, sim_space_new);
}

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
  if (FUZZ_MODE == 2) {
    fault = fuzz_header(state, data, size, &at);
  } else if ((data[0] & 1) == 0 && FUZZ_MODE == 0) {
    fault = checkpoint_in(w, data + 1, size - 1, &at, sim_space_new);
  } else {
    for (size_t k = 1; k + 5 <= size; k += 5) {
      uint32_t offset = 0;
      std::memcpy(&offset, data + k, 4);
      // Most edits land in the scalars, the error list, the names and the script.
      const size_t region = (offset & 0x80000000u) ? body.size() : std::min<size_t>(16384, body.size());
      size_t at_byte = (offset & 0x7FFFFFFFu) % region;
      if (FUZZ_MODE == 1) at_byte = state.place(offset);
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
    if (FUZZ_MODE == 2) {
      // What was read writes itself back and reads back the same (the frame may have
      // been changed with the checksum made right, so it is not the original body).
      const std::string read = body_of(w, at);
      checkpoint_position again{};
      check(checkpoint_in_body(w, reinterpret_cast<const uint8_t*>(read.data()), read.size(), &again, sim_space_new) ==
            checkpoint_fault::none);
      check(body_of(w, again) == read);
    } else if ((data[0] & 1) != 0 || FUZZ_MODE == 1) {
      const std::string again = body_of(w, at);
      if (again != std::string_view(body).substr(0, body.size() - cut)) {
        // An allocation longer than the end of the world's last brain block (what a
        // larger request carved, as files of earlier writers hold) is written back
        // trimmed to that end: shorter, and then a fixed point of reading and writing.
        check(again.size() < body.size() - cut && leading_size(again) < leading_size(body));
        const uint32_t slots = w->sim.max_beings;
        check(leading_size(again) ==
              SIM_LAND_OFFSET + SIM_BEINGS_AFTER_LAND + (sizeof(being_record) + BRAIN_BYTES) * slots);
        checkpoint_position twice{};
        check(checkpoint_in_body(w, reinterpret_cast<const uint8_t*>(again.data()), again.size(), &twice,
                                 sim_space_new) == checkpoint_fault::none);
        check(body_of(w, twice) == again);
      }
    }
    // The small worlds' modes read and check only: a cycle and a frame cost many times
    // what reading a body does and would set the pace; the first mode runs them.
    if (FUZZ_MODE == 0 && (data[0] & 2) != 0) control_simulate(w, 1, 0, 120);
  }
  for (auto it = undo.rbegin(); it != undo.rend(); ++it) body[it->first] = it->second;
  if (fault == checkpoint_fault::none) {
    if (FUZZ_MODE == 0) {
      state.restore();
    } else {
      state.keep();
    }
  }
  return 0;
}
