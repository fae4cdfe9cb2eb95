// The runner's steps over the control layer, the time series, the movie and the JSON
// summary of the world. Ticks follow a perfect 1/120 s timer started at wall-clock
// second S, so a run is a pure function of its options. Ctrl+C ends the cycles early;
// every output asked for is still written, for the cycles run.
#include "cli/runner.h"

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <filesystem>
#include <system_error>

#include "control/census.h"
#include "control/control.h"
#include "files/atomic.h"

// Set by the first Ctrl+C: the cycles stop and the run writes its outputs; a second one
// removes the temporary files in the making and ends the process at once.
static volatile std::sig_atomic_t runner_interrupted = 0;

static void runner_interrupt(int signal_number) {
  if (runner_interrupted) {
    file_temporary_remove_all();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    return;
  }
  runner_interrupted = 1;
}

// The tick value of tick k: whole seconds since S, in sixtieths, as the desktop app
// computes it (the wall-clock second is kept below 2^26 before scaling).
static uint32_t runner_ticks(uint32_t start, uint64_t k) {
  return static_cast<uint32_t>(((start + k / 120) % 67108864u) * 60u);
}

std::string runner_stats_header() {
  return "cycle,century,day,time,beings,females,males,births,deaths,mean_energy,"
         "awake,hungry,swimming,eating,speaking,script_loaded";
}

// One row of the time series. The state counts come from the flags of the last cycle;
// births and deaths are those since the previous row.
std::string runner_stats_row(const world* w, uint64_t cycle, uint64_t births, uint64_t deaths) {
  const control_counts c = control_census(w);
  const control_clock clock = control_time(w);
  const uint32_t n = c.beings;
  const uint64_t hundredths = n ? (c.energy * 100 + n / 2) / n : 0;
  char line[256];
  std::snprintf(line, sizeof line, "%llu,%u,%u,%u,%u,%u,%u,%llu,%llu,%llu.%02llu,%u,%u,%u,%u,%u,%d",
                static_cast<unsigned long long>(cycle), clock.century, clock.day, clock.time, n,
                c.females, c.males, static_cast<unsigned long long>(births),
                static_cast<unsigned long long>(deaths), static_cast<unsigned long long>(hundredths / 100),
                static_cast<unsigned long long>(hundredths % 100), c.awake, c.hungry, c.swimming, c.eating, c.speaking,
                control_script_loaded(w) ? 1 : 0);
  return line;
}

// The time series writer: a header, a row at cycle 0, one every K cycles, one at the
// end. Rows go out whole as they are made (a reader of the file sees the run's
// progress), into a temporary file that takes the name only when the run ends; a
// failed write stops the run at once.
struct runner_stats {
  world* w = nullptr;
  file_stream stream;
  bool open_ = false;
  uint64_t every = 0;
  uint64_t last_row = 0;
  control_totals at_last_row{};
  std::string path;

