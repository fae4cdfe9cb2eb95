// The control layer: the one way the front ends (desktop app, runner, Python) make a
// world, start it, advance it, hand it their input and read what they show. A world
// is opaque here: the front ends never see its records. The desktop app ticks with
// control_simulate (cycle and frame); the runner uses control_advance (no drawing).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct world;

// A new world, not yet started (control_init with control_start::first starts it);
// null when the machine has no memory for the record. control_free accepts null.
world* control_new();
void control_free(world* w);
struct control_world_free {
  void operator()(world* w) const { control_free(w); }
};
using control_world = std::unique_ptr<world, control_world_free>;

// The three kinds of start: after a file was read into the world, a new island in
// the same memory, the first start that takes the memory.
enum class control_start : uint8_t { loaded = 0, new_island = 1, first = 2 };

// Empties the error list, then starts or resets the world.
void control_init(world* w, control_start kind, uint32_t seed);
// Frees the world's memory and its script; control_init(first) may start it again.
void control_close(world* w);
// Whether the world holds its memory (a first start succeeded and no close since).
bool control_started(const world* w);

// One tick without a frame: real_time = ticks, then one cycle unless pause is 1.
void control_advance(world* w, uint8_t pause, uint32_t ticks);

// One tick of the desktop app: real_time = ticks, one cycle unless pause is 1, then
// one frame of both view buffers (the map view shows the weather when weather is 1).
void control_simulate(world* w, uint8_t weather, uint8_t pause, uint32_t ticks);

// One frame of both view buffers without a cycle.
void control_draw(world* w, uint8_t weather);

// Key codes handed in by the views: the arrows, and the arrows with Control or Alt.
enum : uint16_t {
  CONTROL_KEY_LEFT = 28,
  CONTROL_KEY_RIGHT = 29,
  CONTROL_KEY_UP = 30,
  CONTROL_KEY_DOWN = 31,
  CONTROL_KEY_OPTION = 2048,  // added while Control or Alt is held
  CONTROL_KEY_NEXT = CONTROL_KEY_OPTION + CONTROL_KEY_UP,
  CONTROL_KEY_PREVIOUS = CONTROL_KEY_OPTION + CONTROL_KEY_DOWN,
};

// View identifications and sizes.
enum : uint8_t { CONTROL_TERRAIN_VIEW = 0, CONTROL_MAP_VIEW = 1 };
constexpr int32_t CONTROL_TERRAIN_SIZE = 512;
constexpr int32_t CONTROL_MAP_SIZE = 256;

// Moves or turns the selected being for an arrow key of a view (0 terrain, 1 map);
// Control/Alt-up and -down move the selection to the next or previous slot. Other
// codes, no selection or no being alive: nothing.
void control_key(world* w, uint8_t identification, uint16_t key_code);

// A held mouse button at view pixel (x, y), row 0 at the top. Map view: select the
// nearest being within squared distance 30 cells, or with option place the selected
// being at the cell. Terrain view: move or turn it by region (see control_cursor),
// or tilt the brain view; a click while the about screen shows only dismisses it.
void control_mouse(world* w, uint8_t identification, int32_t x, int32_t y, uint8_t option);

// The region of a view position: none, the lower, upper, left and right triangles of
// the terrain view, its two tilt bands (option held), or any position of another view.
enum class control_region : uint8_t {
  none = 0,
  lower = 1,
  upper = 2,
  left = 3,
  right = 4,
  tilt_down = 5,
  tilt_up = 6,
  other_view = 7,
};
// Outside the view gives none unless ignore_bounds is set.
control_region control_cursor(uint8_t identification, int32_t x, int32_t y, uint8_t option, uint8_t ignore_bounds);

// The view buffer of a view (512 x 512 terrain, 256 x 256 map, one palette index a
// pixel, row 0 at the top), or null before the first start.
const uint8_t* control_view(world* w, uint8_t identification);
// Fills 768 values: 256 entries of (red, green, blue), 16 bits a channel.
void control_palette(uint16_t* palette);
// Shows the about screen with two lines of the front end's, or hides it.
void control_about(world* w, const char* one, const char* two);
// Whether the about screen is shown.
bool control_about_shown(const world* w);

