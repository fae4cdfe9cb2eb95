// The world's other hot paths: a whole cycle at the start-up population and at the
// largest one, with and without a listener, the behaviour pass alone, land generation,
// the weather pass, a frame with a selected being and a script run for every being.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench_world.h"
#include "brain/brain.h"
#include "draw/draw.h"
#include "land/land.h"
#include "script/sketch.h"

namespace {

// A world of `beings` by day, so that the beings are awake and look for partners.
void daylight_world(world* w, uint32_t beings) {
  bench::fill(w, beings);
  w->sim.land->time = 480;
}

// Whole cycles; arguments: population, threads of the brain pass. heap_bytes is all
// the world asked for from its start (the work allocation and the brain pool, made
// anew for this thread count), allocs_per_cycle what each cycle asks for after that.
void BM_sim_cycle(benchmark::State& state) {
  world w;
  brain_threads(&w, static_cast<uint32_t>(state.range(1)));
  const uint64_t bytes = bench::requested_bytes();
  daylight_world(&w, static_cast<uint32_t>(state.range(0)));
  const uint64_t before = bench::requests();
  for (auto _ : state) sim_cycle(&w);
  bench::per_iteration(state, "allocs_per_cycle", before);
  state.counters["heap_bytes"] = benchmark::Counter(static_cast<double>(bench::requested_bytes() - bytes),
                                                    benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
  state.counters["beings"] = w.sim.number_beings;
  state.counters["cycles_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_sim_cycle)
    ->Args({37, 1})
    ->Args({150, 1})
    ->Args({150, 2})
    ->Args({150, 4})
    ->Args({150, 8})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Whole cycles of 120 beings on day 40 (mothers old enough, so children are born),
// one thread; argument: 0 no listener, 1 a listener that counts what it hears. Both
// run the same fixed number of cycles from the same start, so they see the same
// population; compare the two rows of one run.
void BM_sim_cycle_listener(benchmark::State& state) {
  world w;
  brain_threads(&w, 1);
  daylight_world(&w, 120);
  w.sim.land->day = 40;
  uint64_t heard = 0;
  if (state.range(0) != 0) {
    w.listener = [](void* context, const sim_event*) { ++*static_cast<uint64_t*>(context); };
    w.listener_context = &heard;
  }
  const uint64_t before = bench::requests();
  for (auto _ : state) sim_cycle(&w);
  bench::per_iteration(state, "allocs_per_cycle", before);
  state.counters["events_per_cycle"] =
      benchmark::Counter(static_cast<double>(heard), benchmark::Counter::kAvgIterations);
  state.counters["births"] = static_cast<double>(w.totals.births);
  state.counters["beings"] = w.sim.number_beings;
}
BENCHMARK(BM_sim_cycle_listener)->Arg(0)->Arg(1)->Arg(0)->Arg(1)->Iterations(1500)->Unit(benchmark::kMillisecond);

void BM_sim_being_150(benchmark::State& state) {
  world w;
  daylight_world(&w, 150);
  const uint64_t before = bench::requests();
  for (auto _ : state) sim_being(&w);
  bench::per_iteration(state, "allocs", before);
  state.counters["beings"] = w.sim.number_beings;
}
BENCHMARK(BM_sim_being_150)->Unit(benchmark::kMicrosecond);

void BM_land_init(benchmark::State& state) {
  world w;
  bench::fill(&w, 0);
  for (auto _ : state) {
    land_clear(w.sim.land, 1);
    land_init(w.sim.land, w.offbuffer + SIM_SCRATCH_OFFSET);
  }
}
BENCHMARK(BM_land_init)->Unit(benchmark::kMillisecond);

void BM_weather_cycle(benchmark::State& state) {
  world w;
  bench::fill(&w, 0);
  for (auto _ : state) weather_cycle(&w.sim);
}
BENCHMARK(BM_weather_cycle)->Unit(benchmark::kMicrosecond);

// One frame of both views with being 0 selected, its brain view drawn.
void BM_draw_cycle(benchmark::State& state) {
  world w;
  daylight_world(&w, 150);
  for (int k = 0; k < 20; k++) sim_cycle(&w);  // brains with something to show
  w.sim.selected_being = 0;
  const uint64_t before = bench::requests();
  for (auto _ : state) draw_cycle(&w, 1);
  bench::per_iteration(state, "allocs_per_frame", before);
}
BENCHMARK(BM_draw_cycle)->Unit(benchmark::kMicrosecond);

// The loaded script run once for every one of 150 beings.
void BM_script_per_being(benchmark::State& state) {
  world w;
  daylight_world(&w, 150);
  std::string text =
      "function(being){ if (energy < 2000) { speed = 0; } if (energy > 1999) { speed = 10;"
      " facing = facing + 1; } }";
  if (sim_interpret(&w, reinterpret_cast<uint8_t*>(text.data()), static_cast<int32_t>(text.size())) != 0) {
    state.SkipWithError("the benchmark script did not compile");
    return;
  }
  const uint64_t before = bench::requests();
  for (auto _ : state) {
    for (uint32_t j = 0; j < w.sim.number_beings && w.interpret != nullptr; j++) sketch_being(&w, j);
  }
  bench::per_iteration(state, "allocs", before);
  state.counters["beings"] = w.sim.number_beings;
}
BENCHMARK(BM_script_per_being)->Unit(benchmark::kMicrosecond);

}  // namespace
