// The runner's steps over the control layer, and the JSON summary of the world.
// Ticks follow a perfect 1/120 s timer started at wall-clock second S, so a run is
// a pure function of its options.
#include "cli/runner.h"

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <filesystem>
#include <system_error>

#include "control/census.h"
#include "control/control.h"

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

// The time series writer: a header, a row at cycle 0, one every K cycles, one at the end.
struct runner_stats {
  world* w = nullptr;
  FILE* out = nullptr;
  bool owned = false;
  uint64_t every = 0;
  uint64_t last_row = 0;
  control_totals at_last_row{};

  bool open(const runner_options& options) {
    if (options.stats_file.empty()) return true;
    owned = options.stats_file != "-";
    out = owned ? std::fopen(options.stats_file.c_str(), "w") : stdout;
    if (!out) return false;
    every = options.stats_every;
    std::fprintf(out, "%s\n", runner_stats_header().c_str());
    row(0);
    return true;
  }
  void row(uint64_t cycle) {
    if (!out) return;
    const control_totals now = control_totals_of(w);
    std::fprintf(out, "%s\n",
                 runner_stats_row(w, cycle, now.births - at_last_row.births, now.deaths - at_last_row.deaths).c_str());
    at_last_row = now;
    last_row = cycle;
  }
  void after_cycle(uint64_t cycle) {
    if (out && every && cycle % every == 0) row(cycle);
  }
  bool close(uint64_t cycles) {
    if (!out) return true;
    if (last_row != cycles) row(cycles);
    const bool ok = !std::ferror(out);
    if (owned) return std::fclose(out) == 0 && ok;
    return std::fflush(out) == 0 && ok;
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

static bool runner_cycles(world* w, const runner_options& options, uint32_t start, runner_stats& stats) {
  const uint64_t cycles = options.cycles;
  const bool progress = cycles >= 10000 && isatty(STDERR_FILENO);
  const uint64_t step = cycles / 100 ? cycles / 100 : 1;
  for (uint64_t k = 0; k < cycles; k++) {
    control_advance(w, 0, runner_ticks(start, k));
    stats.after_cycle(k + 1);
    if (options.snapshot_every && (k + 1) % options.snapshot_every == 0 && !runner_snapshot(w, options, k + 1))
      return false;
    if (progress && k % step == 0) std::fprintf(stderr, "\r%3llu%%", static_cast<unsigned long long>(k * 100 / cycles));
  }
  if (progress) std::fputs("\r100%\n", stderr);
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

// Reads the file at `path` whole into `contents`; prints why when it cannot.
static bool runner_read(const std::string& path, std::string& contents) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    std::fprintf(stderr, "zelvo-cli: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  char chunk[65536];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0 && contents.size() <= INT32_MAX) contents.append(chunk, n);
  const bool failed = std::ferror(in) != 0;
  const int error = errno;
  std::fclose(in);
  if (failed || contents.size() > INT32_MAX) {
    std::fprintf(stderr, "zelvo-cli: cannot read %s: %s\n", path.c_str(),
                 failed ? std::strerror(error) : "too large");
    return false;
  }
  return true;
}

// Reads the file whole and hands it to the reader; on success the world restarts
// around it as after File Open. On failure the reader's messages are printed.
static bool runner_load(world* w, const std::string& path) {
  std::string contents;
  if (!runner_read(path, contents)) return false;
  const uint32_t before = control_error_count(w);
  if (control_read(w, reinterpret_cast<uint8_t*>(contents.data()), static_cast<int32_t>(contents.size())) != 0) {
    runner_print_errors(w, before);
    std::fprintf(stderr, "zelvo-cli: %s is not a simulation file that can be loaded\n", path.c_str());
    return false;
  }
  control_init(w, control_start::loaded, 0);
  return true;
}

// Loads the script of --script as File Open Script does. A script that does not
// compile stops the run, with the compiler's messages printed.
static bool runner_script(world* w, const std::string& path) {
  std::string contents;
  if (!runner_read(path, contents)) return false;
  const uint32_t before = control_error_count(w);
  if (control_script(w, reinterpret_cast<uint8_t*>(contents.data()), static_cast<int32_t>(contents.size())) == 0) {
    return true;
  }
  runner_print_errors(w, before);
  std::fprintf(stderr, "zelvo-cli: script %s does not compile\n", path.c_str());
  return false;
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
  control_capacity_request(w, options.max_beings);  // main.cpp keeps it within the range
  control_init(w, control_start::first, start);
  if (!control_started(w)) {
    std::fputs("zelvo-cli: the world's memory could not be allocated\n", stderr);
    return 1;
  }
  if (control_capacity(w) != control_capacity_requested(w)) {
    std::fprintf(stderr, "zelvo-cli: memory for %u beings was refused; the world holds %u\n",
                 control_capacity_requested(w), control_capacity(w));
  }
  if (!options.load_file.empty() && !runner_load(w, options.load_file)) return 1;
  if (options.brain_mode) control_brain_mode(w, *options.brain_mode);
  if (!options.script_file.empty() && !runner_script(w, options.script_file)) return 1;
  control_totals_reset(w);
  runner_stats stats;
  stats.w = w;
  if (!stats.open(options)) {
    std::fprintf(stderr, "zelvo-cli: cannot write %s\n", options.stats_file.c_str());
    return 1;
  }
  if (options.snapshot_every) {
    std::error_code error;
    std::filesystem::create_directories(options.snapshot_dir, error);
    if (error) {
      std::fprintf(stderr, "zelvo-cli: cannot make %s: %s\n", options.snapshot_dir.c_str(), error.message().c_str());
      return 1;
    }
  }
  if (!runner_cycles(w, options, start, stats)) return 1;
  if (!stats.close(options.cycles)) {
    std::fprintf(stderr, "zelvo-cli: writing %s failed\n", options.stats_file.c_str());
    return 1;
  }
  if ((!options.save_file.empty() && !runner_save(w, options.save_file, control_format::native)) ||
      (!options.save_xml_file.empty() && !runner_save(w, options.save_xml_file, control_format::xml))) {
    return 1;
  }
  if (options.select) control_select(w, *options.select);
  if (!runner_pictures(w, options)) return 1;
  if (options.summary) std::printf("%s\n", runner_summary(w).c_str());
  return 0;
}

int runner_run(const runner_options& options) {
  control_world w(control_new());
  if (w == nullptr) {
    std::fputs("zelvo-cli: the world's memory could not be allocated\n", stderr);
    return 1;
  }
  return runner_steps(w.get(), options);
}
