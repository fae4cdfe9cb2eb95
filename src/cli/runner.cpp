// The runner's steps over the control layer: the check of every output path before
// the first cycle, the start, the cycles with the progress line, and the outputs after
// them (the writers themselves are in runner_writers.cpp). Ticks follow a perfect 1/120 s timer started at wall-clock second S, so
// a run is a pure function of its options. SIGINT (Ctrl+C) or SIGTERM ends the cycles
// early; every output asked for is still written, for the cycles run.
#include "cli/runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <vector>

#include "cli/runner_writers.h"
#include "control/control.h"
#include "control/control_params.h"

// The number of the first SIGINT or SIGTERM, 0 before one came: the cycles stop and the
// run writes its outputs. A second one removes the temporary files in the making and
// ends the process at once by that signal: outputs finished before it stay written,
// the rest stay as they were (docs/files.md says so).
static volatile std::sig_atomic_t runner_interrupted = 0;

static void runner_interrupt(int signal_number) {
  if (runner_interrupted) {
    control_temporary_remove_all();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    return;
  }
  runner_interrupted = signal_number;
}

// The tick value of tick k: whole seconds since S, in sixtieths, as the desktop app
// computes it (the wall-clock second is kept below 2^26 before scaling).
static uint32_t runner_ticks(uint32_t start, uint64_t k) {
  return static_cast<uint32_t>(((start + k / 120) % 67108864u) * 60u);
}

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
  const uint32_t before = control_error_count(w);
  if (control_save(w, path.c_str(), control_format::native) == 0) return true;
  const int error = errno;
  runner_print_errors(w, before);
  std::fprintf(stderr, "zelvo-cli: cannot save the snapshot %s: %s\n", path.c_str(),
               error ? std::strerror(error) : "the file could not be made");
  return false;
}

// Draws the one frame of the pictures, if any are asked for, and writes them. No frame
// is drawn while the cycles run: that is the desktop's work and would slow batch runs.
static bool runner_pictures(world* w, const runner_options& options) {
  const char* terrain = options.terrain_png.empty() ? nullptr : options.terrain_png.c_str();
  const char* map = options.map_png.empty() ? nullptr : options.map_png.c_str();
  if (terrain == nullptr && map == nullptr) return true;
  const uint32_t before = control_error_count(w);
  int reasons[2] = {0, 0};
  if (control_pictures(w, options.no_weather ? 0 : 1, terrain, map, reasons) == 0) return true;
  runner_print_errors(w, before);
  const char* paths[2] = {terrain, map};
  for (int k = 0; k < 2; k++)
    if (reasons[k] != 0)
      std::fprintf(stderr, "zelvo-cli: cannot write the picture %s: %s\n", paths[k], std::strerror(reasons[k]));
  return false;
}

// A span of seconds as a person reads it: M:SS, H:MM:SS, or whole days past 99 hours.
static std::string runner_duration(double seconds) {
  const auto s = static_cast<unsigned long long>(seconds + 0.5);
  char text[64];
  if (s < 3600) {
    std::snprintf(text, sizeof text, "%llu:%02llu", s / 60, s % 60);
  } else if (s < 100 * 3600) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%llu days", s / 86400);
  }
  return text;
}

// The progress line on a terminal: cycles done, cycles a second and the time left (and
// the movie's frames), redrawn about once a second from the first second on, so a run
// of any length shows it moving. Nothing when standard error is not a terminal (a log
// file, a pipe), and nothing for a run that ends within its first second.
struct runner_progress {
  using clock = std::chrono::steady_clock;
  bool terminal = false;
  bool shown = false;
  uint64_t total = 0;
  size_t width = 0;
  clock::time_point started;
  clock::time_point next;

  void begin(uint64_t cycles) {
    terminal = cycles > 0 && isatty(STDERR_FILENO);
    total = cycles;
    started = clock::now();
    next = started + std::chrono::seconds(1);
  }
  void after(uint64_t done, const runner_movie& movie) {
    if (!terminal) return;
    const clock::time_point now = clock::now();
    if (now < next) return;
    next = now + std::chrono::seconds(1);
    show(done, movie, now);
  }
  // The last state, and the end of the line, so that what follows starts afresh.
  void end(uint64_t done, const runner_movie& movie) {
    if (shown) show(done, movie, clock::now());
  }
  ~runner_progress() {
    if (shown) std::fputs("\n", stderr);
  }
  void show(uint64_t done, const runner_movie& movie, clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - started).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    std::string line = "cycle " + std::to_string(done) + " of " + std::to_string(total) + ", " +
                       std::to_string(static_cast<unsigned long long>(rate + 0.5)) + " cycles/s, ";
    line += rate > 0 ? runner_duration(static_cast<double>(total - done) / rate) + " left" : "time left unknown";
    if (movie.movie != nullptr) line += ", " + std::to_string(control_movie_frames(movie.movie)) + " frames";
    const size_t length = line.size();
    if (length < width) line.append(width - length, ' ');  // covers the end of a longer line before
    width = length;
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    shown = true;
  }
};

