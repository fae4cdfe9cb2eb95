// The runner's writers: the time series, the events and lineage files, the movie and
// the JSON summary. When each writes is decided by the steps in runner.cpp; every
// failed write is reported here with the file's name and the system's reason.
#include "cli/runner_writers.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/runner.h"
#include "control/census.h"
#include "control/control_params.h"

// The gene columns come last, so that readers of the first sixteen keep working:
// gene<g>_<v> counts the living whose gene g has value v.
std::string runner_stats_header() {
  std::string header =
      "cycle,century,day,time,beings,females,males,births,deaths,mean_energy,"
      "awake,hungry,swimming,eating,speaking,script_loaded";
  // Thirty-two columns follow, from gene0_0 and gene0_1 to gene7_3. runner_stats_row appends its
  // counts in the same nested order, so both loops have to change together.
  for (int g = 0; g < 8; g++) {
    for (int v = 0; v < 4; v++) header += ",gene" + std::to_string(g) + "_" + std::to_string(v);
  }
  return header;
}

// Each gene takes two bits, and the mask keeps the digit between '0' and '3'. Identity 27 (binary
// 00011011) gives "3-2-1-0-0-0-0-0".
std::string runner_genes(uint16_t id_number) {
  std::string genes;
  for (int g = 0; g < 8; g++) {
    if (g > 0) genes += '-';
    genes += static_cast<char>('0' + ((id_number >> (2 * g)) & 3));
  }
  return genes;
}

// The same as a number with those two decimals, as the time series writes it.
static double runner_mean_energy(const control_counts& c) {
  // Starts from the rounded hundredths, so that the summary agrees with the time series: an energy
  // of 500 over 3 beings gives 16667, and so 166.67 in both.
  return static_cast<double>(control_energy_hundredths(c)) / 100.0;
}