// Reading the world.
struct control_clock {
  uint16_t time;  // minute of the day
  uint16_t day;   // day of the century
  uint16_t century;
};
control_clock control_time(const world* w);
uint32_t control_population(const world* w);
uint32_t control_capacity(const world* w);
int32_t control_selected(const world* w);      // -1 for none
void control_select(world* w, int32_t index);  // -1 for none; other values as given

// The brain display modes: 1 just fear, 2 just desire, anything else normal (3).
void control_brain_mode(world* w, uint8_t mode);
uint8_t control_brain_mode_of(const world* w);

// A name and its value, for the tables the front ends show and parse by.
struct control_name {
  const char* name;
  uint8_t value;
};
// The brain display modes by name, in the order of their values: "fear" 1, "desire" 2,
// "normal" 3. `count` receives how many there are.
const control_name* control_brain_modes(uint32_t* count);
// The state flags of a being's last cycle (control_being::state, the slot field
// "state"), by name: first "asleep", the value 0 of a being with no flag set, then
// "awake" 1, "hungry" 2, "swimming" 4, "eating" 8, "moving" 16, "speaking" 32 and
// "reproducing" 64, one bit each. `count` receives how many there are.
const control_name* control_state_flags(uint32_t* count);

// Threads of the brain pass, the caller's included; 0 means the CPUs this process
// may use. Never changes a result. The front ends take counts of 1 to
// CONTROL_THREADS_MOST from their users.
constexpr uint32_t CONTROL_THREADS_MOST = 64;
void control_threads(world* w, uint32_t count);

// Cycles run, beings born and beings died since the counts were last zeroed.
struct control_totals {
  uint64_t cycles;
  uint64_t births;
  uint64_t deaths;
};
control_totals control_totals_of(const world* w);
void control_totals_reset(world* w);

// The error list, oldest first; control_error gives "" past the end.
uint32_t control_error_count(const world* w);
const char* control_error(const world* w, uint32_t index);

// Scripts: loads one from a file's contents (changed in place, kept by the caller;
// the script before is dropped whether or not this one compiles): 0, or -1 with the
// reasons in the error list. Whether one is loaded now (a failing run drops it).
int32_t control_script(world* w, uint8_t* contents, int32_t length);
bool control_script_loaded(const world* w);

// Files. control_read reads a native file into the world (changed in place, kept by
// the caller): 0, after which the caller restarts with control_start::loaded; -1 with
// the world unchanged and the reasons in the error list.
enum class control_format : uint8_t { native = 0, xml = 1 };
int32_t control_read(world* w, uint8_t* contents, int32_t length);
// The whole file of the world as a new block (release with control_release) and its
// length; null when it cannot be made (the reason in the error list).
uint8_t* control_write(world* w, control_format format, int32_t* length);
void control_release(uint8_t* block);
// Writes the file at `path`, replacing it at once or not at all: 0, or -1 (errno set
// when the system refused, 0 when the file could not be made).
int32_t control_save(world* w, const char* path, control_format format);
// Replaces the file at `path` with `length` bytes at once or not at all: 0, or -1
// with errno set. The way every front end puts its own files on disk.
int32_t control_replace_file(const char* path, const uint8_t* data, size_t length);
// A long output written as it is made (the runner's time series and events): opened
// for a path ("-" is standard output; a device or a FIFO is written in place; any other
// target through a temporary file beside it), appended to in whole rows that reach the
// file at once, then committed (the temporary takes the target's name) or aborted (the
// temporary goes, the old target stays). The first failure is kept and every later call
// fails with it; errno tells why. A stream still open when it goes is aborted. Not for
// two threads at once.
struct file_stream;
struct control_stream {
  file_stream* stream = nullptr;  // the writer's own record, made by the first open
  control_stream() = default;
  control_stream(const control_stream&) = delete;
  control_stream& operator=(const control_stream&) = delete;
  ~control_stream();
};
// 0, or -1 with errno set (EINVAL for an empty path or a stream already open) and
// nothing on disk.
int32_t control_stream_open(control_stream* stream, const char* path);
// The same, but a regular or new file is written under its own name from the first row
// on (truncated at the open), so that its reader follows it (tail -f); commit syncs it,
// and an abort leaves the rows written so far.
int32_t control_stream_open_growing(control_stream* stream, const char* path);
// 0, or -1 with errno set the moment a write fails.
int32_t control_stream_append(control_stream* stream, const void* data, size_t length);
// Syncs and renames the temporary over the target; the stream is closed afterwards
// whatever happened. 0, or -1 with errno set and the old target whole.
int32_t control_stream_commit(control_stream* stream);
// Closes the stream and removes its temporary; safe on a closed stream.
void control_stream_abort(control_stream* stream);
// The live temporary files of every writer in the process (streams, replaced files,
// movies in the making): SIGINT and SIGTERM remove them once this is installed (call it
// early, from the main thread; later calls do nothing; 0, or -1 with errno set), and
// control_temporary_remove_all removes them at once (async-signal-safe, for a front
// end's own signal handler).
int32_t control_temporary_cleanup_install();
void control_temporary_remove_all();

