// The cost of a cycle as the population grows: 37, 150, 500, 1,500 and 5,000 beings,
// each in a world of the default capacity or of one slot more than its beings. A whole
// cycle on 1 and 8 threads, the behaviour pass alone, and the brain pass alone, each
// reported as time per being-cycle.
#include <benchmark/benchmark.h>

#include "bench_world.h"
#include "brain/brain.h"

namespace {

// The default world holds 150 beings; a larger population gets one slot more than it.
void population_world(world* w, uint32_t beings, uint32_t threads) {
  brain_threads(w, threads);
  bench::fill(w, beings, beings < 151 ? 0 : beings + 1);
  w->sim.land->time = 480;  // by day, so that the beings are awake and look for partners
}

// Seconds per being-cycle, printed with its prefix (for example "2.1u" for 2.1 us).
void per_being(benchmark::State& state, uint32_t beings) {
  state.counters["per_being"] = benchmark::Counter(
      beings, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Arguments: population, threads of the brain pass.
void BM_population_cycle(benchmark::State& state) {
  world w;
  const uint32_t beings = static_cast<uint32_t>(state.range(0));
  population_world(&w, beings, static_cast<uint32_t>(state.range(1)));
  const uint64_t before = bench::requests();
  for (auto _ : state) sim_cycle(&w);
  bench::per_iteration(state, "allocs_per_cycle", before);
  per_being(state, beings);
  state.counters["beings"] = w.sim.number_beings;
  state.counters["cycles_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_population_cycle)
    ->ArgsProduct({{37, 150, 500, 1500, 5000}, {1, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The behaviour pass alone. The beings are all born on day 0, too young to breed, so
// the population stays as it is from one pass to the next.
void BM_population_behaviour(benchmark::State& state) {
  world w;
  const uint32_t beings = static_cast<uint32_t>(state.range(0));
  population_world(&w, beings, 1);
  const uint64_t before = bench::requests();
  for (auto _ : state) sim_being(&w);
  bench::per_iteration(state, "allocs", before);
  per_being(state, beings);
  state.counters["beings"] = w.sim.number_beings;
}
BENCHMARK(BM_population_behaviour)->Arg(37)->Arg(150)->Arg(500)->Arg(1500)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The brain pass alone (stimuli and steps); arguments: population, threads.
void BM_population_brain(benchmark::State& state) {
  world w;
  const uint32_t beings = static_cast<uint32_t>(state.range(0));
  population_world(&w, beings, static_cast<uint32_t>(state.range(1)));
  const uint64_t before = bench::requests();
  for (auto _ : state) sim_brain(&w);
  bench::per_iteration(state, "allocs", before);
  per_being(state, beings);
}
BENCHMARK(BM_population_brain)
    ->ArgsProduct({{37, 150, 500, 1500, 5000}, {1, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
