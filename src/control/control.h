// The control layer: the one way the front ends (desktop app, runner, Python) make a
// world, start it, advance it, hand it their input and read what they show. A world
// is opaque here: the front ends never see its records. The desktop app ticks with
// control_simulate (cycle and frame); the runner uses control_advance (no drawing).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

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
control_region control_cursor(uint8_t identification, int32_t x, int32_t y, uint8_t option,
                              uint8_t ignore_bounds);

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
  uint16_t time;     // minute of the day
  uint16_t day;      // day of the century
  uint16_t century;
};
control_clock control_time(const world* w);
uint32_t control_population(const world* w);
uint32_t control_capacity(const world* w);
int32_t control_selected(const world* w);     // -1 for none
void control_select(world* w, int32_t index); // -1 for none; other values as given

// The brain display modes: 1 just fear, 2 just desire, anything else normal (3).
void control_brain_mode(world* w, uint8_t mode);
uint8_t control_brain_mode_of(const world* w);

// Threads of the brain pass, the caller's included; 0 means the CPUs this process
// may use. Never changes a result.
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
// One frame of both views written as PNG pictures (each path may be null): 0, or -1
// with "Terrain picture not written" or "Map picture not written" recorded.
int32_t control_pictures(world* w, uint8_t weather, const char* terrain_path, const char* map_path);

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
};
// All zero (but max_beings and selected_being) before the first start.
control_summary control_summarise(const world* w);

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