  bool fail() {
    std::fprintf(stderr, "zelvo-cli: writing %s failed: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  bool line(const std::string& text) {
    const std::string row_text = text + "\n";
    return file_stream_append(&stream, row_text.data(), row_text.size()) == 0 || fail();
  }
  bool open(const runner_options& options) {
    if (options.stats_file.empty()) return true;
    path = options.stats_file;
    if (file_stream_open(&stream, path.c_str()) != 0) {
      std::fprintf(stderr, "zelvo-cli: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
      return false;
    }
    open_ = true;
    every = options.stats_every;
    return line(runner_stats_header()) && row(0);
  }
  bool row(uint64_t cycle) {
    if (!open_) return true;
    const control_totals now = control_totals_of(w);
    const std::string text = runner_stats_row(w, cycle, now.births - at_last_row.births, now.deaths - at_last_row.deaths);
    at_last_row = now;
    last_row = cycle;
    return line(text);
  }
  bool after_cycle(uint64_t cycle) { return !(open_ && every && cycle % every == 0) || row(cycle); }
  bool close(uint64_t cycles) {
    if (!open_) return true;
    if (last_row != cycles && !row(cycles)) return false;
    open_ = false;
    return file_stream_commit(&stream) == 0 || fail();
  }
};

// Prints the error list's messages from slot `from` on, oldest first, one a line on
// standard error.
static void runner_print_errors(const world* w, uint32_t from = 0) {
  for (uint32_t i = from; i < control_error_count(w); i++) std::fprintf(stderr, "zelvo-cli: %s\n", control_error(w, i));
}

// Saves the native file of cycle `cycle` into the snapshot folder.
static bool runner_snapshot(world* w, const runner_options& options, uint64_t cycle) {
  char name[64];
  std::snprintf(name, sizeof name, "cycle-%09llu.txt", static_cast<unsigned long long>(cycle));
  const std::string path = (std::filesystem::path(options.snapshot_dir) / name).string();
  if (control_save(w, path.c_str(), control_format::native) == 0) return true;
  std::fprintf(stderr, "zelvo-cli: cannot save the snapshot %s\n", path.c_str());
  runner_print_errors(w);
  return false;
}

// Draws the one frame of the pictures, if any are asked for, and writes them. No frame
// is drawn while the cycles run: that is the desktop's work and would slow batch runs.
static bool runner_pictures(world* w, const runner_options& options) {
  const char* terrain = options.terrain_png.empty() ? nullptr : options.terrain_png.c_str();
  const char* map = options.map_png.empty() ? nullptr : options.map_png.c_str();
  if (terrain == nullptr && map == nullptr) return true;
  if (control_pictures(w, options.no_weather ? 0 : 1, terrain, map) == 0) return true;
  runner_print_errors(w);
  return false;
}

// The movie of --movie: a frame at cycle 0 and after every K cycles, and a progress
// line ("frame F of T, M:SS left") on a terminal at most five times a second.
struct runner_movie {
  control_movie* movie = nullptr;
  uint8_t weather = 1;
  uint64_t every = 1;
  uint64_t planned = 0;
  bool terminal = false;
  std::chrono::steady_clock::time_point started;
  std::chrono::steady_clock::time_point shown;
  std::string path;

  // Opens the file before any cycle runs, so that a bad target stops the run at once.
  bool open(const runner_options& options) {
    if (options.movie_file.empty()) return true;
    path = options.movie_file;
    weather = options.no_weather ? 0 : 1;
    every = options.movie_every ? options.movie_every : 1;
    planned = 1 + options.cycles / every;
    terminal = isatty(STDERR_FILENO);
    char error[CONTROL_MOVIE_ERROR];
    movie = control_movie_open(path.c_str(), options.movie_view, options.movie_fps, error);
    if (movie == nullptr) {
      std::fprintf(stderr, "zelvo-cli: %s\n", error);
      return false;
    }
    started = std::chrono::steady_clock::now();
    return true;
  }
  bool frame(world* w) {
    if (movie == nullptr) return true;
    char error[CONTROL_MOVIE_ERROR];
    if (control_movie_draw(w, movie, weather, error) != 0) {
      std::fprintf(stderr, "zelvo-cli: %s\n", error);
      drop();
      return false;
    }
    if (terminal) progress();
    return true;
  }
  void progress() {
    const uint64_t done = control_movie_frames(movie);
    const auto now = std::chrono::steady_clock::now();
    if (now - shown < std::chrono::milliseconds(200) && done < planned) return;
    shown = now;
    const double seconds = std::chrono::duration<double>(now - started).count();
    const auto left = static_cast<unsigned long long>(seconds / static_cast<double>(done) *
                                                      static_cast<double>(planned > done ? planned - done : 0));
    std::fprintf(stderr, "\rframe %llu of %llu, %llu:%02llu left ", static_cast<unsigned long long>(done),
                 static_cast<unsigned long long>(planned), left / 60, left % 60);
  }
  // Finishes the movie with the frames so far.
  bool close() {
    if (movie == nullptr) return true;
    if (terminal) std::fputs("\n", stderr);
    char error[CONTROL_MOVIE_ERROR];
    const uint64_t frames = control_movie_frames(movie);
    const int32_t closed = control_movie_close(movie, error);
    movie = nullptr;
    if (closed != 0) {
      std::fprintf(stderr, "zelvo-cli: %s\n", error);
      return false;
    }
    if (runner_interrupted)
      std::fprintf(stderr, "zelvo-cli: the movie %s has %llu frames\n", path.c_str(),
                   static_cast<unsigned long long>(frames));
    return true;
  }
  // Ends without a movie: nothing is left under the name.
  void drop() {
    control_movie_abort(movie);
    movie = nullptr;
  }
  ~runner_movie() { drop(); }
};

// The cycles with what each asks for: the time series' rows, snapshots, the movie's
// frames and the progress. Stops early, keeping what was done, after Ctrl+C; the
// count run is left in *done.
static bool runner_cycles(world* w, const runner_options& options, uint32_t start, runner_stats& stats,
                          runner_movie& movie, uint64_t* done) {
  const uint64_t cycles = options.cycles;
  const bool progress = cycles >= 10000 && isatty(STDERR_FILENO) && movie.movie == nullptr;
  const uint64_t step = cycles / 100 ? cycles / 100 : 1;
  *done = 0;
  if (!movie.frame(w)) return false;
  for (uint64_t k = 0; k < cycles && !runner_interrupted; k++) {
    control_advance(w, 0, runner_ticks(start, k));
    *done = k + 1;
    if (!stats.after_cycle(k + 1)) return false;
    if (options.snapshot_every && (k + 1) % options.snapshot_every == 0 && !runner_snapshot(w, options, k + 1))
      return false;
    if ((k + 1) % movie.every == 0 && !movie.frame(w)) return false;
    if (progress && k % step == 0) std::fprintf(stderr, "\r%3llu%%", static_cast<unsigned long long>(k * 100 / cycles));
  }
  if (progress) std::fputs(runner_interrupted ? "\n" : "\r100%\n", stderr);
  return true;
}

std::string runner_summary(const world* w) {
  const control_summary c = control_summarise(w);
  nlohmann::ordered_json j;
  j["genetics"] = {c.genetics[0], c.genetics[1]};
  j["time"] = c.time;
  j["day"] = c.day;
  j["century"] = c.century;
  j["number_beings"] = c.number_beings;
  j["max_beings"] = c.max_beings;
  j["selected_being"] = c.selected_being;
  j["ratio_female"] = c.ratio_female;
  j["ratio_male"] = c.ratio_male;
  j["sample_cycles"] = c.sample_cycles;
  j["land_cells"] = c.land_cells;
  j["map_sum"] = c.map_sum;
  j["weather_sum"] = c.weather_sum;
  j["weather_total"] = c.weather_total;
  j["brain_sum"] = c.brain_sum;
  nlohmann::ordered_json errors = nlohmann::ordered_json::array();
  for (uint32_t i = 0; i < control_error_count(w); i++) errors.push_back(control_error(w, i));
  j["errors"] = errors;
  j["script_loaded"] = control_script_loaded(w);
  return j.dump();
}

// Reads the file at `path` whole into `contents`, refusing one larger than any input
// of its kind can be (control_input_limit) and giving up on a FIFO or device that
// gives nothing for CONTROL_INPUT_WAIT_MS; prints why when it cannot.
static bool runner_read(const world* w, control_input kind, const std::string& path, std::string& contents) {
  const control_input_file input =
      control_read_input(path.c_str(), control_input_limit(w, kind), CONTROL_INPUT_WAIT_MS);
  if (input.result != control_input_result::read) {
    std::fprintf(stderr, "zelvo-cli: cannot read %s: %s\n", path.c_str(),
                 control_input_reason(w, kind, input, CONTROL_INPUT_WAIT_MS).c_str());
    return false;
  }
  contents.assign(input.bytes.begin(), input.bytes.end());
  return true;
}

// Reads the file whole and hands it to the reader; on success the world restarts
// around it as after File Open, and what the reader noted (an early stop, values out
// of range) is printed. On failure the reader's messages are printed.
static bool runner_load(world* w, const std::string& path) {
  std::string contents;
  if (!runner_read(w, control_input::simulation, path, contents)) return false;
  const uint32_t before = control_error_count(w);
  control_read_report report{};
  if (control_read_reported(w, reinterpret_cast<uint8_t*>(contents.data()), static_cast<int32_t>(contents.size()),
                            &report) != 0) {
    runner_print_errors(w, before);
    std::fprintf(stderr, "zelvo-cli: %s is not a simulation file that can be loaded\n", path.c_str());
    return false;
  }
  for (const std::string& note : control_read_notes(report)) std::fprintf(stderr, "zelvo-cli: %s: %s\n", path.c_str(), note.c_str());
  control_init(w, control_start::loaded, 0);
  return true;
}

// Loads the script of --script as File Open Script does, with the diagnostics: where
// compiling stopped and the warnings, each as "FILE:LINE:COLUMN: ...". A script that
// does not compile stops the run, with the compiler's messages printed.
static bool runner_script(world* w, const std::string& path) {
  std::string contents;
  if (!runner_read(w, control_input::script, path, contents)) return false;
  const uint32_t before = control_error_count(w);
  control_script_report report{};
  const int32_t loaded = control_script_noted(w, reinterpret_cast<uint8_t*>(contents.data()),
                                              static_cast<int32_t>(contents.size()), &report);
  for (const std::string& line : control_script_lines(w, report, before, path)) std::fprintf(stderr, "%s\n", line.c_str());
  if (loaded == 0) return true;
  runner_print_errors(w, before);
  std::fprintf(stderr, "zelvo-cli: script %s does not compile\n", path.c_str());
  return false;
}

// After the cycles: a script that was dropped because a run failed is told of with
// the cycle, the being's slot, the line and the messages listed since `from`.
static void runner_script_dropped(const world* w, const std::string& path, uint32_t from) {
  const control_script_failure failure = control_script_failed(w);
  if (path.empty() || !failure.failed) return;
  std::string messages;
  for (uint32_t i = from; i < control_error_count(w); i++) messages += (messages.empty() ? "" : ", ") + std::string(control_error(w, i));
  std::fprintf(stderr, "%s:%u: the script failed in cycle %llu for the being in slot %u: %s; the built-in behaviour "
               "drives every being from then on\n", path.c_str(), failure.line,
               static_cast<unsigned long long>(failure.cycle), failure.being, messages.c_str());
}

// --check-script: compiles the script on a world that is never started and prints the
// diagnostics. 0 when it compiles, 1 when it does not or cannot be read.
static int runner_check_script(world* w, const std::string& path) {
  std::string contents;
  if (!runner_read(w, control_input::script, path, contents)) return 1;
  control_script_report report{};
  const int32_t loaded = control_script_noted(w, reinterpret_cast<uint8_t*>(contents.data()),
                                              static_cast<int32_t>(contents.size()), &report);
  for (const std::string& line : control_script_lines(w, report, 0, path)) std::fprintf(stderr, "%s\n", line.c_str());
  if (loaded != 0) {
    runner_print_errors(w);
    std::fprintf(stderr, "zelvo-cli: script %s does not compile\n", path.c_str());
    return 1;
  }
  std::fprintf(stderr, "zelvo-cli: script %s compiles, %u warning%s\n", path.c_str(), report.count,
               report.count == 1 ? "" : "s");
  return 0;
}

// Saves in a format; on failure prints the writer's messages or the system's.
static bool runner_save(world* w, const std::string& path, control_format format) {
  const uint32_t before = control_error_count(w);
  if (control_save(w, path.c_str(), format) == 0) return true;
  const int error = errno;
  runner_print_errors(w, before);
  std::fprintf(stderr, "zelvo-cli: cannot save %s%s%s\n", path.c_str(), error ? ": " : "",
               error ? std::strerror(error) : "");
  return false;
}

// A write to standard output failed (a full disk, a closed pipe): that is a failure.
static int runner_stdout_failed() {
  std::fprintf(stderr, "zelvo-cli: cannot write standard output: %s\n", std::strerror(errno));
  return 1;
}

// The steps in their order on one world.
static int runner_steps(world* w, const runner_options& options) {
  uint32_t start = 0;
  if (options.seed) {
    start = *options.seed;
  } else {
    start = static_cast<uint32_t>(std::time(nullptr));
    std::fprintf(stderr, "zelvo-cli: seed %u\n", start);
  }
  control_threads(w, options.threads);  // before the first start, which makes the pool
  control_init(w, control_start::first, start);
  if (!control_started(w)) {
    std::fputs("zelvo-cli: the world's memory could not be allocated\n", stderr);
    return 1;
  }
  if (!options.load_file.empty() && !runner_load(w, options.load_file)) return 1;
  if (options.brain_mode) control_brain_mode(w, *options.brain_mode);
  if (!options.script_file.empty() && !runner_script(w, options.script_file)) return 1;
  control_totals_reset(w);
  const uint32_t script_errors = control_error_count(w);
  runner_stats stats;
  stats.w = w;
  if (!stats.open(options)) return 1;
  if (options.snapshot_every) {
    std::error_code error;
    std::filesystem::create_directories(options.snapshot_dir, error);
    if (error) {
      std::fprintf(stderr, "zelvo-cli: cannot make %s: %s\n", options.snapshot_dir.c_str(), error.message().c_str());
      return 1;
    }
  }
  runner_movie movie;
  if (!movie.open(options)) return 1;
  uint64_t done = 0;
  const bool cycled = runner_cycles(w, options, start, stats, movie, &done);
  runner_script_dropped(w, options.script_file, script_errors);
  if (!cycled) return 1;
  if (runner_interrupted)
    std::fprintf(stderr, "zelvo-cli: interrupted after %llu of %llu cycles; writing the outputs\n",
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(options.cycles));
  if (!movie.close() || !stats.close(done)) return 1;
  if ((!options.save_file.empty() && !runner_save(w, options.save_file, control_format::native)) ||
      (!options.save_xml_file.empty() && !runner_save(w, options.save_xml_file, control_format::xml))) {
    return 1;
  }
  if (options.select) control_select(w, *options.select);
  if (!runner_pictures(w, options)) return 1;
  if (options.summary && std::printf("%s\n", runner_summary(w).c_str()) < 0) return runner_stdout_failed();
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return runner_stdout_failed();
  return runner_interrupted ? 130 : 0;
}

int runner_run(const runner_options& options) {
  runner_interrupted = 0;
  file_temporary_cleanup_install();
  std::signal(SIGINT, runner_interrupt);
  std::signal(SIGPIPE, SIG_IGN);  // a reader that went away is a failed write, reported
  control_world w(control_new());
  if (w == nullptr) {
    std::fputs("zelvo-cli: the world's memory could not be allocated\n", stderr);
    return 1;
  }
  if (!options.check_script.empty()) return runner_check_script(w.get(), options.check_script);
  return runner_steps(w.get(), options);
}