// Writes a checkpoint at `path` of the run standing at tick `ticks`.
static bool runner_checkpoint(world* w, const std::string& path, uint32_t start, uint64_t ticks) {
  const uint32_t before = control_error_count(w);
  if (control_checkpoint_save(w, path.c_str(), control_position{start, ticks}) == 0) return true;
  const int error = errno;
  runner_print_errors(w, before);
  std::fprintf(stderr, "zelvo-cli: cannot write the checkpoint %s%s%s\n", path.c_str(), error ? ": " : "",
               error ? std::strerror(error) : "");
  return false;
}

// Writes the checkpoint of cycle `cycle` into the checkpoint folder.
static bool runner_checkpoint_numbered(world* w, const runner_options& options, uint32_t start, uint64_t cycle) {
  char name[64];
  std::snprintf(name, sizeof name, "cycle-%09llu.zck", static_cast<unsigned long long>(cycle));
  return runner_checkpoint(w, (std::filesystem::path(options.checkpoint_dir) / name).string(), start, cycle);
}

// One run's cycles as runner_cycles takes them: the world and the options, the timer's
// second and the first tick (0, or where a resumed run stopped), the writers that work
// as the cycles go, and the count of cycles run in this run, which runner_cycles keeps.
struct runner_course {
  world* w;
  const runner_options& options;
  uint32_t start;
  uint64_t first;
  runner_stats& stats;
  runner_movie& movie;
  const runner_events& events;
  bool stop_on_script_failure;  // --script-failure stop, with a script loaded
  uint64_t done = 0;
  bool script_stopped = false;  // the cycles stopped after the one whose script run failed
};

// The cycles with what each asks for: the time series' rows, snapshots, checkpoints,
// the movie's frames and the progress, numbered by the cycles since the first start.
// Stops early, keeping what was done, after SIGINT or SIGTERM, and with
// --script-failure stop after the cycle in which the script was dropped.
static bool runner_cycles(runner_course& run) {
  world* w = run.w;
  const runner_options& options = run.options;
  const uint64_t cycles = options.cycles;
  runner_progress progress;
  progress.begin(cycles);
  run.done = 0;
  // Frames fall at the cycles of the unbroken run (0 and every K since the first start),
  // so that a resumed run's movie goes on where the stopped one left off.
  if (run.first % run.movie.every == 0 && !run.movie.frame(w)) return false;
  for (uint64_t k = 0; k < cycles && !runner_interrupted; k++) {
    control_advance(w, 0, runner_ticks(run.start, run.first + k));
    run.done = k + 1;
    if (run.events.failed) {
      std::fprintf(stderr, "zelvo-cli: writing %s failed: %s\n", options.events_file.c_str(),
                   std::strerror(run.events.error));
      return false;
    }
    const uint64_t at = run.first + k + 1;
    if (!run.stats.after_cycle(at)) return false;
    if (options.snapshot_every && at % options.snapshot_every == 0 && !runner_snapshot(w, options, at)) return false;
    if (options.checkpoint_every && at % options.checkpoint_every == 0 &&
        !runner_checkpoint_numbered(w, options, run.start, at))
      return false;
    if (at % run.movie.every == 0 && !run.movie.frame(w)) return false;
    progress.after(k + 1, run.movie);
    if (run.stop_on_script_failure && !control_script_loaded(w)) {
      run.script_stopped = true;
      break;
    }
  }
  progress.end(run.done, run.movie);
  return true;
}

