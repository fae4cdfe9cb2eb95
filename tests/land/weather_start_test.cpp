// The weather total survives a start of the world: a later start builds its weather
// from the total the previous world left, so equal seeds give equal weather only when
// the total before each start was equal.
#include <gtest/gtest.h>

#include <vector>

#include "land/land.h"
#include "sim/sim.h"

namespace {
std::vector<int32_t> weather_words(const world& w) { return {w.sim.weather, w.sim.weather + WEATHER_WORDS + 1}; }
}  // namespace

TEST(WeatherStart, LaterStartBeginsFromTheLeftTotal) {
  constexpr uint32_t seed = 305419896;
  world w;
  sim_init(&w, sim_start::first, seed, SIM_LAND_OFFSET, SIM_SCRATCH_OFFSET);
  ASSERT_NE(w.offbuffer, nullptr);
  const std::vector<int32_t> first = weather_words(w);
  ASSERT_NE(first[WEATHER_TOTAL], 0);

  sim_init(&w, sim_start::new_island, seed, SIM_LAND_OFFSET, SIM_SCRATCH_OFFSET);  // same island, inherited total
  const std::vector<int32_t> second = weather_words(w);
  EXPECT_NE(second, first);

  w.sim.weather[WEATHER_TOTAL] = 0;  // as the first start found it
  sim_init(&w, sim_start::new_island, seed, SIM_LAND_OFFSET, SIM_SCRATCH_OFFSET);
  EXPECT_EQ(weather_words(w), first);
}