// One frame of both views written as PNG pictures (each path may be null): 0, or -1
// with "Terrain picture not written" or "Map picture not written" recorded. With
// `reasons`, reasons[0] and reasons[1] receive the errno of the terrain's and the map's
// failed write (EIO when the encoder failed; 0 for one written or not asked for).
int32_t control_pictures(world* w, uint8_t weather, const char* terrain_path, const char* map_path,
                         int* reasons = nullptr);

// The outputs this build was made with, by name: "png" (control_pictures), "checkpoint"
// (control_checkpoint_write, _save, _read, control_resume) and "movie" (control_movie_*).
// `count` receives how many there are.
const char* const* control_outputs(uint32_t* count);

// The figures a run is summed up by: what the runner prints as its summary.
struct control_summary {
  uint16_t genetics[2];
  uint16_t time;
  uint16_t day;
  uint16_t century;
  uint32_t number_beings;
  uint32_t max_beings;
  int32_t selected_being;
  uint32_t ratio_female;
  uint32_t ratio_male;
  uint32_t sample_cycles;
  uint32_t land_cells;    // map cells at or above the water line
  uint64_t map_sum;       // the sum of every height
  int64_t weather_sum;    // the sum of every cell's pressure
  int32_t weather_total;  // the weather's running total
  uint64_t brain_sum;     // the sum of every byte of the brain region
  // Field by field: the record has padding, which neither a copy nor memcmp respects.
  bool operator==(const control_summary&) const = default;
};
// All zero (but max_beings and selected_being) before the first start.
control_summary control_summarise(const world* w);

// Movies of the views: one frame appended at a time to a file whose kind follows its
// extension (.gif and .mkv exact, .mp4 and .webm small), made under a temporary name
// and renamed when closed, so a broken run leaves no half movie under the name.
enum class control_movie_view : uint8_t { both = 0, terrain = 1, map = 2 };
struct control_movie;
constexpr size_t CONTROL_MOVIE_ERROR = 512;  // bytes of a message buffer for these calls
constexpr int32_t CONTROL_MOVIE_FPS = 25;    // the frame rate when none is asked for
// Opens a movie of `view` (both: 768 x 512, the terrain view at the left, the map view
// at the top right, the rest black) at `fps` frames a second. Null with a sentence in
// `error` when the target or the rate cannot be had; nothing is made then.
control_movie* control_movie_open(const char* path, control_movie_view view, int32_t fps, char* error);
// Draws a frame as the runner's pictures are drawn (the brain view at turn 0 and tilt
// 118; the world's own turn and tilt are kept) and appends it. 0, or -1 with the reason.
int32_t control_movie_draw(world* w, control_movie* movie, uint8_t weather, char* error);
// Appends the views as they stand, without drawing: the desktop app's frame.
int32_t control_movie_capture(world* w, control_movie* movie, char* error);
uint64_t control_movie_frames(const control_movie* movie);
// Finishes the file and gives it its name; frees the movie in every case. 0 or -1.
int32_t control_movie_close(control_movie* movie, char* error);
// Stops without a movie and removes the temporary; null is accepted.
void control_movie_abort(control_movie* movie);

// Stopping a script: drops the loaded script, if any, so every being takes the
// built-in step from the next cycle on. The error list is left as it is.
void control_script_stop(world* w);

