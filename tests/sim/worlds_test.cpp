// Several worlds in one process: four different runs made at the same time in four
// threads give exactly what each gives when it runs alone (summary, saved file, both
// view buffers), and a world that is moved keeps running as it would have.
#include <gtest/gtest.h>

#include <sched.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "brain/brain.h"
#include "control/control.h"
#include "script/sketch.h"
#include "sim/sim.h"

namespace {

struct world_run {
  uint32_t seed;
  const char* script;  // a file of examples/scripts, or null
  uint8_t brain_mode;
  bool draw;         // a frame after every cycle, as the desktop app ticks
  uint32_t threads;  // of the brain pass
};

struct world_result {
  std::vector<uint8_t> summary;  // the bytes of the summary record
  std::vector<uint8_t> file;
  std::vector<uint8_t> terrain;
  std::vector<uint8_t> map;
  uint32_t errors;
};

std::string worlds_read(const char* name) {
  std::ifstream in(std::string(ZELVO_SOURCE_DIR) + "/examples/scripts/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

world_result worlds_run(const world_run& run) {
  constexpr uint32_t CYCLES = 120;
  world_result r{};
  control_world w(control_new());
  control_threads(w.get(), run.threads);
  control_init(w.get(), control_start::first, run.seed);
  control_brain_mode(w.get(), run.brain_mode);
  if (run.script != nullptr) {
    std::string text = worlds_read(run.script);
    EXPECT_EQ(control_script(w.get(), reinterpret_cast<uint8_t*>(text.data()), static_cast<int32_t>(text.size())), 0);
  }
  for (uint32_t k = 0; k < CYCLES; k++) {
    const uint32_t ticks = (run.seed + k / 120) % 67108864u * 60u;
    if (run.draw) {
      control_simulate(w.get(), 1, 0, ticks);
    } else {
      control_advance(w.get(), 0, ticks);
    }
  }
  control_draw(w.get(), 1);
  const control_summary s = control_summarise(w.get());
  r.summary.assign(reinterpret_cast<const uint8_t*>(&s), reinterpret_cast<const uint8_t*>(&s) + sizeof s);
  int32_t length = 0;
  uint8_t* block = control_write(w.get(), control_format::native, &length);
  if (block != nullptr) r.file.assign(block, block + length);
  control_release(block);
  const uint8_t* terrain = control_view(w.get(), CONTROL_TERRAIN_VIEW);
  const uint8_t* map = control_view(w.get(), CONTROL_MAP_VIEW);
  r.terrain.assign(terrain, terrain + CONTROL_TERRAIN_SIZE * CONTROL_TERRAIN_SIZE);
  r.map.assign(map, map + CONTROL_MAP_SIZE * CONTROL_MAP_SIZE);
  r.errors = control_error_count(w.get());
  return r;
}

const world_run WORLDS_RUNS[] = {
    {305419896, nullptr, 3, true, 1},
    {7, "high_ground.zs", 3, false, 2},
    {11, nullptr, 1, true, 3},
    {12345, "brain_reader.zs", 2, true, 2},
};

TEST(Worlds, FourAtOnceEqualFourAlone) {
  std::vector<world_result> alone;
  for (const world_run& run : WORLDS_RUNS) alone.push_back(worlds_run(run));
  std::vector<world_result> together(std::size(WORLDS_RUNS));
  std::vector<std::thread> threads;
  for (size_t k = 0; k < std::size(WORLDS_RUNS); k++) {
    threads.emplace_back([&, k] { together[k] = worlds_run(WORLDS_RUNS[k]); });
  }
  for (std::thread& t : threads) t.join();
  for (size_t k = 0; k < std::size(WORLDS_RUNS); k++) {
    SCOPED_TRACE(WORLDS_RUNS[k].seed);
    ASSERT_FALSE(alone[k].file.empty());
    EXPECT_EQ(together[k].summary, alone[k].summary);
    EXPECT_EQ(together[k].file, alone[k].file);
    EXPECT_EQ(together[k].terrain, alone[k].terrain);
    EXPECT_EQ(together[k].map, alone[k].map);
    EXPECT_EQ(together[k].errors, alone[k].errors);
  }
  // The runs differ from one another, so equal results mean each kept its own world.
  EXPECT_NE(alone[0].file, alone[1].file);
  EXPECT_NE(alone[2].map, alone[3].map);
}

// A world moved to a new home, script and brain threads included, runs on exactly as
// the world it was would have.
TEST(Worlds, MovedWorldRunsOn) {
  std::string text = worlds_read("high_ground.zs");
  auto start = [&](world& w) {
    brain_threads(&w, 2);
    sim_init(&w, sim_start::first, 99, SIM_LAND_OFFSET, SIM_SCRATCH_OFFSET);
    std::string copy = text;
    ASSERT_EQ(sim_interpret(&w, reinterpret_cast<uint8_t*>(copy.data()), static_cast<int32_t>(copy.size())), 0);
    for (int k = 0; k < 100; k++) sim_cycle(&w);
  };
  world stay;
  start(stay);
  world before;
  start(before);
  world moved(std::move(before));
  EXPECT_EQ(before.offbuffer, nullptr);
  EXPECT_EQ(before.interpret, nullptr);
  for (int k = 0; k < 200; k++) {
    sim_cycle(&stay);
    sim_cycle(&moved);
  }
  ASSERT_NE(moved.interpret, nullptr);
  EXPECT_EQ(moved.sim.number_beings, stay.sim.number_beings);
  const size_t used = SIM_LAND_OFFSET + SIM_BEINGS_AFTER_LAND +
                      static_cast<size_t>(stay.sim.max_beings) * (sizeof(being_record) + BRAIN_BYTES);
  EXPECT_EQ(std::memcmp(moved.offbuffer + SIM_LAND_OFFSET, stay.offbuffer + SIM_LAND_OFFSET, used - SIM_LAND_OFFSET),
            0);
}

// Threads of the brain pass follow the CPUs the process may use, not the machine's:
// held to two CPUs (as under taskset -c 0,1), a world's pool asks for two.
TEST(Worlds, UsableCpusFollowTheAffinity) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(brain_usable_cpus(), static_cast<uint32_t>(CPU_COUNT(&all)));
  if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one CPU only: nothing to hold to two";
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, chosen = 0; cpu < CPU_SETSIZE && chosen < 2; cpu++) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &two);
      chosen++;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  const uint32_t held = brain_usable_cpus();
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(held, 2u);
}

}  // namespace
