// Golden runs: a fixed seed run for a fixed number of ticks, pinned by the hash of the
// saved file and of the brain region. Any change to the world's behaviour shows here
// and must be reviewed (and the pins updated on purpose).
#include <gtest/gtest.h>

#include "control/control.h"
#include "files/file.h"
#include "sim/sim.h"
#include "util/io.h"

namespace {
// FNV-1a steps in 64 bits from a start value of our own: enough to tell two byte
// strings apart (the pins below depend on that start value).
uint64_t fnv(const uint8_t* data, size_t length, uint64_t h = 1469598103934665603ull) {
  for (size_t i = 0; i < length; i++) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}

// The brain region as the files see it: every block's current cube, then its previous.
uint64_t fnv_brains(const world& w) {
  uint8_t* region = reinterpret_cast<uint8_t*>(w.sim.beings + w.sim.max_beings);
  uint64_t h = 1469598103934665603ull;
  for (uint32_t k = 0; k < w.sim.max_beings; k++) {
    uint8_t* block = region + size_t{BRAIN_BYTES} * k;
    h = fnv(brain_previous(&w, block), BRAIN_CUBE, fnv(brain_current(&w, block), BRAIN_CUBE, h));
  }
  return h;
}

struct run_hashes {
  uint64_t file;
  uint64_t brains;
  uint32_t beings;
};

run_hashes golden_run(uint32_t seed, uint32_t ticks, sim_being_pass pass) {
  world w;
  w.being_pass = pass;
  control_init(&w, control_start::first, seed);
  for (uint32_t k = 0; k < ticks; k++) control_advance(&w, 0, (seed + k / 120) * 60u);
  int32_t length = 0;
  uint8_t* file = sim_fileout(&w, &length);
  const sim_record& sim = w.sim;
  run_hashes h{fnv(file, static_cast<size_t>(length)), fnv_brains(w), sim.number_beings};
  io_free(file);
  return h;
}
}  // namespace

TEST(Golden, PinnedRuns) {
  struct row {
    uint32_t seed, ticks;
    run_hashes expected;
  };
  const row rows[] = {
      {305419896, 400, {0xff1f57ad25e99f11ull, 0xab3309a9594981e9ull, 37}},
      {1, 400, {0xab2f2f3077729abfull, 0x2a109d06b566c512ull, 37}},
  };
  // The behaviour pass in slot order and spread over the threads pin the same runs.
  for (const row& r : rows) {
    for (const sim_being_pass pass : {sim_being_pass::ordered, sim_being_pass::spread}) {
      const run_hashes h = golden_run(r.seed, r.ticks, pass);
      EXPECT_EQ(h.file, r.expected.file);
      EXPECT_EQ(h.brains, r.expected.brains);
      EXPECT_EQ(h.beings, r.expected.beings);
    }
  }
}