// The world's memory for front ends that show it as arrays without copying (Python).
// Each pointer is into the work allocation: null before the first start, valid while
// the world holds its memory (control_read and every control_init keep it in place;
// control_close and control_free end it) and changing as the world runs. Read only:
// the engine keeps ranges and references in these records that outside writes would
// break.
constexpr uint32_t CONTROL_BEING_BYTES = 40;    // one being slot
constexpr uint32_t CONTROL_BRAIN_CUBE = 32768;  // cell (x, y, z) is byte x + 32 y + 1024 z
// The 256 x 256 height map, byte column + 256 * row.
const uint8_t* control_map(const world* w);
// The 128 x 128 weather cells: the pressure of cell (x, y) is word 256 x + 2 y, its
// change the word after; word 32768 is the running total.
const int32_t* control_weather(const world* w);
// The being slots, CONTROL_BEING_BYTES apart; the living ones are the first
// control_population of them.
const uint8_t* control_beings(const world* w);
// A cube of the brain of living slot `index`: the current one, or with `previous` the
// one before the last step; null when the slot is not living or has no brain. The two
// cubes of a brain take turns in its memory, so a pointer kept over a step points at
// the other cube: ask again after every step.
const uint8_t* control_brain(const world* w, uint32_t index, bool previous);

// A named field of a being slot: unsigned values of `width` bytes (1, 2 or 4) in the
// machine's byte order, `count` of them in a row, `offset` bytes into the slot.
struct control_field {
  const char* name;
  uint32_t offset;
  uint8_t width;
  uint8_t count;
};
// The fields of a being slot in offset order (the slot's unused bytes and its brain
// reference are left out); `count` receives how many there are.
const control_field* control_being_fields(uint32_t* count);

// Checkpoints: everything a world is, so that a world read back goes on exactly as if
// it had never stopped, and where the runner that wrote it stood (its timer's start
// second and the ticks it had run; a front end without a timer gives zeros).
struct control_position {
  uint32_t start;
  uint64_t ticks;
};
// Whether file contents open with the checkpoint's magic word (and so are no native file).
bool control_is_checkpoint(const uint8_t* contents, size_t length);
// The checkpoint of a started world as a new block (release with control_release) and
// its length; null with "Checkpoint not written" in the error list when it cannot be made.
uint8_t* control_checkpoint_write(world* w, control_position position, size_t* length);
// Writes the checkpoint at `path`, replacing the file at once or not at all: 0, or -1
// (errno set when the system refused, 0 when the checkpoint could not be made).
int32_t control_checkpoint_save(world* w, const char* path, control_position position);
// Reads a checkpoint's bytes into w, started or not: 0 with *position where its runner
// stood; or -1 with *reason a sentence saying why and w untouched, error list included.
// The world's threads setting stays its own.
int32_t control_checkpoint_read(world* w, const uint8_t* contents, size_t length, control_position* position,
                                const char** reason);
// Reads the checkpoint file at `path` the same way; a file that cannot be read gives -1
// with errno set and the reason "the file cannot be read", any other refusal errno 0
// (memory refused for the file's bytes among them, with the reason the reader gives
// when the memory for the world is refused). A file longer than any checkpoint can be
// is refused unread (EFBIG), a pipe or a device after reading one byte more.
int32_t control_resume(world* w, const char* path, control_position* position, const char** reason);

// Events, serials and gene counts: what the world reports of its beings' lives,
// outside the native file. Listening, reading serials and counting genes never change
// a byte of the simulation.

// What a listener hears: a birth as the child takes its slot, a meeting as a being on
// land faces a visible being of the other sex and speaks to it, a death as the dead
// being leaves its slot (old age: the midnight age loss struck it in that cycle).
enum class control_event_kind : uint8_t { birth = 0, death = 1, meeting = 2 };
enum class control_death_cause : uint8_t { no_energy = 0, old_age = 1 };

// One event. Fields that do not belong to the kind are 0. Slots are those of the
// moment of the event; a serial names one being for the whole run (1 and up, numbered
// in slot order at every start, then one a birth). The identity code holds the eight
// two-bit genes, gene 0 (bits 0, 1) the sex: 3 female.
struct control_event {
  uint64_t cycle;           // cycles since the totals were zeroed, this one included
  uint64_t serial;          // the child, the dead or the speaker
  uint64_t mother_serial;   // birth
  uint64_t father_serial;   // birth
  uint64_t partner_serial;  // meeting: the being spoken to
  uint32_t slot;
  uint32_t mother_slot;
  uint32_t father_slot;
  uint32_t partner_slot;
  uint32_t age_days;  // death: days since birth, modulo the century
  uint16_t id_number;
  uint16_t mother_id;
  uint16_t father_id;
  uint16_t partner_id;
  uint16_t x;  // position at the event, 64 units a map cell
  uint16_t y;
  uint16_t energy;  // death: energy going into the tidy-up of its last cycle
  control_event_kind kind;
  control_death_cause cause;
};

