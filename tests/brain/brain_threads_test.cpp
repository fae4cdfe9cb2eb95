// The brain pass gives the same world whatever the number of threads: the saved file
// and every byte of the brain region after a short run agree.
#include <gtest/gtest.h>

#include <vector>

#include "brain/brain.h"
#include "control/control.h"
#include "files/file.h"

namespace {

struct run_result {
  std::vector<uint8_t> file;
  std::vector<uint8_t> brains;
};

run_result run_with_threads(uint32_t threads) {
  world w;
  brain_threads(&w, threads);
  control_init(&w, control_start::first, 305419896);
  for (uint32_t k = 0; k < 20; k++) control_advance(&w, 0, 305419896u * 60u + k / 120 * 60);
  run_result out;
  int32_t length = 0;
  uint8_t* file = file_out(&w, &length);
  out.file.assign(file, file + length);
  io_free(file);
  const uint8_t* region = reinterpret_cast<const uint8_t*>(w.sim.beings + w.sim.max_beings);
  out.brains.assign(region, region + static_cast<size_t>(w.sim.max_beings) * BRAIN_BYTES);
  return out;
}

}  // namespace

TEST(BrainThreads, SameWorldWithOneOrSeveralThreads) {
  const run_result one = run_with_threads(1);
  const run_result several = run_with_threads(4);
  ASSERT_FALSE(one.file.empty());
  EXPECT_EQ(one.file, several.file);
  EXPECT_TRUE(one.brains == several.brains);
}
