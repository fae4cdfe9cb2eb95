// zelvo-cli: the command line of the headless runner. Parsing only: a bad option or
// value gives one line on standard error and status 2; the work is in runner.cpp.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "cli/runner.h"
#include "control/control.h"

int main(int argc, char** argv) {
  CLI::App app{"zelvo-cli: runs the Zelvo Ape Simulation without a display, for batch experiments.\n"
               "Steps are applied in this order: seed, load, brain mode, script, cycles, save, save-xml,\n"
               "selection, pictures, summary."};
  runner_options options;

  uint32_t seed = 0;
  auto* seed_option = app.add_option("--seed", seed,
                                     "First start with this seed (unsigned 32-bit). Without it the wall clock "
                                     "in whole seconds is used and printed to standard error.")
                         ->check(CLI::NonNegativeNumber);
  app.add_option("--load", options.load_file,
                 "After the first start, load this simulation file and restart the world around it");
  std::string brain_mode;
  app.add_option("--brain-mode", brain_mode, "Brain dynamics: fear, desire or normal (or 1, 2, 3)")
      ->check(CLI::IsMember({"fear", "desire", "normal", "1", "2", "3"}));
  app.add_option("--script", options.script_file,
                 "Load this script to drive every awake being (see docs/scripting.md); a script that "
                 "does not compile stops the runner with its messages");
  app.add_option("--cycles", options.cycles,
                 "Run N ticks of a perfect 1/120 s timer started at wall-clock second S")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--stats", options.stats_file, "Write a CSV time series of the population to FILE (- for standard output)");
  app.add_option("--every", options.stats_every, "With --stats: one row every K cycles (besides the first and the last)")
      ->check(CLI::PositiveNumber);
  auto* snapshot_dir =
      app.add_option("--snapshot-dir", options.snapshot_dir, "With --snapshot-every: the folder of the snapshots");
  app.add_option("--snapshot-every", options.snapshot_every,
                 "Save the simulation as a native file every K cycles into --snapshot-dir")
      ->check(CLI::PositiveNumber)
      ->needs(snapshot_dir);
  app.add_option("--save", options.save_file, "After the cycles, save the simulation as a native file");
  app.add_option("--save-xml", options.save_xml_file, "After the cycles, export the simulation as XML");
  app.add_option("--select", options.select, "After the cycles, select being I (-1 for none)")
      ->check(CLI::Range(-1, 2147483647));
  app.add_option("--terrain-png", options.terrain_png,
                 "After the cycles, draw one frame and write the terrain view (512 x 512) to FILE as PNG");
  app.add_option("--map-png", options.map_png,
                 "After the cycles, draw one frame and write the map view (256 x 256) to FILE as PNG");
  app.add_flag("--no-weather", options.no_weather, "Draw that frame's map view without the weather marks");
  app.add_flag("--summary", options.summary, "Print a JSON summary of the world on standard output at the end");
  app.add_option("--threads", options.threads,
                 "Threads of the brain pass (default: the CPUs this process may use); the results do not "
                 "depend on it")
      ->check(CLI::Range(1, 64));
  app.add_option("--max-beings", options.max_beings,
                 "Being slots of the world, N from 8 to 20000 (default 151); a quarter of them start "
                 "alive, and at most N - 1 live at once. Memory the machine refuses shrinks it, as "
                 "standard error then says")
      ->check(CLI::Range(CONTROL_CAPACITY_LEAST, CONTROL_CAPACITY_MOST));
  // The help shows each value by the letter its description uses.
  static const std::pair<const char*, const char*> value_names[] = {
      {"--seed", "S"},         {"--load", "FILE"},     {"--brain-mode", "MODE"},    {"--script", "FILE"},
      {"--cycles", "N"},       {"--stats", "FILE"},    {"--every", "K"},            {"--snapshot-dir", "DIR"},
      {"--snapshot-every", "K"}, {"--save", "FILE"},   {"--save-xml", "FILE"},      {"--select", "I"},
      {"--terrain-png", "FILE"}, {"--map-png", "FILE"}, {"--threads", "N"},
      {"--max-beings", "N"}};
  for (const auto& [name, value] : value_names) app.get_option(name)->type_name(value);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return 0;
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "zelvo-cli: %s\n", e.what());
    return 2;
  }

  if (*seed_option) options.seed = seed;
  if (!brain_mode.empty()) {
    static const std::map<std::string, uint8_t> modes = {{"fear", 1},   {"desire", 2}, {"normal", 3},
                                                         {"1", 1},      {"2", 2},      {"3", 3}};
    options.brain_mode = modes.at(brain_mode);
  }
  return runner_run(options);
}