// A listener: `call` gets `context` and the event, valid only for the call, on the
// thread that advances the world, in the order the events happen. It must not change
// the world.
struct control_listener {
  void (*call)(void* context, const control_event* event);
  void* context;
};
// Attaches the listener, which the caller keeps alive while it is attached, in place
// of any before; null detaches. Without one the engine spends nothing on events, and
// with one it asks for no memory.
void control_listen(world* w, const control_listener* listener);

// The serial and the identity code of the being in slot `index`; 0 for a slot past
// the population or before the first start.
uint64_t control_serial(const world* w, uint32_t index);
uint16_t control_identity(const world* w, uint32_t index);

// For each of the eight genes, how many living beings carry each of its four values.
struct control_genes {
  uint32_t counts[8][4];
};
control_genes control_gene_counts(const world* w);

// Diagnostics of the inputs: bounded reading, what a load did, where a script stops.
// None of these changes what is loaded, compiled or run; they only tell of it.

// Reading an input from disk. A native file that keeps more than control_input_limit
// bytes once its comments and white space are gone cannot be the file of any world of
// w's capacity as the writer writes it (comments and white space are dropped as they
// are read, so they never count); a script larger than its limit cannot compile (its
// code part holds at most 65535 bytes, and a token of up to 30 characters makes two of
// them), and is refused after reading at most one byte more than the limit (a regular
// file by its size, unread). A checkpoint's limit is the largest checkpoint of any
// world, whatever w's capacity.
enum class control_input : uint8_t { simulation = 0, script = 1, checkpoint = 2 };
uint64_t control_input_limit(const world* w, control_input kind);
constexpr int32_t CONTROL_INPUT_WAIT_MS = 10000;  // the wait for a FIFO's or device's next byte
enum class control_input_result : uint8_t { read = 0, failed = 1, too_large = 2, no_data = 3 };
struct control_input_file {
  control_input_result result;
  int error;                   // errno when failed
  uint64_t size;               // bytes read (a native file: bytes kept); a script refused unread: its size
  std::vector<uint8_t> bytes;  // the input when read (a native file without its comments and layout)
};
// Reads the input of that kind at `path` with its bound. A FIFO, a pipe or a device is
// read until its end or until nothing came for `wait_ms` (no_data; a FIFO that gets no
// writer ends so), never waiting longer for a writer. A folder fails with EISDIR.
control_input_file control_read_input(const world* w, control_input kind, const char* path, int32_t wait_ms);
// The same with the limit given, for a reader on another thread than the world's: the
// limit is control_input_limit(w, kind), taken where the world lives.
control_input_file control_read_input_limited(control_input kind, const char* path, uint64_t limit, int32_t wait_ms);
// Why a read that is not control_input_result::read gave nothing usable: one sentence
// without the file's name, such as "it is 30000 bytes, more than the 24365 bytes a
// simulation file of 151 beings can be".
std::string control_input_reason(const world* w, control_input kind, const control_input_file& input, int32_t wait_ms);

