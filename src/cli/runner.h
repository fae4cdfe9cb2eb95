// The headless runner's options and its steps. main.cpp parses the command line into
// runner_options; runner_run applies the steps in their fixed order.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/lineage.h"
#include "cli/params_file.h"
#include "control/control.h"

struct runner_options {
  std::optional<uint32_t> seed;  // first start; the wall clock when absent
  std::optional<uint8_t> brain_mode;
  std::string script_file;  // a script to load before the cycles
  uint64_t cycles = 0;
  bool summary = false;
  std::string stats_file;       // CSV time series; "-" for standard output
  uint64_t stats_every = 0;     // a row every K cycles (0: only the first and last)
  uint64_t stats_offset = 0;    // those rows at cycles offset + k * stats_every
  uint64_t snapshot_every = 0;  // a native file every K cycles into snapshot_dir
  std::string snapshot_dir;
  std::string load_file;          // a native file loaded after the first start
  std::string save_file;          // the native file written after the cycles
  std::string save_xml_file;      // the XML export written after the cycles
  std::optional<int32_t> select;  // the selected being after the cycles (-1 for none)
  std::string terrain_png;        // one frame after the cycles: the terrain view as PNG
  std::string map_png;            // and the map view
  bool no_weather = false;        // that frame's map view without the weather marks
  uint32_t threads = 0;           // threads of the brain pass; 0 the usable CPUs
  std::string movie_file;         // a movie of the run: its kind follows the extension
  uint64_t movie_every = 1;       // a frame at cycle 0 and after every K cycles
  control_movie_view movie_view = control_movie_view::both;
  int32_t movie_fps = CONTROL_MOVIE_FPS;

  // Checkpoints: read in place of the first start and the load, written after the
  // XML export, and every K cycles into a folder. Cycles count from the first start.
  std::string resume_file;
  std::string checkpoint_file;
  uint64_t checkpoint_every = 0;
  std::string checkpoint_dir;

  // Events and lineages.
  std::string events_file;   // CSV of births and deaths as they happen; "-" for standard output
  bool meetings = false;     // the events file also has a row for every meeting
  std::string lineage_file;  // the family table of every being of the run, written after the cycles
  lineage_format lineage_as = lineage_format::csv;  // its format: --lineage-format
  std::string check_script;                         // compile this script, print its diagnostics and stop
  uint32_t max_beings = 0;                          // slots the first start asks for; 0 the default (151)
  bool script_failure_stop = false;                 // a dropped script ends the cycles after its cycle
  // The parameters of --params and --param, in that order (a later one wins), set and
  // pinned before the first start: a loaded file or checkpoint keeps the others' values.
  runner_param_list params;
};

// The exit status of a run whose loaded script failed and was dropped, with every
// output written (the cycles went on with the built-in behaviour, or stopped there
// with --script-failure stop).
constexpr int RUNNER_SCRIPT_DROPPED = 3;

struct world;

// Runs the steps; returns the process exit status (0 success, 1 a failed step, 130
// or 143 when SIGINT or SIGTERM ended the cycles early and the outputs were written
// for those run, RUNNER_SCRIPT_DROPPED when the script was dropped).
int runner_run(const runner_options& options);

// Parses a zelvo-cli command line (argv[0] the program's name) and runs it: the exit
// status, 2 for a bad option, 0 after printing the help.
int runner_main(int argc, char** argv);

// An output a run will write: the option that names it, its path, and whether it is
// a folder of files. Every output option has its line in runner_outputs, so that the
// checks before the first cycle see it.
struct runner_output {
  const char* option;
  std::string path;
  bool folder;
};
std::vector<runner_output> runner_outputs(const runner_options& options);
