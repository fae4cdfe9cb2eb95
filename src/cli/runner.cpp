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
#include <vector>

#include "control/census.h"
#include "control/control.h"

// The tick value of tick k: whole seconds since S, in sixtieths, as the desktop app
// computes it (the wall-clock second is kept below 2^26 before scaling).
static uint32_t runner_ticks(uint32_t start, uint64_t k) {
  return static_cast<uint32_t>(((start + k / 120) % 67108864u) * 60u);
}

// The gene columns come last, so that readers of the first sixteen keep working:
// gene<g>_<v> counts the living whose gene g has value v.
std::string runner_stats_header() {
  std::string header =
      "cycle,century,day,time,beings,females,males,births,deaths,mean_energy,"
      "awake,hungry,swimming,eating,speaking,script_loaded";
  for (int g = 0; g < 8; g++) {
    for (int v = 0; v < 4; v++) header += ",gene" + std::to_string(g) + "_" + std::to_string(v);
  }
  return header;
}

std::string runner_genes(uint16_t id_number) {
  std::string genes(8, '0');
  for (int g = 0; g < 8; g++) genes[g] = static_cast<char>('0' + ((id_number >> (2 * g)) & 3));
  return genes;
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
  std::string row = line;
  const control_genes genes = control_gene_counts(w);
  for (const auto& gene : genes.counts) {
    for (const uint32_t count : gene) row += "," + std::to_string(count);
  }
  return row;
}

std::string runner_events_header() {
  return "cycle,event,serial,slot,identity,sex,genes,x,y,mother_serial,mother_slot,mother_identity,"
         "father_serial,father_slot,father_identity,partner_serial,partner_slot,partner_identity,"
         "age_days,energy,cause";
}

// The fields that do not belong to the event's kind are left empty.
std::string runner_event_row(const control_event& e) {
  static const char* const kinds[] = {"birth", "death", "meeting"};
  char line[320];
  int n = std::snprintf(line, sizeof line, "%llu,%s,%llu,%u,%u,%c,%s,%u,%u,", static_cast<unsigned long long>(e.cycle),
                        kinds[static_cast<int>(e.kind)], static_cast<unsigned long long>(e.serial), e.slot,
                        e.id_number, (e.id_number & 3) == 3 ? 'F' : 'M', runner_genes(e.id_number).c_str(), e.x, e.y);
  const size_t room = sizeof line - static_cast<size_t>(n);
  if (e.kind == control_event_kind::birth) {
    std::snprintf(line + n, room, "%llu,%u,%u,%llu,%u,%u,,,,,,", static_cast<unsigned long long>(e.mother_serial),
                  e.mother_slot, e.mother_id, static_cast<unsigned long long>(e.father_serial), e.father_slot,
                  e.father_id);
  } else if (e.kind == control_event_kind::meeting) {
    std::snprintf(line + n, room, ",,,,,,%llu,%u,%u,,,", static_cast<unsigned long long>(e.partner_serial),
                  e.partner_slot, e.partner_id);
  } else {
    std::snprintf(line + n, room, ",,,,,,,,,%u,%u,%s", e.age_days, e.energy,
                  e.cause == control_death_cause::old_age ? "old_age" : "no_energy");
  }
  return line;
}

// One being of the run in the family table: its parents' serials (0 for those found
// at the start), its birth and death cycles, how it died and its identity code.
struct runner_family {
  uint64_t mother = 0;
  uint64_t father = 0;
  uint64_t born = 0;
  uint64_t died = 0;
  uint32_t age_days = 0;
  bool dead = false;
  bool old_age = false;
  uint16_t id_number = 0;
};

// The listener of --events and --lineage: writes the event rows as they come and keeps
// the family table, indexed by serial - 1 (serials are dense from 1 at a start).
struct runner_events {
  FILE* out = nullptr;
  bool owned = false;
  bool meetings = false;
  bool lineage = false;
  std::vector<runner_family> family;
  control_listener listener{};

  ~runner_events() {
    if (owned && out != nullptr) std::fclose(out);
  }

  static void hear(void* context, const control_event* e) { static_cast<runner_events*>(context)->take(*e); }

