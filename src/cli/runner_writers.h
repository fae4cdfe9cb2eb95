// The runner's writers of what a run produces as it goes and at its end: the CSV time
// series, the events and lineage files, the movie and the JSON summary. The steps that
// decide when each writes are in runner.cpp; the files' formats are in docs/files.md.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cli/lineage.h"
#include "control/control.h"

struct runner_options;

// The header and one row of the CSV time series (no line feed).
std::string runner_stats_header();
std::string runner_stats_row(const world* w, uint64_t cycle, uint64_t births, uint64_t deaths);

// The header of the events file and one row of it (no line feed).
std::string runner_events_header();
std::string runner_event_row(const control_event& e);

// The eight genes of an identity code as digits joined by '-', gene 0 first
// ("3-1-2-3-0-1-2-3"): a text that no CSV reader takes for a number, so that a male's
// leading gene 0 is never lost.
std::string runner_genes(uint16_t id_number);

// How a run ended, for its summary: the cycles asked for and run, counted from the
// world's first start (a resumed run's include those before its checkpoint), and "completed",
// "SIGINT", "SIGTERM" or "script failed" (--script-failure stop).
struct runner_ending {
  uint64_t cycles_asked = 0;
  uint64_t cycles_run = 0;
  const char* ended = "completed";
};

// The JSON summary of a world as one line of text: the world's readings, then how the
// run ended and the failure of the script when one was dropped (null otherwise), then
// the living by sex, the births and deaths since the start and the mean energy.
std::string runner_summary(const world* w, const runner_ending& ending);

// The listener of --events and --lineage: writes the event rows as they come and keeps
// the family table, indexed by serial - 1 (serials are dense from 1 at a start).
struct runner_events {
  control_stream stream;
  bool writing = false;  // the events file is open
  bool failed = false;   // a row could not be written: the run stops after this cycle
  int error = 0;         // why
  bool meetings = false;
  bool lineage = false;
  lineage_table family;
  control_listener listener{};

  static void hear(void* context, const control_event* e);
  void take(const control_event& e);
  // Opens the events file and takes the beings alive now into the family table;
  // attaches the listener when either is asked for. False (with the reason printed)
  // when the events file cannot be made.
  bool open(world* w, const runner_options& options);
  // Detaches the listener, finishes the events file and writes the lineage; false
  // (with the reason printed) when either fails.
  bool close(world* w, const runner_options& options);
  // The family table in the format asked for (--lineage-format), replacing the file at
  // once; false when the table's memory was refused or the file cannot be written.
  bool write_lineage(const runner_options& options) const;
};

// The time series writer: a header, a row at the first cycle (0, or a resumed run's
// start), one at each cycle O + k K (the offset O and every K of the options), one at
// the end. Rows go out whole as they are made, straight into the named file (a reader
// of it, such as tail -f, follows the run), and a failed write stops the run at once.
struct runner_stats {
  world* w = nullptr;
  control_stream stream;
  bool open_ = false;
  uint64_t every = 0;
  uint64_t offset = 0;
  uint64_t last_row = 0;
  control_totals at_last_row{};
  std::string path;

  bool fail();
  bool line(const std::string& text);
  bool open(const runner_options& options, uint64_t first);
  bool row(uint64_t cycle);
  bool after_cycle(uint64_t cycle);
  bool close(uint64_t cycles);
};

// The movie of --movie: a frame at cycle 0 and after every K cycles.
struct runner_movie {
  control_movie* movie = nullptr;
  uint8_t weather = 1;
  uint64_t every = 1;
  std::string path;

  // Opens the file before any cycle runs, so that a bad target stops the run at once.
  bool open(const runner_options& options);
  bool frame(world* w);
  // Finishes the movie with the frames so far; a run cut short says how many it has.
  bool close(bool cut_short);
  // Ends without a movie: nothing is left under the name.
  void drop();
  ~runner_movie() { drop(); }
};