// Reads the file at `path` whole into `contents` (a native file without its comments
// and layout), refusing one larger than any input of its kind can be
// (control_input_limit) and giving up on a FIFO or device that
// gives nothing for CONTROL_INPUT_WAIT_MS; prints why when it cannot.
static bool runner_read(const world* w, control_input kind, const std::string& path, std::string& contents) {
  const control_input_file input = control_read_input(w, kind, path.c_str(), CONTROL_INPUT_WAIT_MS);
  // A checkpoint's magic word passes the stripping of a native file whole.
  if (kind == control_input::simulation && control_is_checkpoint(input.bytes.data(), input.bytes.size())) {
    std::fprintf(stderr, "zelvo-cli: %s is a checkpoint, not a simulation file: use --resume %s\n", path.c_str(),
                 path.c_str());
    return false;
  }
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
  const std::string as_read = contents;  // the reader changes its bytes in place
  if (control_load(w, reinterpret_cast<uint8_t*>(contents.data()), static_cast<int32_t>(contents.size()), &report) !=
      0) {
    const control_refusal refusal =
        control_read_refusal(w, reinterpret_cast<const uint8_t*>(as_read.data()), as_read.size(), before);
    const char* name = path.c_str();
    switch (refusal.kind) {
      case control_refusal_kind::checkpoint:
        std::fprintf(stderr, "zelvo-cli: %s is a checkpoint, not a simulation file: use --resume %s\n", name, name);
        break;
      case control_refusal_kind::too_many_beings:
        runner_print_errors(w, before);
        if (refusal.slots_needed != 0) {
          std::fprintf(stderr,
                       "zelvo-cli: %s holds %u beings, more than this world's %u slots can take: "
                       "load it with --max-beings %u or more\n",
                       name, refusal.beings, control_capacity(w), refusal.slots_needed);
        } else {
          std::fprintf(stderr, "zelvo-cli: %s holds %u beings, more than any world can take (at most %u)\n", name,
                       refusal.beings, CONTROL_CAPACITY_MOST - 1);
        }
        break;
      case control_refusal_kind::messages:
        runner_print_errors(w, before);
        std::fprintf(stderr, "zelvo-cli: %s is not a simulation file that can be loaded\n", name);
        break;
      case control_refusal_kind::other:
        std::fprintf(stderr, "zelvo-cli: %s cannot be loaded: %s\n", name, refusal.text.c_str());
        break;
    }
    return false;
  }
  // The count always: a file cut at a record's end reads as a shorter whole file, and
  // only a user who knows how many beings it should hold can tell.
  std::fprintf(stderr, "zelvo-cli: %s: loaded %u being%s\n", path.c_str(), report.beings,
               report.beings == 1 ? "" : "s");
  for (const std::string& note : control_read_notes(report))
    std::fprintf(stderr, "zelvo-cli: %s: %s\n", path.c_str(), note.c_str());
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
  for (const std::string& line : control_script_lines(w, report, before, path))
    std::fprintf(stderr, "%s\n", line.c_str());
  if (loaded == 0) return true;
  runner_print_errors(w, before);
  std::fprintf(stderr, "zelvo-cli: script %s does not compile\n", path.c_str());
  return false;
}

// Reads the checkpoint of --resume in place of the first start; prints why it cannot.
static bool runner_resume(world* w, const std::string& path, control_position* position) {
  const char* reason = "";
  if (control_resume(w, path.c_str(), position, &reason) == 0) return true;
  const int error = errno;
  std::fprintf(stderr, "zelvo-cli: cannot resume from %s: %s%s%s\n", path.c_str(), reason, error ? ": " : "",
               error ? std::strerror(error) : "");
  return false;
}

// After the cycles: a script that was dropped because a run failed is told of with
// the cycle, the being's slot, the line and the messages of the failing run. `name`
// is the script's file, or how a resumed run names the checkpoint's script.
static void runner_script_dropped(const world* w, const std::string& name, bool stop) {
  const control_script_failure failure = control_script_failed(w);
  if (!failure.failed) return;
  std::fprintf(
      stderr, "%s:%u: the script failed in cycle %llu for the being in slot %u: %s; %s\n", name.c_str(), failure.line,
      static_cast<unsigned long long>(failure.cycle), failure.being, failure.message.c_str(),
      stop ? "the run stops there (--script-failure stop)" : "the built-in behaviour drives every being from then on");
}

// The scratch worlds --check-script runs a script on: two islands, each from noon (every
// being awake, some on land and some in water) and from five in the morning (the run
// goes from the end of the night, beings asleep, through their waking into the day).
struct runner_scratch {
  uint32_t seed;
  uint16_t minute;
};
constexpr runner_scratch runner_scratch_worlds[] = {{305419896, 720}, {305419896, 300}, {7, 720}, {7, 300}};
constexpr uint64_t RUNNER_SCRATCH_CYCLES = 300;