  void take(const control_event& e) {
    if (out != nullptr && (meetings || e.kind != control_event_kind::meeting)) {
      std::fprintf(out, "%s\n", runner_event_row(e).c_str());
    }
    if (!lineage || e.serial == 0) return;
    if (e.kind == control_event_kind::birth) {
      if (family.size() < e.serial) family.resize(e.serial);
      runner_family& f = family[e.serial - 1];
      f.mother = e.mother_serial;
      f.father = e.father_serial;
      f.born = e.cycle;
      f.id_number = e.id_number;
    } else if (e.kind == control_event_kind::death && e.serial <= family.size()) {
      runner_family& f = family[e.serial - 1];
      f.dead = true;
      f.died = e.cycle;
      f.age_days = e.age_days;
      f.old_age = e.cause == control_death_cause::old_age;
    }
  }

  // Opens the events file and takes the beings alive now into the family table;
  // attaches the listener when either is asked for.
  bool open(world* w, const runner_options& options) {
    meetings = options.meetings;
    lineage = !options.lineage_file.empty();
    if (!options.events_file.empty()) {
      owned = options.events_file != "-";
      out = owned ? std::fopen(options.events_file.c_str(), "w") : stdout;
      if (out == nullptr) {
        std::fprintf(stderr, "zelvo-cli: cannot write %s\n", options.events_file.c_str());
        return false;
      }
      std::fprintf(out, "%s\n", runner_events_header().c_str());
    }
    if (lineage) {
      for (uint32_t i = 0; i < control_population(w); i++) {
        const uint64_t serial = control_serial(w, i);
        if (serial == 0) continue;
        if (family.size() < serial) family.resize(serial);
        family[serial - 1].id_number = control_identity(w, i);
      }
    }
    if (out != nullptr || lineage) {
      listener = control_listener{hear, this};
      control_listen(w, &listener);
    }
    return true;
  }

  bool close(world* w, const runner_options& options) {
    control_listen(w, nullptr);
    bool ok = true;
    if (out != nullptr) {
      ok = !std::ferror(out);
      ok = (owned ? std::fclose(out) == 0 : std::fflush(out) == 0) && ok;
      out = nullptr;
      if (!ok) std::fprintf(stderr, "zelvo-cli: writing %s failed\n", options.events_file.c_str());
    }
    if (lineage && !write_lineage(options.lineage_file)) {
      std::fprintf(stderr, "zelvo-cli: cannot write %s\n", options.lineage_file.c_str());
      ok = false;
    }
    return ok;
  }

  // The family table, one row a serial: the parents' serials, birth and death cycles
  // (empty for the parents of the beings of the start and the death of the living).
  bool write_lineage(const std::string& path) const {
    std::string text = "serial,mother_serial,father_serial,born,died,cause,age_days,identity,sex,genes\n";
    char line[160];
    for (size_t k = 0; k < family.size(); k++) {
      const runner_family& f = family[k];
      int n = std::snprintf(line, sizeof line, "%zu,", k + 1);
      if (f.mother != 0 || f.father != 0) {
        n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%llu,%llu,",
                           static_cast<unsigned long long>(f.mother), static_cast<unsigned long long>(f.father));
      } else {
        n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), ",,");
      }
      n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%llu,", static_cast<unsigned long long>(f.born));
      if (f.dead) {
        n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%llu,%s,%u,",
                           static_cast<unsigned long long>(f.died), f.old_age ? "old_age" : "no_energy", f.age_days);
      } else {
        n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), ",,,");
      }
      std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%u,%c,%s\n", f.id_number,
                    (f.id_number & 3) == 3 ? 'F' : 'M', runner_genes(f.id_number).c_str());
      text += line;
    }
    if (path == "-") return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
    return control_replace_file(path.c_str(), reinterpret_cast<const uint8_t*>(text.data()), text.size()) == 0;
  }
};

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
  control_init(w, control_start::first, start);
  if (!control_started(w)) {
    std::fputs("zelvo-cli: the world's memory could not be allocated\n", stderr);
    return 1;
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
  runner_events events;
  if (!events.open(w, options)) return 1;
  if (options.snapshot_every) {
    std::error_code error;
    std::filesystem::create_directories(options.snapshot_dir, error);
    if (error) {
      std::fprintf(stderr, "zelvo-cli: cannot make %s: %s\n", options.snapshot_dir.c_str(), error.message().c_str());
      return 1;
    }
  }
  if (!runner_cycles(w, options, start, stats)) {
    control_listen(w, nullptr);
    return 1;
  }
  if (!events.close(w, options)) return 1;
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
