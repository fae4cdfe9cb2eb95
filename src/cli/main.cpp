// The command line of the headless runner, shared by zelvo-cli and `python3 -m zelvo`.
// Parsing and the checks of the options only: a bad option, value or combination gives
// one line on standard error and status 2 before anything runs; the work is in
// runner.cpp and the program's entry point in cli_main.cpp.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "cli/checks.h"
#include "cli/params_file.h"
#include "cli/runner.h"
#include "control/control.h"
#include "control/control_params.h"

#ifndef ZELVO_VERSION
#error "ZELVO_VERSION is set by src/cli/CMakeLists.txt from the project's version"
#endif

// What a bare `zelvo-cli` prints: enough to make a first run and find the rest.
static const char runner_usage[] =
    "usage: zelvo-cli [--seed S] [--cycles N] [--summary] [more options]\n"
    "  for example: zelvo-cli --seed 7 --cycles 2000 --summary\n"
    "  zelvo-cli --help lists every option; docs/experiments.md explains them.\n";

// Prints `text` on standard output; a failed write is status 1, as for every output.
static int runner_print(const std::string& text) {
  // Standard output is buffered, so a full disk or a closed pipe may show only when the buffer is
  // flushed; checking fputs alone would return 0 for text that never arrived. errno is read
  // straight after the failing call, before another call can change it.
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "zelvo-cli: cannot write standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

// The command line parsed and run; runner_main around it turns memory that ran out
// anywhere into a message and status 1.
static int runner_main_parsed(int argc, char** argv) {
  // A bare call is treated as a mistake, not as a run with defaults: the usage goes to standard
  // error and the status is 2, so a batch job that lost its arguments does not look successful.
  if (argc <= 1) {
    std::fputs(runner_usage, stderr);
    return 2;
  }
  CLI::App app{
      "zelvo-cli: runs the Zelvo Ape Simulation without a display, for batch experiments.\n"
      "Steps are applied in this order: seed or resume, load, brain mode, script, cycles (with the\n"
      "time series, events, snapshots, checkpoints and the movie's frames), lineage, save, save-xml,\n"
      "checkpoint, selection, pictures, summary. Ctrl+C or\n"
      "SIGTERM ends the cycles early and the outputs are written for the cycles run (status 130 or 143).\n"
      "Status 3: the script failed while running and was dropped (see --script-failure)."};
  // The options registered below hold references to this object, and parsing writes into it. A
  // field whose option is absent keeps the default that runner_options gives it.
  runner_options options;

  // Options with a number or a word keep their text as typed; the tables below check
  // and convert it, so that every mistake reads the same way.
  std::map<std::string, std::string> typed;
  // typed[name] creates an empty entry and hands CLI11 a reference to it, which parsing fills
  // later. This relies on std::map keeping references valid while later options insert their own
  // entries; a std::vector or a std::unordered_map with open addressing would not promise that.
  // Since every entry exists, an empty text does not tell whether the option was given: ask
  // `given` for that.
  auto valued = [&](const char* name, const char* value, const char* help) {
    return app.add_option(name, typed[name], help)->type_name(value);
  };
  // For files and folders, whose text is used as it stands: parsing writes straight into the
  // target, with no entry in `typed`. Being given but empty is refused later, through the list of
  // names.
  auto named = [&](const char* name, std::string& target, const char* value, const char* help) {
    return app.add_option(name, target, help)->type_name(value);
  };

  // An option registered with `valued` has no effect until a row in one of the tables after
  // parsing converts its text. A new one needs both, under exactly the same name, because the name
  // is the key into `typed`.
  valued("--seed", "S",
         "First start with this seed (0 to 4294967295). Without it the wall clock in whole seconds is used "
         "and printed to standard error.");
  named("--load", options.load_file, "FILE",
        "After the first start, load this simulation file and restart the world around it");
  valued("--brain-mode", "MODE", "Brain dynamics: fear, desire or normal (or 1, 2, 3)");
  named("--script", options.script_file, "FILE",
        "Load this script to drive every awake being (see docs/scripting.md); a script that "
        "does not compile stops the runner with its messages");
  valued("--cycles", "N", "Run N ticks of a perfect 1/120 s timer started at wall-clock second S");
  named("--stats", options.stats_file, "FILE",
        "Write a CSV time series of the population to FILE (- for standard output)");
  valued("--every", "K", "With --stats: one row every K cycles (besides the first and the last)");
  valued("--stats-offset", "O",
         "With --every: the rows fall at cycles O, O+K, O+2K, ... (default 0; with --every 1440, "
         "--stats-offset 720 gives a row at every noon instead of every midnight)");
  named("--snapshot-dir", options.snapshot_dir, "DIR", "With --snapshot-every: the folder of the snapshots");
  valued("--snapshot-every", "K", "Save the simulation as a native file every K cycles into --snapshot-dir");
  named("--save", options.save_file, "FILE", "After the cycles, save the simulation as a native file");
  named("--save-xml", options.save_xml_file, "FILE", "After the cycles, export the simulation as XML");
  valued("--select", "I", "After the cycles, select being I (-1 for none)");
  named("--terrain-png", options.terrain_png, "FILE",
        "After the cycles, draw one frame and write the terrain view (512 x 512) to FILE as PNG");
  named("--map-png", options.map_png, "FILE",
        "After the cycles, draw one frame and write the map view (256 x 256) to FILE as PNG");
  app.add_flag("--no-weather", options.no_weather,
               "With a picture or a movie: draw the map view without the weather marks");
  named("--movie", options.movie_file, "FILE",
        "Record a movie of the views to FILE: .gif and .mkv (FFV1) hold the pixels "
        "exactly, .mp4 (H.264) and .webm (VP9) are smaller; see docs/movies.md");
  valued("--movie-every", "K", "With --movie: a frame at cycle 0 and after every K cycles (default 1)");
  valued("--movie-view", "VIEW",
         "With --movie: both (the default, 768 x 512, as File > Export Views as PNG), terrain "
         "(512 x 512) or map (256 x 256)");
  valued("--fps", "N", "With --movie: N frames a second (1 to 60, a GIF at most 50; default 25)");
  named("--resume", options.resume_file, "FILE",
        "Start from this checkpoint instead of a first start: the world as it was, with its timer's "
        "second S and its ticks continued from where it stopped (not with --seed or --load)");
  named("--checkpoint", options.checkpoint_file, "FILE",
        "After the cycles (and --save-xml), write a checkpoint of the whole world to FILE");
  named("--checkpoint-dir", options.checkpoint_dir, "DIR", "With --checkpoint-every: the folder of the checkpoints");
  valued("--checkpoint-every", "K", "Write a checkpoint every K cycles into --checkpoint-dir");
  app.add_flag("--summary", options.summary, "Print a JSON summary of the world on standard output at the end");
  // The 64 here is plain text, while the check uses CONTROL_THREADS_MOST; a change of the constant
  // has to be carried into this help by hand.
  valued("--threads", "N",
         "Threads of the brain pass (1 to 64; default: the CPUs this process may use); the results do not "
         "depend on it");
  // A plain flag, acted on after parsing, so an unknown option beside it is still refused with
  // status 2.
  bool version = false;
  app.add_flag("--version", version, "Print the program's version and exit");
  named("--events", options.events_file, "FILE",
        "Write a CSV row to FILE for every birth and death as it happens (- for standard output)");
  app.add_flag("--meetings", options.meetings,
               "With --events: a row also for every meeting, each time a being speaks to a visible being of the "
               "other sex (many a cycle)");
  named("--lineage", options.lineage_file, "FILE",
        "After the cycles, write the family table of every being of the run to FILE, as CSV unless "
        "--lineage-format says otherwise (- for standard output)");
  valued("--lineage-format", "FORMAT",
         "With --lineage: csv (the default, the family table), alife (the ALife phylogeny columns), newick "
         "(the maternal tree) or newick-paternal (the paternal tree); see docs/experiments.md");
  // The bounds 8 and 20000 are written out here but checked through CONTROL_CAPACITY_LEAST and
  // CONTROL_CAPACITY_MOST, so the two must be kept in step.
  valued("--max-beings", "N",
         "Being slots of the world, N from 8 to 20000 (default 151); a quarter of them start alive, and at "
         "most N - 1 live at once. Memory the machine refuses shrinks it, as standard error then says");
  valued("--script-failure", "WHAT",
         "What a script that fails while running does to the run: continue (the default: the built-in "
         "behaviour drives every being from then on) or stop (the cycles end after that cycle); either way "
         "the outputs are written and the status is 3");
  // The checks of the other options still apply beside this one: `--check-script f --every 3` is
  // refused because --every lacks --stats, before the script is looked at.
  named("--check-script", options.check_script, "FILE",
        "Only check this script: compile it, print where it stops and its warnings on standard error, and "
        "run it for 300 cycles on four scratch worlds; status 1 when it does not compile or fails on every "
        "one of them, else 0 (no other step runs)");
  std::vector<std::string> param_texts;
  // The vector gathers one text for each time the option appears. allow_extra_args(false) limits
  // each appearance to a single value; otherwise a vector option would go on taking the words that
  // follow it.
  app.add_option("--param", param_texts,
                 "Set a parameter of the model, NAME=VALUE (repeatable; --list-params lists them). A loaded "
                 "file or checkpoint keeps the value given here")
      ->type_name("NAME=VALUE")
      ->allow_extra_args(false);
  std::string params_file;
  named("--params", params_file, "FILE",
        "Set the parameters of a TOML file of `name = value` lines (a --param wins over the file)");
  bool list_params = false;
  app.add_flag("--list-params", list_params,
               "Print the table of parameters (name, default, range, unit, meaning) and exit");
  valued("--format", "FORMAT", "With --list-params: text (the default), markdown or csv");

  try {
    // Parsing only fills strings and flags. Ranges, word lists and combinations are checked
    // afterwards, so they are reported through `refuse` and not as exceptions of CLI11.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // The request for help arrives as an exception derived from CLI::ParseError. This handler must
    // stay ahead of the general one, which would otherwise catch it and turn --help into an error
    // with status 2.
    return runner_print(app.help());
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "zelvo-cli: %s\n", e.what());
    return 2;
  }
  // Answered before the values are checked, so `--version --cycles x` prints the version and does
  // not complain about x.
  if (version) return runner_print("zelvo-cli " ZELVO_VERSION "\n");

  // Tells whether the option stood on the command line, whatever its value. It takes a std::string
  // so that it can also be passed to check_needs as its callback.
  auto given = [&](const std::string& name) { return app.count(name) > 0; };
  // Always returns 2, which lets each check end the function with `return refuse(...)`. The first
  // fault found is therefore the only one reported.
  auto refuse = [](const std::string& message) {
    std::fprintf(stderr, "zelvo-cli: %s\n", message.c_str());
    return 2;
  };

  // Whole numbers: each option's range and where its value goes.
  const check_number numbers[] = {
      {"--seed", 0, UINT32_MAX, [&](uint64_t v) { options.seed = static_cast<uint32_t>(v); }},
      {"--cycles", 0, UINT64_MAX, [&](uint64_t v) { options.cycles = v; }},
      {"--every", 1, UINT64_MAX, [&](uint64_t v) { options.stats_every = v; }},
      {"--stats-offset", 0, UINT64_MAX, [&](uint64_t v) { options.stats_offset = v; }},
      {"--snapshot-every", 1, UINT64_MAX, [&](uint64_t v) { options.snapshot_every = v; }},
      {"--checkpoint-every", 1, UINT64_MAX, [&](uint64_t v) { options.checkpoint_every = v; }},
      {"--select", -1, INT32_MAX, [&](uint64_t v) { options.select = static_cast<int32_t>(v); }},
      {"--movie-every", 1, UINT64_MAX, [&](uint64_t v) { options.movie_every = v; }},
      {"--fps", 1, 60, [&](uint64_t v) { options.movie_fps = static_cast<int32_t>(v); }},
      {"--threads", 1, CONTROL_THREADS_MOST, [&](uint64_t v) { options.threads = static_cast<uint32_t>(v); }},
      {"--max-beings", CONTROL_CAPACITY_LEAST, CONTROL_CAPACITY_MOST,
       [&](uint64_t v) { options.max_beings = static_cast<uint32_t>(v); }},
  };
  // check_whole both judges and stores, through the row's `store`. The range in each row is what
  // makes the narrowing casts lossless: --seed stops at 4294967295, the most a uint32_t holds. For
  // `--select -1` the function receives 2^64 - 1, the two's complement of -1, and the cast to
  // int32_t gives -1 again. Widening a range means looking at its cast too.
  for (const check_number& n : numbers) {
    if (!given(n.name)) continue;
    const std::string message = check_whole(n, typed[n.name]);
    if (!message.empty()) return refuse(message);
  }

  // Words: each option's choices, as they read in its message.
  control_params_format params_format = control_params_format::text;
  // The number beside each word is cast straight to an enum or stored as a code, so it has to
  // match the enumerator's value. Several words may share a number: `desire` and `2` both store
  // brain mode 2.
  const check_choice choices[] = {
      {"--brain-mode",
       "fear, desire or normal (or 1, 2, 3)",
       {{"fear", 1}, {"desire", 2}, {"normal", 3}, {"1", 1}, {"2", 2}, {"3", 3}},
       [&](int v) { options.brain_mode = static_cast<uint8_t>(v); }},
      {"--movie-view",
       "both, terrain or map",
       {{"both", 0}, {"terrain", 1}, {"map", 2}},
       [&](int v) { options.movie_view = static_cast<control_movie_view>(v); }},
      {"--script-failure",
       "continue or stop",
       {{"continue", 0}, {"stop", 1}},
       [&](int v) { options.script_failure_stop = v == 1; }},
      {"--lineage-format",
       "csv, alife, newick or newick-paternal",
       {{LINEAGE_FORMAT_NAMES[0], 0},
        {LINEAGE_FORMAT_NAMES[1], 1},
        {LINEAGE_FORMAT_NAMES[2], 2},
        {LINEAGE_FORMAT_NAMES[3], 3}},
       [&](int v) { options.lineage_as = static_cast<lineage_format>(v); }},
      {"--format",
       "text, markdown or csv",
       {{"text", 0}, {"markdown", 1}, {"csv", 2}},
       [&](int v) { params_format = static_cast<control_params_format>(v); }},
  };
  // Options that were not given are skipped, since their empty text is no valid word and their
  // defaults already stand.
  for (const check_choice& c : choices) {
    if (!given(c.name)) continue;
    const std::string message = check_word(c, typed[c.name]);
    if (!message.empty()) return refuse(message);
  }
  // Checked by hand and not in the table of needs, because --list-params returns on the next line
  // and that table is reached only later.
  if (given("--format") && !list_params) return refuse("--format needs --list-params");
  // It has to follow the loop over the words, which sets params_format. Numbers and words are
  // checked by then, so `--list-params --fps 61` is refused, while parameter files, file names and
  // combinations are not looked at.
  if (list_params) return runner_print(control_params_table(params_format));

  // Parameters: the file's first, then each --param, every one checked against the table.
  if (given("--params")) {
    // The empty name is caught here and not in the list of names below, because the file is read
    // at once.
    if (params_file.empty()) return refuse("--params needs a name, and the one given is empty");
    const std::string fault = runner_params_file(params_file, &options.params);
    if (!fault.empty()) return refuse(fault);
  }
  // Appends behind the pairs of the file. If the file sets a parameter to 1 and --param sets it to
  // 2, the list holds both pairs, with the 2 last; swapping the two steps would reverse that. With
  // no --param the call adds nothing.
  const std::string param_fault = runner_params_texts(param_texts, &options.params);
  if (!param_fault.empty()) return refuse(param_fault);

  // Files and folders named on the command line: an empty name is a mistake, never
  // "no file".
  const std::pair<const char*, const std::string*> names[] = {
      {"--load", &options.load_file},
      {"--script", &options.script_file},
      {"--stats", &options.stats_file},
      {"--snapshot-dir", &options.snapshot_dir},
      {"--save", &options.save_file},
      {"--save-xml", &options.save_xml_file},
      {"--terrain-png", &options.terrain_png},
      {"--map-png", &options.map_png},
      {"--movie", &options.movie_file},
      {"--resume", &options.resume_file},
      {"--checkpoint", &options.checkpoint_file},
      {"--checkpoint-dir", &options.checkpoint_dir},
      {"--events", &options.events_file},
      {"--lineage", &options.lineage_file},
      {"--check-script", &options.check_script},
  };
  // `given` is what separates `--save ""` from no --save at all, since both leave the string
  // empty.
  for (const auto& [name, value] : names)
    if (given(name) && value->empty()) return refuse(std::string(name) + " needs a name, and the one given is empty");

  // Options that mean something only beside another: the option, then any one of
  // those it needs.
  const check_need needs[] = {
      {"--every", {"--stats"}},
      {"--stats-offset", {"--every"}},
      {"--snapshot-every", {"--snapshot-dir"}},
      {"--snapshot-dir", {"--snapshot-every"}},
      {"--movie-every", {"--movie"}},
      {"--movie-view", {"--movie"}},
      {"--fps", {"--movie"}},
      {"--no-weather", {"--terrain-png", "--map-png", "--movie"}},
      {"--checkpoint-every", {"--checkpoint-dir"}},
      {"--checkpoint-dir", {"--checkpoint-every"}},
      {"--meetings", {"--events"}},
      {"--script-failure", {"--script", "--resume"}},
      {"--lineage-format", {"--lineage"}},
  };
  // The rows chain: --stats-offset asks only for --every, whose own row asks for --stats. The
  // snapshot and checkpoint options appear in both directions, so either half of a pair alone is
  // refused.
  for (const check_need& n : needs) {
    const std::string message = check_needs(n, given);
    if (!message.empty()) return refuse(message);
  }
  // A resumed run is the checkpoint's world: no first start of a seed, no file over it.
  for (const char* other : {"--seed", "--load", "--max-beings"})
    if (given("--resume") && given(other)) return refuse(std::string("--resume and ") + other + " cannot be combined");

  // Two outputs in one place: standard output takes one writer, a file one output.
  std::vector<check_output> outputs;
  // Asks the runner for its outputs, so it must come after every option has been stored in
  // `options`.
  for (const runner_output& o : runner_outputs(options)) {
    // A lone dash counts as standard output for these three options only; for `--save -` this is
    // false. Comparing with a std::string compares the characters, not two pointers.
    const bool dash = (o.option == std::string("--stats") || o.option == std::string("--events") ||
                       o.option == std::string("--lineage")) &&
                      o.path == "-";
    outputs.push_back({std::string(o.option) + " " + o.path, o.path, dash || check_is_standard_output(o.path)});
  }
  // The summary has no path and always goes to standard output, so `--stats - --summary` puts two
  // writers there.
  if (options.summary) outputs.push_back({"--summary", "", true});
  const std::string clash = check_collisions(outputs);
  if (!clash.empty()) return refuse(clash);

  // The first point at which the run itself starts; its result is passed on as the status of the
  // program.
  return runner_run(options);
}

// Catches only std::bad_alloc; any other exception passes through to the caller. The message is a
// fixed text written with fputs, so reporting it needs no string to be built while memory is
// short. Status 1 keeps this apart from the 2 of a bad command line.
int runner_main(int argc, char** argv) {
  try {
    return runner_main_parsed(argc, argv);
  } catch (const std::bad_alloc&) {
    // The outputs in the making were abandoned on the way here (their temporaries
    // removed), so every target is as it was or as a finished step left it.
    std::fputs("zelvo-cli: out of memory: the run stopped before its end\n", stderr);
    return 1;
  }
}