// Runs `text` (a script's bytes as read) for RUNNER_SCRATCH_CYCLES cycles on a scratch
// world; false when the world could not be made. The clock is set through the native
// file: written, its minute changed, read back.
static bool runner_scratch_run(const std::string& text, const runner_scratch& scratch,
                               control_script_failure* failure) {
  control_world w(control_new());
  if (w == nullptr) return false;
  control_threads(w.get(), 1);
  control_init(w.get(), control_start::first, scratch.seed);
  if (!control_started(w.get())) return false;
  int32_t length = 0;
  uint8_t* block = control_write(w.get(), control_format::native, &length);
  if (block == nullptr) return false;
  std::string file(reinterpret_cast<const char*>(block), static_cast<size_t>(length));
  control_release(block);
  const size_t at = file.find("tim=");
  if (at == std::string::npos) return false;
  file.replace(at + 4, file.find(';', at) - at - 4, std::to_string(scratch.minute));
  if (control_load(w.get(), reinterpret_cast<uint8_t*>(file.data()), static_cast<int32_t>(file.size()), nullptr) != 0) {
    return false;
  }
  std::string script = text;
  control_script_report report{};
  if (control_script_noted(w.get(), reinterpret_cast<uint8_t*>(script.data()), static_cast<int32_t>(script.size()),
                           &report) != 0) {
    return false;
  }
  control_totals_reset(w.get());
  for (uint64_t k = 0; k < RUNNER_SCRATCH_CYCLES && control_script_loaded(w.get()); k++)
    control_advance(w.get(), 0, runner_ticks(scratch.seed, k));
  *failure = control_script_failed(w.get());
  return true;
}