// What an accepted native file did when control_read_reported read it.
struct control_read_report {
  uint32_t beings;   // being records loaded
  uint32_t records;  // being records begun: one more when the data ended inside one
  bool nul;          // a NUL byte ended the data, as the end of the file does
  bool cut;          // the data ended inside a record, which was not loaded
  bool cut_being;    // that record was a being's (else the land's)
  uint32_t unread;   // bytes after the NUL byte (comments and layout removed), never read
  bool time_high;    // the clock's minute is above 1439 (kept as read)
  bool day_high;     // its day is above 36399 (kept as read)
  uint16_t time;
  uint16_t day;
  uint32_t speed_high;     // beings with a speed above 39 (kept as read)
  uint32_t speed_first;    // the first one's slot
  uint32_t position_high;  // beings with a coordinate above 16383 (kept as read)
  uint32_t position_first;
  bool operator==(const control_read_report&) const = default;  // field by field, past the padding
};
// control_read with the report filled (zero when the file is refused).
int32_t control_read_reported(world* w, uint8_t* contents, int32_t length, control_read_report* report);
// Loads a native file as File Open does: control_read_reported, then, when the file
// was accepted, the restart with control_start::loaded that regenerates the island
// from the loaded seeds and keeps the loaded clock and beings. 0 with the report filled
// (the restart empties the error list); -1 with the world unchanged, the reasons in
// the error list and the report zero. The report may be null.
int32_t control_load(world* w, uint8_t* contents, int32_t length, control_read_report* report);
// Why the reader refused a file, for a person: `contents` are the file's bytes as they
// were before the reader had them (it changes them in place), `errors_before` the
// error count before it read. A checkpoint is named as one; a file of more beings than
// the world has slots gives `slots_needed`, the capacity that would take it (0 when no
// world can); a refusal the reader recorded messages for has those (`text` empty); one
// it recorded none for gets its reason in `text`.
enum class control_refusal_kind : uint8_t { checkpoint, too_many_beings, messages, other };
struct control_refusal {
  control_refusal_kind kind;
  uint32_t beings;        // too_many_beings: being records in the file
  uint32_t slots_needed;  // too_many_beings: the --max-beings that holds them, or 0
  std::string text;       // other: the reason as a sentence without the file's name
};
control_refusal control_read_refusal(const world* w, const uint8_t* contents, size_t length, uint32_t errors_before);

// The report as sentences for a person, one per finding; none for a file that loaded
// whole with every value in range.
std::vector<std::string> control_read_notes(const control_read_report& report);

// Script diagnostics. control_script_noted loads like control_script (the same code,
// the same messages) and tells where compiling stopped and what looks wrong.
// A script that compiles is also walked for the failure that every run of it meets,
// whatever the being and the world (`fails`).
enum class control_note : uint8_t { unread = 0, open_block = 1, stray_close = 2, unset = 3 };
struct control_script_note {
  control_note kind;
  uint32_t line;    // of the text as given, from 1
  uint32_t column;  // in bytes, from 1
  char name[32];    // unread, unset: the name assigned and never read, or read and never set
  char hint[32];    // unread, unset: a predefined name it may be a misspelling of, or ""
};
struct control_script_report {
  bool stopped;  // compiling stopped at a known token (line, column, token)
  uint32_t line;
  uint32_t column;
  char token[40];
  uint32_t count;  // warnings found; the first 32 are in notes, in text order
  control_script_note notes[32];
  bool fails;  // every run fails at this statement, with these messages
  uint32_t fails_line;
  uint32_t fails_column;
  char fails_message[97];
};
int32_t control_script_noted(world* w, uint8_t* contents, int32_t length, control_script_report* report);
// The report as lines for standard error or a message log, each starting with
// "name:line:column: " ("line:column: " for an empty name): the stop with the first message listed since `errors_before`
// ("walk.zs:3:7: Unknown syntax near \"=-\""), the failure of every run ("walk.zs:2:3:
// Wrong end (every run of the script fails here)"), then the warnings.
std::vector<std::string> control_script_lines(const world* w, const control_script_report& report,
                                              uint32_t errors_before, const std::string& name);
// Where the loaded script's last failing run stopped: the being's slot, the source line
// (0 unless loaded by control_script_noted) and the cycle, counted as
// control_totals_of counts cycles (1 for the first after control_totals_reset), and
// the messages that run listed, joined by ", ".
struct control_script_failure {
  bool failed;  // a run failed since the script was loaded
  uint32_t being;
  uint32_t line;
  uint64_t cycle;
  std::string message;
  uint32_t column;  // of the failing statement's token, 0 with the line
};
control_script_failure control_script_failed(const world* w);

// Capacity: the being slots of the work allocation, chosen before the first start.
// control_capacity_request sets the slots the next first start asks for: exactly
// CONTROL_CAPACITY_LEAST .. CONTROL_CAPACITY_MOST, or 0 for the default request (151
// slots); any other count gives false and leaves the request as it was. A request the
// machine refuses shrinks by a quarter at a time, as the default one does, so
// control_capacity after the start tells what was had. The start-up population is a
// quarter of the capacity; a file of as many beings as the capacity is refused.
constexpr uint32_t CONTROL_CAPACITY_LEAST = 8;
constexpr uint32_t CONTROL_CAPACITY_MOST = 20000;
bool control_capacity_request(world* w, uint32_t slots);
// The slots the next first start asks for (151 with the default request).
uint32_t control_capacity_requested(const world* w);
