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
#include "files/file.h"
#include "core/sim.h"
#include "draw/draw_png.h"
#include "script/sketch.h"
#include "util/error.h"

// Whether a compiled script is loaded.
static bool runner_script_loaded() { return interpret != nullptr; }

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
std::string runner_stats_row(uint64_t cycle, uint64_t births, uint64_t deaths) {
  const control_counts c = control_census();
  const uint32_t n = c.beings;
  const uint64_t hundredths = n ? (c.energy * 100 + n / 2) / n : 0;
  char line[256];
  std::snprintf(line, sizeof line, "%llu,%u,%u,%u,%u,%u,%u,%llu,%llu,%llu.%02llu,%u,%u,%u,%u,%u,%d",
                static_cast<unsigned long long>(cycle), sim.land->century, sim.land->day, sim.land->time, n,
                c.females, c.males, static_cast<unsigned long long>(births),
                static_cast<unsigned long long>(deaths), static_cast<unsigned long long>(hundredths / 100),
                static_cast<unsigned long long>(hundredths % 100), c.awake, c.hungry, c.swimming, c.eating, c.speaking,
                runner_script_loaded() ? 1 : 0);
  return line;
}

// The time series writer: a header, a row at cycle 0, one every K cycles, one at the end.
struct runner_stats {
  FILE* out = nullptr;
  bool owned = false;
  uint64_t every = 0;
  uint64_t last_row = 0;
  sim_counts at_last_row{};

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
    std::fprintf(out, "%s\n", runner_stats_row(cycle, sim_totals.births - at_last_row.births,
                                               sim_totals.deaths - at_last_row.deaths).c_str());
    at_last_row = sim_totals;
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

// Prints the error list's messages, oldest first, one a line on standard error.
static void runner_report_errors() {
  for (uint32_t i = 0; i < number_errors; i++) std::fprintf(stderr, "zelvo-cli: %s\n", error_array[i]);
}

// Saves the native file of cycle `cycle` into the snapshot folder.
static bool runner_snapshot(const runner_options& options, uint64_t cycle) {
  char name[64];
  std::snprintf(name, sizeof name, "cycle-%09llu.txt", static_cast<unsigned long long>(cycle));
  const std::string path = (std::filesystem::path(options.snapshot_dir) / name).string();
  if (file_save(path.c_str(), sim_fileout) == 0) return true;
  std::fprintf(stderr, "zelvo-cli: cannot save the snapshot %s\n", path.c_str());
  runner_report_errors();
  return false;
}

// Draws the one frame of the pictures, if any are asked for, and writes them. No frame
// is drawn while the cycles run: that is the desktop's work and would slow batch runs.
static bool runner_pictures(const runner_options& options) {
  const char* terrain = options.terrain_png.empty() ? nullptr : options.terrain_png.c_str();
  const char* map = options.map_png.empty() ? nullptr : options.map_png.c_str();
  if (terrain == nullptr && map == nullptr) return true;
  if (draw_snapshot(&sim, options.no_weather ? 0 : 1, terrain, map) == 0) return true;
  runner_report_errors();
  return false;
}

static bool runner_cycles(const runner_options& options, uint32_t start, runner_stats& stats) {
  const uint64_t cycles = options.cycles;
  const bool progress = cycles >= 10000 && isatty(STDERR_FILENO);
  const uint64_t step = cycles / 100 ? cycles / 100 : 1;
  for (uint64_t k = 0; k < cycles; k++) {
    control_advance(0, runner_ticks(start, k));
    stats.after_cycle(k + 1);
    if (options.snapshot_every && (k + 1) % options.snapshot_every == 0 && !runner_snapshot(options, k + 1))
      return false;
    if (progress && k % step == 0) std::fprintf(stderr, "\r%3llu%%", static_cast<unsigned long long>(k * 100 / cycles));
  }
  if (progress) std::fputs("\r100%\n", stderr);
  return true;
}

std::string runner_summary() {
  nlohmann::ordered_json j;
  const land_record* land = sim.land;
  uint32_t land_cells = 0;
  uint64_t map_sum = 0;
  int64_t weather_sum = 0;
  uint64_t brain_sum = 0;
  if (land) {
    for (uint32_t i = 0; i < 65536; i++) {
      land_cells += land_map(land)[i] >= 128;
      map_sum += land_map(land)[i];
    }
    for (uint32_t i = 0; i < WEATHER_WORDS; i += 2) weather_sum += sim.weather[i];
    const uint8_t* brains = reinterpret_cast<const uint8_t*>(sim.beings + sim.max_beings);
    for (uint64_t i = 0; i < uint64_t{BRAIN_BYTES} * sim.max_beings; i++) brain_sum += brains[i];
  }
  j["genetics"] = {land ? land->genetics[0] : 0, land ? land->genetics[1] : 0};
  j["time"] = land ? land->time : 0;
  j["day"] = land ? land->day : 0;
  j["century"] = land ? land->century : 0;
  j["number_beings"] = sim.number_beings;
  j["max_beings"] = sim.max_beings;
  j["selected_being"] = sim.selected_being;
  j["ratio_female"] = sim.ratio_female;
  j["ratio_male"] = sim.ratio_male;
  j["sample_cycles"] = sim.sample_cycles;
  j["land_cells"] = land_cells;
  j["map_sum"] = map_sum;
  j["weather_sum"] = weather_sum;
  j["weather_total"] = land ? sim.weather[WEATHER_TOTAL] : 0;
  j["brain_sum"] = brain_sum;
  nlohmann::ordered_json errors = nlohmann::ordered_json::array();
  for (uint32_t i = 0; i < number_errors; i++) errors.push_back(error_array[i]);
  j["errors"] = errors;
  j["script_loaded"] = runner_script_loaded();
  return j.dump();
}

// Prints the error list's messages from slot `from` on, oldest first.
static void runner_print_errors(uint32_t from) {
  for (uint32_t i = from; i < number_errors; i++) std::fprintf(stderr, "zelvo-cli: %s\n", error_array[i]);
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
static bool runner_load(const std::string& path) {
  std::string contents;
  if (!runner_read(path, contents)) return false;
  const uint32_t before = number_errors;
  if (sim_filein(reinterpret_cast<uint8_t*>(contents.data()), static_cast<int32_t>(contents.size())) != 0) {
    runner_print_errors(before);
    std::fprintf(stderr, "zelvo-cli: %s is not a simulation file that can be loaded\n", path.c_str());
    return false;
  }
  control_init(0, 0);
  return true;
}

// Loads the script of --script as File Open Script does. A script that does not
// compile stops the run, with the compiler's messages printed.
static bool runner_script(const std::string& path) {
  std::string contents;
  if (!runner_read(path, contents)) return false;
  const uint32_t before = number_errors;
  if (sim_interpret(reinterpret_cast<uint8_t*>(contents.data()), static_cast<int32_t>(contents.size())) == 0) {
    return true;
  }
  runner_print_errors(before);
  std::fprintf(stderr, "zelvo-cli: script %s does not compile\n", path.c_str());
  return false;
}

// Saves through a writer; on failure prints the writer's messages or the system's.
static bool runner_save(const std::string& path, uint8_t* (*writer)(int32_t* length)) {
  const uint32_t before = number_errors;
  if (file_save(path.c_str(), writer) == 0) return true;
  const int error = errno;
  runner_print_errors(before);
  std::fprintf(stderr, "zelvo-cli: cannot save %s%s%s\n", path.c_str(), error ? ": " : "",
               error ? std::strerror(error) : "");
  return false;
}

int runner_run(const runner_options& options) {
  uint32_t start = 0;
  if (options.seed) {
    start = *options.seed;
  } else {
    start = static_cast<uint32_t>(std::time(nullptr));
    std::fprintf(stderr, "zelvo-cli: seed %u\n", start);
  }
  control_init(2, start);
  if (sim_offscreen() == nullptr) {
    std::fputs("zelvo-cli: the world's memory could not be allocated\n", stderr);
    return 1;
  }
  if (!options.load_file.empty() && !runner_load(options.load_file)) {
    sim_close();
    return 1;
  }
  if (options.brain_mode) sim_braindisplay(*options.brain_mode);
  if (!options.script_file.empty() && !runner_script(options.script_file)) {
    sim_close();
    return 1;
  }
  sim_totals = sim_counts{};
  runner_stats stats;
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
  if (!runner_cycles(options, start, stats)) return 1;
  if (!stats.close(options.cycles)) {
    std::fprintf(stderr, "zelvo-cli: writing %s failed\n", options.stats_file.c_str());
    return 1;
  }
  if ((!options.save_file.empty() && !runner_save(options.save_file, sim_fileout)) ||
      (!options.save_xml_file.empty() && !runner_save(options.save_xml_file, sim_fileoutXML))) {
    sim_close();
    return 1;
  }
  if (options.select) sim.selected_being = *options.select;
  if (!runner_pictures(options)) {
    sim_close();
    return 1;
  }
  if (options.summary) std::printf("%s\n", runner_summary().c_str());
  sim_close();
  return 0;
}
