// The headless runner's options and its steps. main.cpp parses the command line into
// runner_options; runner_run applies the steps in their fixed order.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

struct runner_options {
  std::optional<uint32_t> seed;   // first start; the wall clock when absent
  std::optional<uint8_t> brain_mode;
  std::string script_file;        // a script to load before the cycles
  uint64_t cycles = 0;
  bool summary = false;
  std::string stats_file;         // CSV time series; "-" for standard output
  uint64_t stats_every = 0;       // a row every K cycles (0: only the first and last)
  uint64_t snapshot_every = 0;    // a native file every K cycles into snapshot_dir
  std::string snapshot_dir;
  std::string load_file;          // a native file loaded after the first start
  std::string save_file;          // the native file written after the cycles
  std::string save_xml_file;      // the XML export written after the cycles
  std::optional<int32_t> select;  // the selected being after the cycles (-1 for none)
  std::string terrain_png;        // one frame after the cycles: the terrain view as PNG
  std::string map_png;            // and the map view
  bool no_weather = false;        // that frame's map view without the weather marks
  uint32_t threads = 0;           // threads of the brain pass; 0 the usable CPUs
  uint32_t max_beings = 0;        // slots the first start asks for; 0 the default (151)
};

struct world;

// Runs the steps; returns the process exit status (0 success, 1 a failed step).
int runner_run(const runner_options& options);

// The header and one row of the CSV time series (no line feed).
std::string runner_stats_header();
std::string runner_stats_row(const world* w, uint64_t cycle, uint64_t births, uint64_t deaths);

// The JSON summary of a world as one line of text.
std::string runner_summary(const world* w);