// --check-script: compiles the script on a world that is never started and prints the
// diagnostics (with the failure every run meets, when the walk of the code finds one:
// then it stops there), then runs it on the scratch worlds. A script that fails on every one of
// them fails on every world a run can give it (its first run, or every night, fails):
// that is an error, told as FILE:LINE:COLUMN. One that fails on some is a warning. 0
// when it compiles and fails on no scratch world or only some, 1 when it does not
// compile, cannot be read, or fails on them all.
static int runner_check_script(world* w, const std::string& path) {
  std::string contents;
  if (!runner_read(w, control_input::script, path, contents)) return 1;
  const std::string text = contents;  // the compiler strips its bytes in place
  control_script_report report{};
  const int32_t loaded = control_script_noted(w, reinterpret_cast<uint8_t*>(contents.data()),
                                              static_cast<int32_t>(contents.size()), &report);
  for (const std::string& line : control_script_lines(w, report, 0, path)) std::fprintf(stderr, "%s\n", line.c_str());
  if (loaded != 0) {
    runner_print_errors(w);
    std::fprintf(stderr, "zelvo-cli: script %s does not compile\n", path.c_str());
    return 1;
  }
  if (report.fails) {  // found without running: control_script_lines has told where
    std::fprintf(stderr, "zelvo-cli: script %s compiles but fails when it runs, on every world\n", path.c_str());
    return 1;
  }
  uint32_t failing = 0;
  uint32_t ran = 0;
  control_script_failure first{};
  runner_scratch where{};
  for (const runner_scratch& scratch : runner_scratch_worlds) {
    control_script_failure failure{};
    if (!runner_scratch_run(text, scratch, &failure)) continue;
    ran++;
    if (failure.failed && failing++ == 0) {
      first = failure;
      where = scratch;
    }
  }
  const uint32_t count = static_cast<uint32_t>(std::size(runner_scratch_worlds));
  if (failing > 0) {
    std::fprintf(stderr,
                 "%s:%u:%u: %s%s (in %u of %u scratch worlds; first in cycle %llu for the being in slot %u "
                 "of seed %u from minute %u)\n",
                 path.c_str(), first.line, first.column, failing == count ? "" : "warning: ", first.message.c_str(),
                 failing, count, static_cast<unsigned long long>(first.cycle), first.being, where.seed, where.minute);
  }
  if (ran < count) std::fprintf(stderr, "zelvo-cli: only %u of %u scratch worlds could be made\n", ran, count);
  if (failing == count) {
    std::fprintf(stderr, "zelvo-cli: script %s compiles but fails when it runs, on every world\n", path.c_str());
    return 1;
  }
  std::fprintf(stderr, "zelvo-cli: script %s compiles, %u warning%s\n", path.c_str(), report.count + (failing ? 1 : 0),
               report.count + (failing ? 1 : 0) == 1 ? "" : "s");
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

// A warning when the island has no land: the beings of such a world all drown or
// starve, which a long experiment would otherwise find out only at its end.
static void runner_land_warning(const world* w) {
  const control_summary island = control_summarise(w);
  if (island.land_cells != 0) return;
  std::fprintf(stderr,
               "zelvo-cli: warning: the island (genetics %u, %u) has no land, so no being can live on it; "
               "see docs/experiments.md on seeds and islands\n",
               island.genetics[0], island.genetics[1]);
}

// A write to standard output failed (a full disk, a closed pipe): that is a failure.
static int runner_stdout_failed() {
  std::fprintf(stderr, "zelvo-cli: cannot write standard output: %s\n", std::strerror(errno));
  return 1;
}

// The steps in their order on one world.
static int runner_steps(world* w, const runner_options& options) {
  uint32_t start = 0;
  control_position resumed{};
  const bool resume = !options.resume_file.empty();
  if (options.seed) {
    start = *options.seed;
  } else if (!resume) {
    start = static_cast<uint32_t>(std::time(nullptr));
    std::fprintf(stderr, "zelvo-cli: seed %u\n", start);
  }
  control_threads(w, options.threads);  // before the first start, which makes the pool
  for (const auto& [index, value] : options.params) control_param_set(w, index, value);
  if (resume) {
    if (!runner_resume(w, options.resume_file, &resumed)) return 1;
    start = resumed.start;
  } else {
    control_capacity_request(w, options.max_beings);  // main.cpp keeps it within the range
    control_init(w, control_start::first, start);
  }
  if (!control_started(w)) {
    std::fputs("zelvo-cli: the world's memory could not be allocated\n", stderr);
    return 1;
  }
  if (control_capacity(w) != control_capacity_requested(w)) {
    std::fprintf(stderr, "zelvo-cli: memory for %u beings was refused; the world holds %u\n",
                 control_capacity_requested(w), control_capacity(w));
  }
  if (!options.load_file.empty() && !runner_load(w, options.load_file)) return 1;
  runner_land_warning(w);
  if (options.brain_mode) control_brain_mode(w, *options.brain_mode);
  if (!options.script_file.empty() && !runner_script(w, options.script_file)) return 1;
  if (!resume) control_totals_reset(w);  // a resumed world keeps its counts, as an unbroken run does
  const bool scripted = control_script_loaded(w);
  runner_stats stats;
  stats.w = w;
  if (!stats.open(options, resumed.ticks)) return 1;
  runner_events events;
  if (!events.open(w, options)) return 1;
  runner_movie movie;
  if (!movie.open(options)) return 1;
  runner_course run{w, options, start, resumed.ticks, stats, movie, events, scripted && options.script_failure_stop};
  const bool cycled = runner_cycles(run);
  const uint64_t done = run.done;
  // A failure before a resume is the checkpoint's, so that a resumed run says what the
  // unbroken one says; a script loaded here forgets any before it.
  const bool dropped = control_script_failed(w).failed;
  if (dropped) {
    runner_script_dropped(w, options.script_file.empty() ? "the script of " + options.resume_file : options.script_file,
                          options.script_failure_stop);
  }
  if (!cycled) {
    control_listen(w, nullptr);
    return 1;
  }
  const uint64_t end = resumed.ticks + done;
  if (runner_interrupted)
    std::fprintf(stderr, "zelvo-cli: interrupted after %llu of %llu cycles by %s; writing the outputs\n",
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(options.cycles),
                 runner_interrupted == SIGTERM ? "SIGTERM" : "SIGINT");
  if (!movie.close(runner_interrupted != 0) || !events.close(w, options) || !stats.close(end)) return 1;
  if ((!options.save_file.empty() && !runner_save(w, options.save_file, control_format::native)) ||
      (!options.save_xml_file.empty() && !runner_save(w, options.save_xml_file, control_format::xml)) ||
      (!options.checkpoint_file.empty() && !runner_checkpoint(w, options.checkpoint_file, start, end))) {
    return 1;
  }
  if (options.select) control_select(w, *options.select);
  if (!runner_pictures(w, options)) return 1;
  // Counted from the first start, as the time series counts, so that a resumed run's
  // summary is the unbroken run's (a sum past 2^64 - 1 stays there).
  const uint64_t asked = options.cycles > UINT64_MAX - resumed.ticks ? UINT64_MAX : resumed.ticks + options.cycles;
  runner_ending ending{asked, end, "completed"};
  if (runner_interrupted)
    ending.ended = runner_interrupted == SIGTERM ? "SIGTERM" : "SIGINT";
  else if (run.script_stopped)
    ending.ended = "script failed";
  if (options.summary && std::printf("%s\n", runner_summary(w, ending).c_str()) < 0) return runner_stdout_failed();
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return runner_stdout_failed();
  if (runner_interrupted) return 128 + runner_interrupted;
  return dropped ? RUNNER_SCRIPT_DROPPED : 0;
}

std::vector<runner_output> runner_outputs(const runner_options& options) {
  std::vector<runner_output> outputs;
  auto add = [&](const char* option, const std::string& path, bool folder = false) {
    if (!path.empty()) outputs.push_back({option, path, folder});
  };
  add("--stats", options.stats_file);
  add("--events", options.events_file);
  add("--lineage", options.lineage_file);
  add("--snapshot-dir", options.snapshot_dir, true);
  add("--movie", options.movie_file);
  add("--save", options.save_file);
  add("--save-xml", options.save_xml_file);
  add("--checkpoint", options.checkpoint_file);
  add("--checkpoint-dir", options.checkpoint_dir, true);
  add("--terrain-png", options.terrain_png);
  add("--map-png", options.map_png);
  return outputs;
}

// Why a file cannot be made at `path`, in words, from the errno of the attempt.
static std::string runner_why(const std::filesystem::path& path, int error) {
  std::filesystem::path folder = path.parent_path();
  const std::string shown = folder.empty() ? "the current folder" : "the folder " + folder.string();
  if (folder.empty()) folder = ".";
  std::error_code ignored;
  if (error == ENOENT && !std::filesystem::exists(folder, ignored)) return shown + " does not exist";
  if (error == ENOTDIR) return "a part of the path is not a folder";
  if (error == EISDIR) return "it is a folder";
  if (error == EACCES || error == EPERM || error == EROFS)
    return shown + " cannot be written (" + std::strerror(error) + ")";
  return std::strerror(error);
}

// Checks before the first cycle that an output can be written where it is named, so
// that a long run never ends in a save that fails: a file is tried as its writer will
// make it (a temporary beside it, removed at once); a snapshot folder is made and a
// file tried in it. Devices and FIFOs are left alone, since opening one is already
// using it. The movie is not tried here: its writer opens the target itself before the
// first cycle and says what is wrong with it.
static bool runner_check_output(const runner_output& output) {
  if (std::string(output.option) == "--movie" || (std::string(output.option) == "--stats" && output.path == "-"))
    return true;
  std::filesystem::path target = output.path;
  // The pictures' own messages come first, as when drawing them fails after the cycles.
  static const std::pair<const char*, const char*> step_messages[] = {{"--terrain-png", "Terrain picture not written"},
                                                                      {"--map-png", "Map picture not written"}};
  auto refuse = [&](const std::string& why) {
    for (const auto& [option, message] : step_messages)
      if (std::string(output.option) == option) std::fprintf(stderr, "zelvo-cli: %s\n", message);
    std::fprintf(stderr, "zelvo-cli: %s %s cannot be written: %s\n", output.option, output.path.c_str(), why.c_str());
    return false;
  };
  std::error_code error;
  if (output.folder) {
    if (std::filesystem::exists(target, error) && !std::filesystem::is_directory(target, error))
      return refuse("it is not a folder");
    std::filesystem::create_directories(target, error);
    if (error) return refuse(runner_why(target, error.value()));
    target /= "cycle-000000000.txt";
  }
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return refuse("it is a folder");
    if (!S_ISREG(info.st_mode)) return true;
  }
  control_stream probe;
  if (control_stream_open(&probe, target.c_str()) != 0) return refuse(runner_why(target, errno));
  control_stream_abort(&probe);
  return true;
}

int runner_run(const runner_options& options) {
  runner_interrupted = 0;
  control_temporary_cleanup_install();
  std::signal(SIGINT, runner_interrupt);
  std::signal(SIGTERM, runner_interrupt);
  std::signal(SIGPIPE, SIG_IGN);  // a reader that went away is a failed write, reported
  for (const runner_output& output : runner_outputs(options))
    if (!runner_check_output(output)) return 1;
  control_world w(control_new());
  if (w == nullptr) {
    std::fputs("zelvo-cli: the world's memory could not be allocated\n", stderr);
    return 1;
  }
  if (!options.check_script.empty()) return runner_check_script(w.get(), options.check_script);
  return runner_steps(w.get(), options);
}
