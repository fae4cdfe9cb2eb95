// Hands arbitrary bytes to sim_filein over a started world. A refused input must leave
// the world exactly as it was; an accepted one must save and load back to the same
// bytes. Loading with a report loads the same; the writer's file of it fits the input
// bound and reads back whole. The world's land header, being array and count are
// restored after each input.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control/control.h"
#include "files/file.h"
#include "record/world.h"
#include "util/error.h"

namespace {

// The one world of the run, started at the first input.
world w;
sim_record& sim = w.sim;

// Every byte a load may change: the land header, all being slots, the being count.
std::string world_bytes() {
  std::string bytes(reinterpret_cast<const char*>(sim.land), sizeof(land_record));
  bytes.append(reinterpret_cast<const char*>(sim.beings), sizeof(being_record) * sim.max_beings);
  bytes.append(reinterpret_cast<const char*>(&sim.number_beings), sizeof sim.number_beings);
  return bytes;
}

void world_restore(const std::string& bytes) {
  std::memcpy(sim.land, bytes.data(), sizeof(land_record));
  std::memcpy(sim.beings, bytes.data() + sizeof(land_record), sizeof(being_record) * sim.max_beings);
  std::memcpy(&sim.number_beings, bytes.data() + bytes.size() - sizeof sim.number_beings, sizeof sim.number_beings);
}

void check(bool condition) {
  if (!condition) std::abort();
}

// Loads a copy of the bytes (the reader strips its input in place).
int32_t load(const uint8_t* data, size_t size) {
  std::vector<uint8_t> contents(data, data + size);
  return sim_filein(&w, contents.data(), static_cast<int32_t>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string original;
  if (original.empty()) {
    control_init(&w, control_start::first, 305419896);
    check(w.offbuffer != nullptr);
    original = world_bytes();
  }
  if (size > (1u << 20)) return 0;
  draw_error(&w, nullptr);
  const int32_t result = load(data, size);
  if (result != 0) {
    check(result == -1);
    check(world_bytes() == original);
    return 0;
  }
  check(sim.number_beings < sim.max_beings);
  // What was accepted saves, loads back into the original world byte for byte, and
  // saves the same again.
  const std::string loaded = world_bytes();
  world_restore(original);
  {
    std::vector<uint8_t> contents(data, data + size);
    file_report report{};
    check(file_in(&w, contents.data(), static_cast<int32_t>(size), &report) == 0);
    check(world_bytes() == loaded && report.beings == sim.number_beings && report.records >= report.beings);
  }
  int32_t length = 0;
  uint8_t* saved = sim_fileout(&w, &length);
  check(saved != nullptr);
  check(static_cast<size_t>(length) <= file_in_limit(sim.max_beings));
  {
    std::vector<uint8_t> contents(saved, saved + length);
    file_report report{};
    check(file_in(&w, contents.data(), length, &report) == 0);
    check(report.nul == 0 && report.cut == 0 && report.records == report.beings);
    world_restore(loaded);
  }
  world_restore(original);
  check(load(saved, static_cast<size_t>(length)) == 0);
  uint32_t loaded_beings = 0;
  std::memcpy(&loaded_beings, loaded.data() + loaded.size() - sizeof loaded_beings, sizeof loaded_beings);
  check(sim.number_beings == loaded_beings);
  check(std::memcmp(sim.land, loaded.data(), 10) == 0);
  for (uint32_t i = 0; i < sim.number_beings; i++) {
    check(std::memcmp(&sim.beings[i], loaded.data() + sizeof(land_record) + i * sizeof(being_record),
                      BEING_FILE_BYTES) == 0);
  }
  int32_t again = 0;
  uint8_t* resaved = sim_fileout(&w, &again);
  check(resaved != nullptr && again == length && std::memcmp(saved, resaved, static_cast<size_t>(length)) == 0);
  io_free(saved);
  io_free(resaved);
  world_restore(original);
  return 0;
}
