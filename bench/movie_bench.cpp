// Movies of a real run: 300 side-by-side frames of both views, one every 10 cycles of
// the 150-being world, written as each kind of movie. The frames are drawn once before
// the timing; an iteration is the whole movie from open to close.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_world.h"
#include "draw/draw.h"
#include "output/movie.h"

namespace {

constexpr int32_t MOVIE_BENCH_FRAMES = 300;
constexpr int32_t MOVIE_BENCH_EVERY = 10;
constexpr size_t MOVIE_BENCH_PIXELS = static_cast<size_t>(MOVIE_BOTH_WIDTH) * MOVIE_BOTH_HEIGHT;

struct recorded_run {
  std::vector<uint8_t> frames;  // MOVIE_BENCH_FRAMES side-by-side frames, one after another
  uint8_t palette[768];
};

// The frames of cycle 0 and after every MOVIE_BENCH_EVERY cycles, drawn as the runner
// draws a picture (weather on).
const recorded_run& movie_bench_run() {
  static recorded_run run = [] {
    recorded_run r;
    world w;
    bench::fill(&w, 150);
    w.sim.land->time = 480;
    uint16_t wide[768];
    draw_init(wide);
    movie_palette(wide, r.palette);
    const uint8_t black = movie_black(r.palette);
    r.frames.resize(MOVIE_BENCH_PIXELS * MOVIE_BENCH_FRAMES);
    for (int32_t f = 0; f < MOVIE_BENCH_FRAMES; f++) {
      if (f > 0)
        for (int32_t k = 0; k < MOVIE_BENCH_EVERY; k++) sim_cycle(&w);
      draw_cycle(&w, 1);
      movie_both(w.offbuffer, w.offbuffer + SIM_MAP_VIEW_OFFSET, black, r.frames.data() + MOVIE_BENCH_PIXELS * f);
    }
    return r;
  }();
  return run;
}

// One whole movie; argument: the movie_kind. Counters: the file's size and the frames
// encoded per second of wall time.
void BM_movie(benchmark::State& state) {
  static const char* const names[] = {"bench.gif", "bench.mkv", "bench.mp4", "bench.webm"};
  const recorded_run& run = movie_bench_run();
  const std::string path = std::string(P_tmpdir) + "/zelvo_" + std::to_string(getpid()) + "_" + names[state.range(0)];
  char error[MOVIE_ERROR_SIZE] = "";
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    movie_writer* writer = nullptr;
    if (movie_open(&writer, path.c_str(), MOVIE_BOTH_WIDTH, MOVIE_BOTH_HEIGHT, MOVIE_FPS_DEFAULT, error,
                   sizeof error) != 0) {
      state.SkipWithError(error);
      return;
    }
    for (int32_t f = 0; f < MOVIE_BENCH_FRAMES; f++)
      if (movie_frame(writer, run.frames.data() + MOVIE_BENCH_PIXELS * f, run.palette, error, sizeof error) != 0) {
        movie_abort(writer);
        state.SkipWithError(error);
        return;
      }
    if (movie_close(writer, error, sizeof error) != 0) {
      state.SkipWithError(error);
      return;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  struct stat st;
  if (stat(path.c_str(), &st) == 0)
    state.counters["file_bytes"] =
        benchmark::Counter(static_cast<double>(st.st_size), benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
  state.counters["frames_per_s"] = static_cast<double>(state.iterations()) * MOVIE_BENCH_FRAMES / seconds;
  unlink(path.c_str());
}
BENCHMARK(BM_movie)->DenseRange(MOVIE_GIF, MOVIE_VP9)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
