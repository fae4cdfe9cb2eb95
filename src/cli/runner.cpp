// The runner's steps over the control layer, the check of every output path before
// the first cycle, the time series, the movie, the progress line and the JSON summary
// of the world. Ticks follow a perfect 1/120 s timer started at wall-clock second S, so
// a run is a pure function of its options. SIGINT (Ctrl+C) or SIGTERM ends the cycles
// early; every output asked for is still written, for the cycles run.
#include "cli/runner.h"

#include <nlohmann/json.hpp>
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
#include <system_error>
#include <vector>

#include "control/census.h"
#include "control/control.h"
#include "files/atomic.h"

// The number of the first SIGINT or SIGTERM, 0 before one came: the cycles stop and the
// run writes its outputs. A second one removes the temporary files in the making and
// ends the process at once.
static volatile std::sig_atomic_t runner_interrupted = 0;

static void runner_interrupt(int signal_number) {
  if (runner_interrupted) {
    file_temporary_remove_all();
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
  bool known = false;  // alive at the start of this run or born in it
};

// The listener of --events and --lineage: writes the event rows as they come and keeps
// the family table, indexed by serial - 1 (serials are dense from 1 at a start).
struct runner_events {
  file_stream stream;
  bool writing = false;   // the events file is open
  bool failed = false;    // a row could not be written: the run stops after this cycle
  int error = 0;          // why
  bool meetings = false;
  bool lineage = false;
  std::vector<runner_family> family;
  control_listener listener{};

  static void hear(void* context, const control_event* e) { static_cast<runner_events*>(context)->take(*e); }

  void take(const control_event& e) {
    if (writing && !failed && (meetings || e.kind != control_event_kind::meeting)) {
      const std::string row = runner_event_row(e) + "\n";
      failed = file_stream_append(&stream, row.data(), row.size()) != 0;
      if (failed) error = errno;
    }
    if (!lineage || e.serial == 0) return;
    if (e.kind == control_event_kind::birth) {
      if (family.size() < e.serial) family.resize(e.serial);
      runner_family& f = family[e.serial - 1];
      f.mother = e.mother_serial;
      f.father = e.father_serial;
      f.born = e.cycle;
      f.id_number = e.id_number;
      f.known = true;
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
      const std::string header = runner_events_header() + "\n";
      if (file_stream_open(&stream, options.events_file.c_str()) != 0 ||
          file_stream_append(&stream, header.data(), header.size()) != 0) {
        std::fprintf(stderr, "zelvo-cli: cannot write %s: %s\n", options.events_file.c_str(), std::strerror(errno));
        return false;
      }
      writing = true;
    }
    if (lineage) {
      for (uint32_t i = 0; i < control_population(w); i++) {
        const uint64_t serial = control_serial(w, i);
        if (serial == 0) continue;
        if (family.size() < serial) family.resize(serial);
        family[serial - 1].id_number = control_identity(w, i);
        family[serial - 1].known = true;
      }
    }
    if (writing || lineage) {
      listener = control_listener{hear, this};
      control_listen(w, &listener);
    }
    return true;
  }

  bool close(world* w, const runner_options& options) {
    control_listen(w, nullptr);
    bool ok = true;
    if (writing) {
      writing = false;
      ok = !failed && file_stream_commit(&stream) == 0;
      if (!ok) std::fprintf(stderr, "zelvo-cli: writing %s failed: %s\n", options.events_file.c_str(),
                            std::strerror(failed ? error : errno));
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
      if (!f.known) continue;  // a being of a resumed run's past, which this run never saw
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

// The time series writer: a header, a row at the first cycle (0, or a resumed run's
// start), one at each cycle O + k K (the offset O and every K of the options), one at
// the end. Rows go out whole as they are made (a reader of the file sees the run's
// progress), into a temporary file that takes the name only when the run ends; a
// failed write stops the run at once.
struct runner_stats {
  world* w = nullptr;
  file_stream stream;
  bool open_ = false;
  uint64_t every = 0;
  uint64_t offset = 0;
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
  bool open(const runner_options& options, uint64_t first) {
    if (options.stats_file.empty()) return true;
    path = options.stats_file;
    if (file_stream_open(&stream, path.c_str()) != 0) {
      std::fprintf(stderr, "zelvo-cli: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
      return false;
    }
    open_ = true;
    every = options.stats_every;
    offset = options.stats_offset;
    at_last_row = control_totals_of(w);  // a resumed world's counts run from its first start
    return line(runner_stats_header()) && row(first);
  }
  bool row(uint64_t cycle) {
    if (!open_) return true;
    const control_totals now = control_totals_of(w);
    const std::string text = runner_stats_row(w, cycle, now.births - at_last_row.births, now.deaths - at_last_row.deaths);
    at_last_row = now;
    last_row = cycle;
    return line(text);
  }
  bool after_cycle(uint64_t cycle) {
    return !(open_ && every && cycle >= offset && (cycle - offset) % every == 0) || row(cycle);
  }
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

// The movie of --movie: a frame at cycle 0 and after every K cycles.
struct runner_movie {
  control_movie* movie = nullptr;
  uint8_t weather = 1;
  uint64_t every = 1;
  std::string path;

  // Opens the file before any cycle runs, so that a bad target stops the run at once.
  bool open(const runner_options& options) {
    if (options.movie_file.empty()) return true;
    path = options.movie_file;
    weather = options.no_weather ? 0 : 1;
    every = options.movie_every ? options.movie_every : 1;
    char error[CONTROL_MOVIE_ERROR];
    movie = control_movie_open(path.c_str(), options.movie_view, options.movie_fps, error);
    if (movie == nullptr) {
      std::fprintf(stderr, "zelvo-cli: %s\n", error);
      return false;
    }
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
    return true;
  }
  // Finishes the movie with the frames so far.
  bool close() {
    if (movie == nullptr) return true;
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

// The cycles from tick `first` on (0, or where a resumed run stopped) with what each
// asks for: the time series' rows, snapshots, checkpoints, the movie's frames and the
// progress, numbered by the cycles since the first start. Stops early, keeping what
// was done, after SIGINT or SIGTERM; the count run in this run is left in *done.
static bool runner_cycles(world* w, const runner_options& options, uint32_t start, uint64_t first,
                          runner_stats& stats, runner_movie& movie, const runner_events& events, uint64_t* done) {
  const uint64_t cycles = options.cycles;
  runner_progress progress;
  progress.begin(cycles);
  *done = 0;
  if (!movie.frame(w)) return false;
  for (uint64_t k = 0; k < cycles && !runner_interrupted; k++) {
    control_advance(w, 0, runner_ticks(start, first + k));
    *done = k + 1;
    if (events.failed) {
      std::fprintf(stderr, "zelvo-cli: writing %s failed: %s\n", options.events_file.c_str(), std::strerror(events.error));
      return false;
    }
    const uint64_t at = first + k + 1;
    if (!stats.after_cycle(at)) return false;
    if (options.snapshot_every && at % options.snapshot_every == 0 && !runner_snapshot(w, options, at))
      return false;
    if (options.checkpoint_every && at % options.checkpoint_every == 0 &&
        !runner_checkpoint_numbered(w, options, start, at))
      return false;
    if ((k + 1) % movie.every == 0 && !movie.frame(w)) return false;
    progress.after(k + 1, movie);
  }
  progress.end(*done, movie);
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
  const uint32_t script_errors = control_error_count(w);
  runner_stats stats;
  stats.w = w;
  if (!stats.open(options, resumed.ticks)) return 1;
  runner_events events;
  if (!events.open(w, options)) return 1;
  runner_movie movie;
  if (!movie.open(options)) return 1;
  uint64_t done = 0;
  const bool cycled = runner_cycles(w, options, start, resumed.ticks, stats, movie, events, &done);
  runner_script_dropped(w, options.script_file, script_errors);
  if (!cycled) {
    control_listen(w, nullptr);
    return 1;
  }
  const uint64_t end = resumed.ticks + done;
  if (runner_interrupted)
    std::fprintf(stderr, "zelvo-cli: interrupted after %llu of %llu cycles by %s; writing the outputs\n",
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(options.cycles),
                 runner_interrupted == SIGTERM ? "SIGTERM" : "SIGINT");
  if (!movie.close() || !events.close(w, options) || !stats.close(end)) return 1;
  if ((!options.save_file.empty() && !runner_save(w, options.save_file, control_format::native)) ||
      (!options.save_xml_file.empty() && !runner_save(w, options.save_xml_file, control_format::xml)) ||
      (!options.checkpoint_file.empty() && !runner_checkpoint(w, options.checkpoint_file, start, end))) {
    return 1;
  }
  if (options.select) control_select(w, *options.select);
  if (!runner_pictures(w, options)) return 1;
  if (options.summary && std::printf("%s\n", runner_summary(w).c_str()) < 0) return runner_stdout_failed();
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return runner_stdout_failed();
  return runner_interrupted ? 128 + runner_interrupted : 0;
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
  if (error == EACCES || error == EPERM || error == EROFS) return shown + " cannot be written (" + std::strerror(error) + ")";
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
  static const std::pair<const char*, const char*> step_messages[] = {
      {"--terrain-png", "Terrain picture not written"}, {"--map-png", "Map picture not written"}};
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
  file_stream probe;
  if (file_stream_open(&probe, target.c_str()) != 0) return refuse(runner_why(target, errno));
  file_stream_abort(&probe);
  return true;
}

int runner_run(const runner_options& options) {
  runner_interrupted = 0;
  file_temporary_cleanup_install();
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