// One row of the time series. The state counts come from the flags of the last cycle;
// births and deaths are those since the previous row.
std::string runner_stats_row(const world* w, uint64_t cycle, uint64_t births, uint64_t deaths) {
  const control_counts c = control_census(w);
  const control_clock clock = control_time(w);
  const uint32_t n = c.beings;
  const uint64_t hundredths = control_energy_hundredths(c);
  // The sixteen fields take at most 209 characters with their commas, even with every number at
  // its widest. The gene columns go into the string instead.
  char line[256];
  // The order of the fields follows the header. The mean is put together from integers, with the
  // remainder padded to two digits: 16605 hundredths print as 166.05, not 166.5.
  std::snprintf(line, sizeof line, "%llu,%u,%u,%u,%u,%u,%u,%llu,%llu,%llu.%02llu,%u,%u,%u,%u,%u,%d",
                static_cast<unsigned long long>(cycle), clock.century, clock.day, clock.time, n, c.females, c.males,
                static_cast<unsigned long long>(births), static_cast<unsigned long long>(deaths),
                static_cast<unsigned long long>(hundredths / 100), static_cast<unsigned long long>(hundredths % 100),
                c.awake, c.hungry, c.swimming, c.eating, c.speaking, control_script_loaded(w) ? 1 : 0);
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
  // The kind is used as the index, so this list has to keep the order of the values in
  // control_event_kind, and a new kind there needs its name here.
  static const char* const kinds[] = {"birth", "death", "meeting"};
  char line[320];
  // The nine fields that every kind has. They end in a comma, so the second part below starts
  // directly with the tenth field.
  int n = std::snprintf(line, sizeof line, "%llu,%s,%llu,%u,%u,%c,%s,%u,%u,", static_cast<unsigned long long>(e.cycle),
                        kinds[static_cast<int>(e.kind)], static_cast<unsigned long long>(e.serial), e.slot, e.id_number,
                        (e.id_number & 3) == 3 ? 'F' : 'M', runner_genes(e.id_number).c_str(), e.x, e.y);
  const size_t room = sizeof line - static_cast<size_t>(n);
  // Each branch writes twelve fields with eleven commas, empty ones included, which makes the 21
  // columns of the header. A column added to one branch has to be added to all three.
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

std::string runner_summary(const world* w, const runner_ending& ending) {
  const control_summary c = control_summarise(w);
  // This type keeps its keys in the order they are assigned, so the order of the statements below
  // is the order in the text.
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
  // Made an array from the start, so that a world without errors gives [] and not null.
  nlohmann::ordered_json errors = nlohmann::ordered_json::array();
  for (uint32_t i = 0; i < control_error_count(w); i++) errors.push_back(control_error(w, i));
  j["errors"] = errors;
  j["script_loaded"] = control_script_loaded(w);
  j["cycles_asked"] = ending.cycles_asked;
  j["cycles_run"] = ending.cycles_run;
  j["ended"] = ending.ended;
  const control_script_failure failure = control_script_failed(w);
  if (failure.failed) {
    j["script"] = {
        {"cycle", failure.cycle}, {"being", failure.being}, {"line", failure.line}, {"message", failure.message}};
  } else {
    j["script"] = nullptr;
  }
  // What a sweep's table shows of the living at the end and of the run's life: the
  // census of the time series' last row, and the births and deaths since the start.
  const control_counts census = control_census(w);
  const control_totals totals = control_totals_of(w);
  j["females"] = census.females;
  j["males"] = census.males;
  j["births"] = totals.births;
  j["deaths"] = totals.deaths;
  j["mean_energy"] = runner_mean_energy(census);
  nlohmann::ordered_json params = nlohmann::ordered_json::object();  // the ones not at their defaults
  for (uint32_t k = 0; k < control_param_count(); k++) {
    const int32_t value = control_param_value(w, k);
    if (value != control_param_at(k).fallback) params[control_param_at(k).name] = value;
  }
  j["params"] = params;
  return j.dump();
}

// The context is the pointer that open put into the listener, so this object must not move or end
// while the listener is attached.
void runner_events::hear(void* context, const control_event* e) { static_cast<runner_events*>(context)->take(*e); }

void runner_events::take(const control_event& e) {
  // After one failed append no further row is tried, which keeps the error of the first failure.
  // The family table goes on taking events.
  if (writing && !failed && (meetings || e.kind != control_event_kind::meeting)) {
    const std::string row = runner_event_row(e) + "\n";
    failed = control_stream_append(&stream, row.data(), row.size()) != 0;
    // Saved at once, because other calls can change errno before close prints the reason.
    if (failed) error = errno;
  }
  if (lineage) family.take(e);
}

bool runner_events::open(world* w, const runner_options& options) {
  meetings = options.meetings;
  lineage = !options.lineage_file.empty();
  if (!options.events_file.empty()) {
    const std::string header = runner_events_header() + "\n";
    if (control_stream_open(&stream, options.events_file.c_str()) != 0 ||
        control_stream_append(&stream, header.data(), header.size()) != 0) {
      std::fprintf(stderr, "zelvo-cli: cannot write %s: %s\n", options.events_file.c_str(), std::strerror(errno));
      return false;
    }
    writing = true;
  }
  // The beings already alive are taken in before the listener is attached, so that the first event
  // heard meets a filled table.
  if (lineage) family.start(w);
  if (writing || lineage) {
    // The world keeps a pointer to the listener and no copy of it, which is why it is a member and
    // not a local.
    listener = control_listener{hear, this};
    control_listen(w, &listener);
  }
  return true;
}

bool runner_events::close(world* w, const runner_options& options) {
  // Detached first, so that no event can reach the stream once it is being finished.
  control_listen(w, nullptr);
  bool ok = true;
  if (writing) {
    writing = false;
    // A failed row rules out the commit, and the reason printed is then the saved one instead of
    // the current errno.
    ok = !failed && control_stream_commit(&stream) == 0;
    if (!ok)
      std::fprintf(stderr, "zelvo-cli: writing %s failed: %s\n", options.events_file.c_str(),
                   std::strerror(failed ? error : errno));
  }
  // Tried even when the events file failed, so that one bad file does not cost the other.
  if (lineage && !write_lineage(options)) {
    std::fprintf(stderr, "zelvo-cli: cannot write %s: %s\n", options.lineage_file.c_str(),
                 family.lost ? "the memory for the family table was refused" : std::strerror(errno));
    ok = false;
  }
  return ok;
}

bool runner_events::write_lineage(const runner_options& options) const {
  if (family.lost) return false;
  const std::string text = lineage_text(family, options.lineage_as);
  // The flush belongs to the test: buffered text may only fail to go out at that point.
  if (options.lineage_file == "-") return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
  return control_replace_file(options.lineage_file.c_str(), reinterpret_cast<const uint8_t*>(text.data()),
                              text.size()) == 0;
}

// Gives false in every case, so that callers can put it after || behind a call that succeeded or
// not. It has to run before anything else touches errno.
bool runner_stats::fail() {
  std::fprintf(stderr, "zelvo-cli: writing %s failed: %s\n", path.c_str(), std::strerror(errno));
  return false;
}

bool runner_stats::line(const std::string& text) {
  const std::string row_text = text + "\n";
  return control_stream_append(&stream, row_text.data(), row_text.size()) == 0 || fail();
}

bool runner_stats::open(const runner_options& options, uint64_t first) {
  if (options.stats_file.empty()) return true;
  path = options.stats_file;
  if (control_stream_open_growing(&stream, path.c_str()) != 0) {
    std::fprintf(stderr, "zelvo-cli: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  // Has to be set before the first row, because row does nothing while it is false.
  open_ = true;
  every = options.stats_every;
  offset = options.stats_offset;
  at_last_row = control_totals_of(w);  // a resumed world's counts run from its first start
  return line(runner_stats_header()) && row(first);
}

// Births and deaths are differences of running totals: 120 births at the last row and 135 now give
// 15. The first row follows directly on the totals read in open.
bool runner_stats::row(uint64_t cycle) {
  if (!open_) return true;
  const control_totals now = control_totals_of(w);
  const std::string text = runner_stats_row(w, cycle, now.births - at_last_row.births, now.deaths - at_last_row.deaths);
  at_last_row = now;
  last_row = cycle;
  return line(text);
}

// With every 100 and offset 50, rows fall at cycles 50, 150 and 250. The offset is compared before
// the unsigned subtraction, which would wrap below it, and an interval of 0 is ruled out before
// the remainder is taken.
bool runner_stats::after_cycle(uint64_t cycle) {
  return !(open_ && every && cycle >= offset && (cycle - offset) % every == 0) || row(cycle);
}

bool runner_stats::close(uint64_t cycles) {
  if (!open_) return true;
  // A run whose last cycle already had its row gets no second one: with a row every 100 cycles, a
  // run of 1000 has written it.
  if (last_row != cycles && !row(cycles)) return false;
  open_ = false;
  return control_stream_commit(&stream) == 0 || fail();
}

bool runner_movie::open(const runner_options& options) {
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

bool runner_movie::frame(world* w) {
  if (movie == nullptr) return true;
  char error[CONTROL_MOVIE_ERROR];
  if (control_movie_draw(w, movie, weather, error) != 0) {
    std::fprintf(stderr, "zelvo-cli: %s\n", error);
    // This clears the movie, so later calls of frame and close return true and the failure is told
    // once.
    drop();
    return false;
  }
  return true;
}

bool runner_movie::close(bool cut_short) {
  if (movie == nullptr) return true;
  char error[CONTROL_MOVIE_ERROR];
  // Read before the close, after which the movie can no longer be asked.
  const uint64_t frames = control_movie_frames(movie);
  const int32_t closed = control_movie_close(movie, error);
  // Cleared whether the close worked or not, so that the destructor does not abort a movie already
  // closed.
  movie = nullptr;
  if (closed != 0) {
    std::fprintf(stderr, "zelvo-cli: %s\n", error);
    return false;
  }
  if (cut_short)
    std::fprintf(stderr, "zelvo-cli: the movie %s has %llu frames\n", path.c_str(),
                 static_cast<unsigned long long>(frames));
  return true;
}

void runner_movie::drop() {
  control_movie_abort(movie);
  movie = nullptr;
}
