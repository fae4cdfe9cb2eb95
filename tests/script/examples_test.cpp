// The example scripts of examples/scripts: each loads and drives the beings of a small
// world for some hundreds of cycles without being dropped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "control/control.h"
#include "script_fixture.h"
#include "sim/sim.h"

using script_test::errors;

namespace {

const std::filesystem::path examples =
    (std::filesystem::path(ZELVO_TEST_DATA) / ".." / ".." / "examples" / "scripts").lexically_normal();

// A work allocation of 59 slots, the smallest a world is made with.
bool small_world(size_t size) { return size <= 5000000; }

std::vector<std::filesystem::path> example_scripts() {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(examples)) {
    if (entry.path().extension() == ".zs") found.push_back(entry.path());
  }
  return found;
}

}  // namespace

class Examples : public ::testing::TestWithParam<std::filesystem::path> {};

TEST(ExampleFolder, HoldsTheExamples) { EXPECT_GE(example_scripts().size(), 4u); }

TEST_P(Examples, RunsForHundredsOfCyclesWithoutBeingDropped) {
  world w;
  sim_record& sim = w.sim;
  w.new_hook = small_world;
  control_init(&w, control_start::first, 20260101);
  w.new_hook = nullptr;
  ASSERT_NE(w.offbuffer, nullptr);
  ASSERT_EQ(sim.max_beings, 59u);
  sim.number_beings = 5;  // a few beings are enough, and keep the brain pass short
  sim.land->time = 600;   // by day, when every being is awake and runs the script
  std::ifstream file(GetParam(), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(sim_interpret(&w, reinterpret_cast<uint8_t*>(text.data()), static_cast<int32_t>(text.size())), 0)
      << (errors(w).empty() ? "" : errors(w)[0]);
  for (int cycle = 0; cycle < 300 && w.interpret != nullptr; cycle++) sim_cycle(&w);
  EXPECT_NE(w.interpret, nullptr) << (errors(w).empty() ? "" : errors(w)[0]);
  EXPECT_EQ(w.errors.number_errors, 0);
  sim_close(&w);
}

INSTANTIATE_TEST_SUITE_P(Scripts, Examples, ::testing::ValuesIn(example_scripts()),
                         [](const ::testing::TestParamInfo<std::filesystem::path>& param_info) {
                           return param_info.param.stem().string();
                         });
