// Making, starting and advancing worlds, the input handling and the readings of the
// control layer. The front ends never touch the simulation records themselves: they
// call these functions, which alone include the engine's and the outputs' headers.
#include "control/control.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

#include "being/being.h"
#include "brain/brain.h"
#include "draw/draw.h"
#include "files/atomic.h"
#include "files/file.h"
#include "files/input.h"
#include "output/checkpoint.h"
#include "output/outputs.h"
#include "output/png.h"
#include "script/notes.h"
#include "script/sketch.h"
#include "sim/sim.h"
#include "util/error.h"

// Carries the front ends' requests to the engine, the files, the scripts and the drawing, and
// hands the results back in the control layer's own types. A world comes from control_new, which
// gives null when memory is refused, and is then started afresh, read from a file or resumed from
// a checkpoint. Cycles, keys and the mouse change it, and the readings report on it. The records,
// the selection, the errors and the listener are kept in the world, so the calls share them.
// Structures mirrored from the engine are checked against it during the build.
world* control_new() { return new (std::nothrow) world; }

void control_free(world* w) { delete w; }

void control_init(world* w, control_start kind, uint32_t seed) {
  draw_error(w, nullptr);
  // The kind is passed on by its value, so control_start and sim_start have to number their kinds
  // alike.
  sim_init(w, static_cast<sim_start>(kind), seed, SIM_LAND_OFFSET, SIM_SCRATCH_OFFSET);
}

void control_close(world* w) { sim_close(w); }

bool control_started(const world* w) { return w->offbuffer != nullptr; }

// Runs one cycle without drawing. Only a pause of exactly 1 holds the world still, and real_time
// takes the new ticks even then.
void control_advance(world* w, uint8_t pause, uint32_t ticks) {
  w->sim.real_time = ticks;
  if (pause != 1) sim_cycle(w);
}

// The frame but its brain view is drawn while the pool's other threads step the
// brains, which it does not read: the drawing and the memory-bound pass overlap.
void control_simulate(world* w, uint8_t weather, uint8_t pause, uint32_t ticks) {
  if (w->offbuffer == nullptr) return;  // no world was made: nothing to run or draw
  w->sim.real_time = ticks;
  if (pause != 1) sim_cycle_start(w);
  draw_scene(w, weather);
  // Called on a paused frame too, where no cycle was started. It has to stay ahead of the brain
  // view, because the brains may still be changing until it returns.
  sim_cycle_finish(w);
  draw_brain_view(w);
}

void control_draw(world* w, uint8_t weather) {
  if (w->offbuffer != nullptr) draw_cycle(w, weather);
}

// The selected being, or null when there is no selection or no being alive (a file
// holding no beings leaves selection 0 pointing at an empty slot).
static being_record* control_selected_being(world* w) {
  const sim_record& sim = w->sim;
  if (sim.beings == nullptr || sim.selected_being < 0) return nullptr;
  // With 5 beings alive, index 4 is the last one accepted. The sign was tested above, so the cast
  // keeps the value.
  if (static_cast<uint32_t>(sim.selected_being) >= sim.number_beings) return nullptr;
  return &sim.beings[sim.selected_being];
}

void control_key(world* w, uint8_t identification, uint16_t key_code) {
  sim_record& sim = w->sim;
  being_record* being = control_selected_being(w);
  if (being == nullptr) return;
  // Cannot be zero here: a selected being was found, so at least one is alive and the remainders
  // below have a valid divisor.
  const uint32_t count = sim.number_beings;
  const uint32_t selected = static_cast<uint32_t>(sim.selected_being);
  switch (key_code) {
    case CONTROL_KEY_LEFT:
    case CONTROL_KEY_RIGHT:
    case CONTROL_KEY_UP:
    case CONTROL_KEY_DOWN:
      // In the map view an arrow picks one of four directions. In any other view left and right
      // turn the being, and up and down walk it forwards or back.
      if (identification == CONTROL_MAP_VIEW) {
        being_move(being, 31 - key_code, being_move_kind::nudge);  // 3 left, 2 right, 1 up, 0 down
      } else if (key_code == CONTROL_KEY_LEFT) {
        being_move(being, 1, being_move_kind::turn);
      } else if (key_code == CONTROL_KEY_RIGHT) {
        being_move(being, -1, being_move_kind::turn);
      } else {
        being_move(being, key_code == CONTROL_KEY_UP ? 32 : -32, being_move_kind::walk);
      }
      break;
    // With the option key, left and right turn the being in every view, so this is the way to turn
    // it in the map view.
    case CONTROL_KEY_OPTION + CONTROL_KEY_LEFT: being_move(being, 1, being_move_kind::turn); break;
    case CONTROL_KEY_OPTION + CONTROL_KEY_RIGHT: being_move(being, -1, being_move_kind::turn); break;
    // Wraps round at the end: with 5 beings, slot 4 is followed by slot 0.
    case CONTROL_KEY_NEXT: sim.selected_being = static_cast<int32_t>((selected + 1) % count); break;
    // The count is added before 1 is taken off, because the numbers are unsigned: from slot 0 of 5
    // this gives (0 + 5 - 1) % 5 = 4.
    case CONTROL_KEY_PREVIOUS: sim.selected_being = static_cast<int32_t>((selected + count - 1) % count); break;
    default: break;
  }
}

// Map view: the nearest being to cell (x, y) by squared distance in cells; only one
// within 30 is taken, the lowest slot wins a tie, and a far click keeps the selection.
static void control_select_near(sim_record& sim, int32_t x, int32_t y) {
  // Starting from the present selection is what keeps it when no being is near enough.
  int32_t best = sim.selected_being;
  // The test below is strict, so 31 lets in distances up to 30: offsets of 5 and 2 cells give 29
  // and are taken, while 4 and 4 give 32 and are not.
  int64_t best_distance = 31;
  for (uint32_t i = 0; i < sim.number_beings; i++) {
    // A cell is 64 units wide, so the shift turns a position into its cell: 703 lies in cell 10.
    const int64_t dx = static_cast<int64_t>(sim.beings[i].x >> 6) - x;
    const int64_t dy = static_cast<int64_t>(sim.beings[i].y >> 6) - y;
    const int64_t d = dx * dx + dy * dy;
    if (d < best_distance) {
      best = static_cast<int32_t>(i);
      best_distance = d;
    }
  }
  sim.selected_being = best;
}

// Gives the first position of a cell, so cell 3 becomes 192. The product is made in 64 bits and
// clamped before it is narrowed: cell -2 gives 0, and a cell far to the right gives
// BEING_POSITION_MAX instead of wrapping round in 16 bits.
static uint16_t control_place(int32_t cell) {
  const int64_t position = static_cast<int64_t>(cell) * 64;
  return static_cast<uint16_t>(position < 0 ? 0 : position > BEING_POSITION_MAX ? BEING_POSITION_MAX : position);
}

void control_mouse(world* w, uint8_t identification, int32_t x, int32_t y, uint8_t option) {
  // While the about text is shown, a click in the terrain view only closes it. This comes before
  // the selection is looked at, so it works with no being selected too.
  if (identification == CONTROL_TERRAIN_VIEW && w->check_about == 1) {
    w->check_about = 0;
    return;
  }
  being_record* being = control_selected_being(w);
  if (being == nullptr) return;
  if (identification == CONTROL_MAP_VIEW) {
    if (option == 0) {
      control_select_near(w->sim, x, y);
    } else {
      being->x = control_place(x);
      being->y = control_place(y);
    }
    return;
  }
  if (identification != CONTROL_TERRAIN_VIEW) return;
  // The bounds are ignored, so a position outside the view still counts: (600, 100) sums to 700
  // with x above y and turns the being to the right.
  switch (control_cursor(CONTROL_TERRAIN_VIEW, x, y, option, 1)) {
    case control_region::lower: being_move(being, -32, being_move_kind::walk); break;
    case control_region::upper: being_move(being, 32, being_move_kind::walk); break;
    case control_region::left: being_move(being, 1, being_move_kind::turn); break;
    case control_region::right: being_move(being, -1, being_move_kind::turn); break;
    // The mask keeps the tilt between 0 and 255 and lets it wrap: one step down from 0 gives 255.
    case control_region::tilt_down: w->tilt_z = (w->tilt_z - 1) & 255; break;
    case control_region::tilt_up: w->tilt_z = (w->tilt_z + 1) & 255; break;
    default: break;
  }
}

control_region control_cursor(uint8_t identification, int32_t x, int32_t y, uint8_t option, uint8_t ignore_bounds) {
  const int32_t size = identification == CONTROL_TERRAIN_VIEW ? CONTROL_TERRAIN_SIZE : CONTROL_MAP_SIZE;
  // With the bounds in force a position outside is refused before the view is considered, so
  // other_view is given only for positions inside the map's square.
  if (ignore_bounds == 0 && !(x >= 0 && x < size && y >= 0 && y < size)) return control_region::none;
  if (identification != CONTROL_TERRAIN_VIEW) return control_region::other_view;
  if (option != 0) {
    // With the option key only the columns 129 to 383 act: rows down to 127 tilt up, rows 128 to
    // 255 tilt down and the lower half does nothing.
    if (x < 129 || x > 383) return control_region::none;
    if (y <= 127) return control_region::tilt_up;  // top quarter of the middle band
    if (y <= 255) return control_region::tilt_down;
    return control_region::none;
  }
  // The diagonals split the square into four triangles; x + y is summed in 64 bits
  // so that positions handed in from far outside the view cannot overflow.
  if (static_cast<int64_t>(x) + y > 512) return x > y ? control_region::right : control_region::lower;
  // The points on or above the other diagonal: (100, 200) is left and (200, 100) is upper. Ties go
  // to the left, as at (256, 256), whose sum of 512 does not pass the test above.
  return x <= y ? control_region::left : control_region::upper;
}

const uint8_t* control_view(world* w, uint8_t identification) { return draw_pointer(w, identification); }

void control_palette(uint16_t* palette) { draw_init(palette); }

void control_about(world* w, const char* one, const char* two) { draw_about(w, one, two); }

bool control_about_shown(const world* w) { return w->check_about == 1; }

control_clock control_time(const world* w) {
  const land_record* land = w->sim.land;
  // Before a world has its land the clock reads zero in all its fields.
  if (land == nullptr) return control_clock{};
  return control_clock{land->time, land->day, land->century};
}

uint32_t control_population(const world* w) { return w->sim.number_beings; }
uint32_t control_capacity(const world* w) { return w->sim.max_beings; }
int32_t control_selected(const world* w) { return w->sim.selected_being; }
// Stored as given, without a check. For keys and the mouse, control_selected_being treats an index
// outside the living as no selection.
void control_select(world* w, int32_t index) { w->sim.selected_being = index; }

void control_brain_mode(world* w, uint8_t mode) {
  // Any value but 1 and 2 gives the normal view. These two numbers are written out here, while
  // control_brain_mode_of and the table below use the values of brain_mode, so a change to that
  // enum has to be carried over by hand.
  w->braindisplay = mode == 1 ? brain_mode::fear : mode == 2 ? brain_mode::desire : brain_mode::normal;
}
uint8_t control_brain_mode_of(const world* w) { return static_cast<uint8_t>(w->braindisplay); }

const control_name* control_brain_modes(uint32_t* count) {
  // Static, so the pointer handed out stays valid for the whole run and the caller has nothing to
  // free.
  static constexpr control_name modes[] = {
      {"fear", static_cast<uint8_t>(brain_mode::fear)},
      {"desire", static_cast<uint8_t>(brain_mode::desire)},
      {"normal", static_cast<uint8_t>(brain_mode::normal)},
  };
  *count = static_cast<uint32_t>(std::size(modes));
  return modes;
}

const control_name* control_state_flags(uint32_t* count) {
  static constexpr control_name flags[] = {
      {"asleep", BEING_STATE_ASLEEP},     {"awake", BEING_STATE_AWAKE},
      {"hungry", BEING_STATE_HUNGRY},     {"swimming", BEING_STATE_SWIMMING},
      {"eating", BEING_STATE_EATING},     {"moving", BEING_STATE_MOVING},
      {"speaking", BEING_STATE_SPEAKING}, {"reproducing", BEING_STATE_REPRODUCING},
  };
  *count = static_cast<uint32_t>(std::size(flags));
  return flags;
}

void control_threads(world* w, uint32_t count) { brain_threads(w, count); }

control_totals control_totals_of(const world* w) {
  return control_totals{w->totals.cycles, w->totals.births, w->totals.deaths};
}
// Clears cycles, births and deaths together. A caller that keeps earlier totals to subtract from,
// as runner_stats does, has to read them again afterwards, or its unsigned differences wrap.
void control_totals_reset(world* w) { w->totals = sim_counts{}; }

uint32_t control_error_count(const world* w) { return w->errors.number_errors; }
const char* control_error(const world* w, uint32_t index) {
  // An index past the end gives an empty text and not null, so the result can be printed or
  // compared without a test.
  return index < w->errors.number_errors ? w->errors.error_array[index] : "";
}

int32_t control_script(world* w, uint8_t* contents, int32_t length) { return sim_interpret(w, contents, length); }
bool control_script_loaded(const world* w) { return w->interpret != nullptr; }

int32_t control_read(world* w, uint8_t* contents, int32_t length) { return sim_filein(w, contents, length); }

uint8_t* control_write(world* w, control_format format, int32_t* length) {
  return format == control_format::xml ? sim_fileoutXML(w, length) : sim_fileout(w, length);
}
// The counterpart for blocks handed to a caller. control_checkpoint_save frees its own block by
// the same io_free.
void control_release(uint8_t* block) { io_free(block); }

int32_t control_save(world* w, const char* path, control_format format) {
  return file_save(w, path, format == control_format::xml ? sim_fileoutXML : sim_fileout);
}

int32_t control_replace_file(const char* path, const uint8_t* data, size_t length) {
  return file_write_atomic(path, data, length);
}

// The stream owns its record. One that was never opened holds null, on which delete does nothing.
control_stream::~control_stream() { delete stream; }

namespace {
// The stream's own record, made at its first opening; null with ENOMEM when refused.
file_stream* control_stream_made(control_stream* stream) {
  // Made once and kept, so a second opening uses the same record again.
  if (stream->stream == nullptr) stream->stream = new (std::nothrow) file_stream;
  // Set by hand because callers print the system's reason from errno, and a nothrow new that fails
  // need not set it.
  if (stream->stream == nullptr) errno = ENOMEM;
  return stream->stream;
}
}  // namespace

int32_t control_stream_open(control_stream* stream, const char* path) {
  file_stream* made = control_stream_made(stream);
  return made != nullptr ? file_stream_open(made, path) : -1;
}

int32_t control_stream_open_growing(control_stream* stream, const char* path) {
  file_stream* made = control_stream_made(stream);
  return made != nullptr ? file_stream_open_growing(made, path) : -1;
}

int32_t control_stream_append(control_stream* stream, const void* data, size_t length) {
  // Reached when no opening ever made the record. Setting errno gives the caller a reason to
  // print, as with a failure of the system.
  if (stream->stream == nullptr) {
    errno = EBADF;
    return -1;
  }
  return file_stream_append(stream->stream, data, length);
}

int32_t control_stream_commit(control_stream* stream) {
  if (stream->stream == nullptr) {
    errno = EBADF;
    return -1;
  }
  return file_stream_commit(stream->stream);
}

void control_stream_abort(control_stream* stream) {
  // Aborting a stream that was never opened does nothing, so a caller can do it on any path out.
  if (stream->stream != nullptr) file_stream_abort(stream->stream);
}

int32_t control_temporary_cleanup_install() { return file_temporary_cleanup_install(); }

void control_temporary_remove_all() { file_temporary_remove_all(); }

int32_t control_pictures(world* w, uint8_t weather, const char* terrain_path, const char* map_path, int* reasons) {
  return png_snapshot(w, weather, terrain_path, map_path, reasons);
}

const char* const* control_outputs(uint32_t* count) { return output_names(count); }

control_summary control_summarise(const world* w) {
  const sim_record& sim = w->sim;
  control_summary c{};
  c.number_beings = sim.number_beings;
  c.max_beings = sim.max_beings;
  c.selected_being = sim.selected_being;
  c.ratio_female = sim.ratio_female;
  c.ratio_male = sim.ratio_male;
  c.sample_cycles = sim.sample_cycles;
  const land_record* land = sim.land;
  // Without land only the counts and settings read above are filled in. The clock, the genetics
  // and the sums stay at zero.
  if (land == nullptr) return c;
  c.genetics[0] = land->genetics[0];
  c.genetics[1] = land->genetics[1];
  c.time = land->time;
  c.day = land->day;
  c.century = land->century;
  // Goes through all 65,536 map bytes. One of 128 or more counts as a land cell, while the sum
  // takes every byte, so it also shows changes that leave the number of land cells alone.
  for (uint32_t i = 0; i < 65536; i++) {
    c.land_cells += land_map(land)[i] >= 128;
    c.map_sum += land_map(land)[i];
  }
  // Only the even-numbered words go into this sum, so a change in an odd one does not show in it.
  for (uint32_t i = 0; i < WEATHER_WORDS; i += 2) c.weather_sum += sim.weather[i];
  c.weather_total = sim.weather[WEATHER_TOTAL];
  // The brains lie directly behind the last slot, so their start follows from max_beings and not
  // from number_beings.
  const uint8_t* brains = reinterpret_cast<const uint8_t*>(sim.beings + sim.max_beings);
  // Covers the brain blocks of empty slots as well as those of the living. The product is made in
  // 64 bits because it grows with the capacity.
  for (uint64_t i = 0; i < uint64_t{BRAIN_BYTES} * sim.max_beings; i++) c.brain_sum += brains[i];
  return c;
}

void control_script_stop(world* w) { sketch_release(w); }

const uint8_t* control_map(const world* w) { return w->sim.land == nullptr ? nullptr : land_map(w->sim.land); }

const int32_t* control_weather(const world* w) { return w->sim.weather; }

const uint8_t* control_beings(const world* w) { return reinterpret_cast<const uint8_t*>(w->sim.beings); }

const uint8_t* control_brain(const world* w, uint32_t index, bool previous) {
  // Null for a slot that holds no living being. Otherwise the caller gets the engine's own
  // pointer, to either the present or the previous brain state, and no copy is made here.
  if (w->sim.beings == nullptr || index >= w->sim.number_beings) return nullptr;
  uint8_t* block = being_brain(w, &w->sim.beings[index]);
  return previous ? brain_previous(w, block) : brain_current(w, block);
}

// The front ends get the beings as plain bytes from control_beings and step through them by this
// size, so a record that grows has to stop the build.
static_assert(sizeof(being_record) == CONTROL_BEING_BYTES, "the slot size the front ends are told");
static_assert(BRAIN_CUBE == CONTROL_BRAIN_CUBE, "the cube size the front ends are told");

// One row holds the field's name, its offset, the bytes of one element and the number of elements.
// The member's size is divided by the count, so the count has to be the array's length in
// being_record: 2 for seed, 6 for brain_state.
#define CONTROL_FIELD(name, count) \
  control_field { #name, offsetof(being_record, name), sizeof(being_record::name) / (count), count }
static constexpr control_field control_being_table[] = {
    CONTROL_FIELD(x, 1),      CONTROL_FIELD(y, 1),           CONTROL_FIELD(facing, 1),        CONTROL_FIELD(speed, 1),
    CONTROL_FIELD(energy, 1), CONTROL_FIELD(id_number, 1),   CONTROL_FIELD(date_of_birth, 1), CONTROL_FIELD(speak, 1),
    CONTROL_FIELD(seed, 2),   CONTROL_FIELD(brain_state, 6), CONTROL_FIELD(state, 1),
};
#undef CONTROL_FIELD

const control_field* control_being_fields(uint32_t* count) {
  *count = static_cast<uint32_t>(std::size(control_being_table));
  return control_being_table;
}

bool control_is_checkpoint(const uint8_t* contents, size_t length) { return checkpoint_is(contents, length); }

// The block returned belongs to the caller. It is null when no checkpoint could be made, which
// control_checkpoint_save tests for.
uint8_t* control_checkpoint_write(world* w, control_position position, size_t* length) {
  const checkpoint_position at{position.start, position.ticks};
  return checkpoint_out(w, &at, length);
}

int32_t control_checkpoint_save(world* w, const char* path, control_position position) {
  size_t length = 0;
  uint8_t* block = control_checkpoint_write(w, position, &length);
  if (block == nullptr) {
    // No system call is to blame here, so errno is cleared and a caller does not print the reason
    // of some older failure.
    errno = 0;
    return -1;
  }
  const int32_t result = file_write_atomic(path, block, length);
  // Freeing the block may change errno, so the reason of the write is kept across it for the
  // caller.
  const int saved = errno;
  io_free(block);
  errno = saved;
  return result;
}

int32_t control_checkpoint_read(world* w, const uint8_t* contents, size_t length, control_position* position,
                                const char** reason) {
  checkpoint_position at{};
  const checkpoint_fault fault = checkpoint_in(w, contents, length, &at, sim_space_new);
  *reason = checkpoint_fault_text(fault);
  // The reason is set on success as well, but the position is written only when the checkpoint was
  // taken, so a caller keeps its old one after a refusal.
  if (fault != checkpoint_fault::none) return -1;
  *position = control_position{at.start, at.ticks};
  return 0;
}

// The file is read whole by the bounded reader of every input: a file larger than the
// largest checkpoint (of the largest capacity, not packed at all) is refused unread, a
// pipe or device after one byte more, and a FIFO or device is never waited on longer
// than CONTROL_INPUT_WAIT_MS; an input that does not open with the magic word is
// refused as soon as its first bytes are in. Memory refused for the bytes is told as
// for the world's.
int32_t control_resume(world* w, const char* path, control_position* position, const char** reason) {
  *reason = "the file cannot be read";
  const file_input input = file_read_bounded(path, control_input_limit(w, control_input::checkpoint),
                                             CONTROL_INPUT_WAIT_MS, CHECKPOINT_MAGIC, sizeof CHECKPOINT_MAGIC);
  // Memory gets a text of its own, and errno is cleared so that the reason alone tells what
  // happened.
  if (input.result == file_input_result::failed && input.error == ENOMEM) {
    *reason = checkpoint_fault_text(checkpoint_fault::memory);
    errno = 0;
    return -1;
  }
  if (input.result != file_input_result::read) {
    // Only a failed read brings an error number with it. The other results are given the nearest
    // one: EFBIG above the limit and ETIMEDOUT for the rest.
    errno = input.result == file_input_result::failed      ? input.error
            : input.result == file_input_result::too_large ? EFBIG
                                                           : ETIMEDOUT;
    return -1;
  }
  const int32_t result = control_checkpoint_read(w, input.bytes.data(), input.bytes.size(), position, reason);
  errno = 0;  // read whole: a refusal is the contents' fault, not the system's
  return result;
}

// The engine's event handed on as the control layer's, to the listener the world's
// context points at.
// control_event is sim_event under the control layer's names: every field at the same
// place with the same type, every kind and cause with the same value, so that a field
// added to one and not the other stops the build.
#define CONTROL_SAME_FIELD(field)                                                               \
  static_assert(offsetof(sim_event, field) == offsetof(control_event, field) &&                 \
                    std::is_same_v<decltype(sim_event::field), decltype(control_event::field)>, \
                "control_event." #field " follows sim_event." #field)
CONTROL_SAME_FIELD(cycle);
CONTROL_SAME_FIELD(serial);
CONTROL_SAME_FIELD(mother_serial);
CONTROL_SAME_FIELD(father_serial);
CONTROL_SAME_FIELD(partner_serial);
CONTROL_SAME_FIELD(slot);
CONTROL_SAME_FIELD(mother_slot);
CONTROL_SAME_FIELD(father_slot);
CONTROL_SAME_FIELD(partner_slot);
CONTROL_SAME_FIELD(age_days);
CONTROL_SAME_FIELD(id_number);
CONTROL_SAME_FIELD(mother_id);
CONTROL_SAME_FIELD(father_id);
CONTROL_SAME_FIELD(partner_id);
CONTROL_SAME_FIELD(x);
CONTROL_SAME_FIELD(y);
CONTROL_SAME_FIELD(energy);
#undef CONTROL_SAME_FIELD
// These two are enums of different types in the two structures, so the macro's test for equal
// types cannot be used on them. Their places are compared here, and their stored types and values
// below.
static_assert(offsetof(sim_event, kind) == offsetof(control_event, kind) &&
                  offsetof(sim_event, cause) == offsetof(control_event, cause),
              "the kind and the cause sit where sim_event has them");
// The checks above see only the fields they name. The equal size is there to catch one that was
// added to a single structure.
static_assert(sizeof(sim_event) == sizeof(control_event), "control_event has every field of sim_event, no more");
static_assert(std::is_same_v<std::underlying_type_t<sim_event_kind>, std::underlying_type_t<control_event_kind>>,
              "the kinds are stored alike");
static_assert(std::is_same_v<std::underlying_type_t<sim_death_cause>, std::underlying_type_t<control_death_cause>>,
              "the causes are stored alike");
// control_relay casts the kind and the cause by value, so a difference in numbering would turn one
// event into another without any error.
static_assert(static_cast<int>(sim_event_kind::birth) == static_cast<int>(control_event_kind::birth) &&
                  static_cast<int>(sim_event_kind::death) == static_cast<int>(control_event_kind::death) &&
                  static_cast<int>(sim_event_kind::meeting) == static_cast<int>(control_event_kind::meeting),
              "the event kinds have the engine's values");
static_assert(static_cast<int>(sim_death_cause::no_energy) == static_cast<int>(control_death_cause::no_energy) &&
                  static_cast<int>(sim_death_cause::old_age) == static_cast<int>(control_death_cause::old_age),
              "the causes of death have the engine's values");

// Stands between the engine and the front end's listener, which arrives as the context. The
// listener's call must be set, as it is not tested. The event is a local, so a listener has to
// copy whatever it wants to keep.
static void control_relay(void* context, const sim_event* e) {
  const control_listener* listener = static_cast<const control_listener*>(context);
  // A field added to both structures needs its line here too. The checks above do not notice when
  // it is left out, and listeners would then see it as zero.
  control_event c{};
  c.cycle = e->cycle;
  c.serial = e->serial;
  c.mother_serial = e->mother_serial;
  c.father_serial = e->father_serial;
  c.partner_serial = e->partner_serial;
  c.slot = e->slot;
  c.mother_slot = e->mother_slot;
  c.father_slot = e->father_slot;
  c.partner_slot = e->partner_slot;
  c.age_days = e->age_days;
  c.id_number = e->id_number;
  c.mother_id = e->mother_id;
  c.father_id = e->father_id;
  c.partner_id = e->partner_id;
  c.x = e->x;
  c.y = e->y;
  c.energy = e->energy;
  c.kind = static_cast<control_event_kind>(e->kind);
  c.cause = static_cast<control_death_cause>(e->cause);
  listener->call(listener->context, &c);
}

// The world keeps the pointer itself, so the listener has to live until it is replaced or detached
// with null. The cast only fits it into the untyped context; control_relay turns it back into a
// const pointer.
void control_listen(world* w, const control_listener* listener) {
  w->listener = listener != nullptr ? control_relay : nullptr;
  w->listener_context = const_cast<control_listener*>(listener);
}

uint64_t control_serial(const world* w, uint32_t index) {
  // Gives 0 when there is no such being or no notes are kept. Serials count from 1, so 0 cannot be
  // mistaken for one.
  if (w->notes == nullptr || index >= w->sim.number_beings) return 0;
  return w->notes[index].serial;
}

uint16_t control_identity(const world* w, uint32_t index) {
  // An identity whose eight genes are all 0 is 0 as well, so this result does not tell whether the
  // slot holds a being. Compare the index with control_population for that.
  if (w->sim.beings == nullptr || index >= w->sim.number_beings) return 0;
  return w->sim.beings[index].id_number;
}

control_genes control_gene_counts(const world* w) {
  control_genes g{};
  if (w->sim.beings == nullptr) return g;
  for (uint32_t i = 0; i < w->sim.number_beings; i++) {
    const uint16_t id = w->sim.beings[i].id_number;
    // Each being adds one to each of the eight genes, so the four counts of a gene sum to the
    // population. Identity 27 adds to value 3 of gene 0, 2 of gene 1, 1 of gene 2 and 0 of the
    // others.
    for (uint32_t k = 0; k < 8; k++) g.counts[k][(id >> (2 * k)) & 3]++;
  }
  return g;
}

// Diagnostics of the inputs.

// A compilable script has at most 65535 bytes of code and every token of up to 30
// characters makes two of them, so its tokens fill at most 983,025 bytes; four MiB
// leave more than three times that again for comments and layout.
constexpr uint64_t CONTROL_SCRIPT_LIMIT = 4u << 20;

// Scripts and checkpoints have fixed limits. That of a simulation file follows from the world's
// capacity, so the same file can be too large for one world and fit another.
uint64_t control_input_limit(const world* w, control_input kind) {
  if (kind == control_input::script) return CONTROL_SCRIPT_LIMIT;
  if (kind == control_input::checkpoint) return CHECKPOINT_FILE_MAXIMUM;
  return file_in_limit(w->sim.max_beings);
}

control_input_file control_read_input(const world* w, control_input kind, const char* path, int32_t wait_ms) {
  return control_read_input_limited(kind, path, control_input_limit(w, kind), wait_ms);
}

control_input_file control_read_input_limited(control_input kind, const char* path, uint64_t limit, int32_t wait_ms) {
  // Simulation files are stripped of comments and white space as they are read, so their limit
  // counts only what is left. The other kinds are taken byte for byte.
  file_input input = kind == control_input::simulation ? file_read_stripped(path, limit, wait_ms)
                                                       : file_read_bounded(path, limit, wait_ms);
  // The result is cast by value, so the two result enums have to agree. The bytes are moved, which
  // spares a second copy of a large input.
  return control_input_file{static_cast<control_input_result>(input.result), input.error, input.size,
                            std::move(input.bytes)};
}

std::string control_input_reason(const world* w, control_input kind, const control_input_file& input, int32_t wait_ms) {
  char text[256];
  // Worked out again from the world and the kind, so the text fits an input read by
  // control_read_input, not one read under a limit of the caller's own.
  const unsigned long long limit = control_input_limit(w, kind);
  switch (input.result) {
    case control_input_result::too_large: {
      // A regular file is refused by its size; anything else after one byte too many.
      const bool sized = input.size > limit + 1;
      char amount[64];
      // At limit + 1 bytes the reader may have stopped early with the full length unknown, so no
      // amount is given. A regular file of exactly that size gets the same wording.
      if (sized) {
        std::snprintf(amount, sizeof amount, "it is %llu bytes, more", static_cast<unsigned long long>(input.size));
      } else {
        std::snprintf(amount, sizeof amount, "it gives more");
      }
      if (kind == control_input::script) {
        std::snprintf(text, sizeof text, "%s than the %llu bytes a script can be", amount, limit);
      } else if (kind == control_input::checkpoint) {
        std::snprintf(text, sizeof text, "%s than the %llu bytes a checkpoint can be", amount, limit);
      } else {
        std::snprintf(text, sizeof text,
                      "it holds more than the %llu bytes (besides comments and white space) a simulation file of "
                      "%u beings can hold",
                      limit, control_capacity(w));
      }
      return text;
    }
    case control_input_result::no_data:
      std::snprintf(text, sizeof text, "no data came for %d seconds (a FIFO with no writer, or a device that waits)",
                    wait_ms / 1000);
      return text;
    case control_input_result::failed: return std::strerror(input.error);
    default: return "";
  }
}

int32_t control_read_reported(world* w, uint8_t* contents, int32_t length, control_read_report* report) {
  // The engine's report is turned into the control layer's whether the read succeeded or not. The
  // values are given by position, so they have to follow the order of the fields in
  // control_read_report.
  file_report r{};
  const int32_t result = file_in(w, contents, length, &r);
  *report = control_read_report{
      r.beings,         r.records,       r.nul != 0, r.cut != 0, r.cut_being != 0, static_cast<uint32_t>(r.unread),
      r.time_high != 0, r.day_high != 0, r.time,     r.day,      r.speed_high,     r.speed_first,
      r.position_high,  r.position_first};
  return result;
}

int32_t control_load(world* w, uint8_t* contents, int32_t length, control_read_report* report) {
  // Takes the report when the caller passes null for it, so that the read below has a place to
  // write to in every case.
  control_read_report ignored{};
  if (control_read_reported(w, contents, length, report != nullptr ? report : &ignored) != 0) return -1;
  // Reached only after a good read, so a refused file never starts a world. The kind says that the
  // records are already filled.
  control_init(w, control_start::loaded, 0);
  return 0;
}

// Finds the reason for a failed read, with the plainest first: a checkpoint given by mistake, then
// too many beings, then other messages of the reader, and last the way the text begins.
// errors_before is the count from before the read, so that older messages are left out.
control_refusal control_read_refusal(const world* w, const uint8_t* contents, size_t length, uint32_t errors_before) {
  if (checkpoint_is(contents, length)) return control_refusal{control_refusal_kind::checkpoint, 0, 0, ""};
  std::vector<uint8_t> text;
  // With comments and white space taken out, a tag is found even when the file has them in front
  // of it or inside it.
  file_stripper stripper;
  stripper.feed(contents, length, text);
  stripper.finish(text);
  bool too_many = false;
  // Compared with the whole message, so a change to the engine's wording has to be made here too.
  for (uint32_t i = errors_before; i < control_error_count(w); i++)
    too_many = too_many || std::strcmp(control_error(w, i), "Too many apes for memory") == 0;
  if (too_many) {
    // Every being record opens with its tag; a world loads a file of fewer beings than
    // it has slots.
    uint32_t beings = 0;
    // The 4 is added to k and not taken from the size, which is unsigned and would wrap for a text
    // of fewer than four bytes.
    for (size_t k = 0; k + 4 <= text.size(); k++) beings += std::memcmp(&text[k], "bng{", 4) == 0 ? 1 : 0;
    // 300 beings need 301 slots. A need of 0 means that even the largest capacity would not hold
    // the file.
    const uint32_t needed = beings + 1 <= SIM_CAPACITY_MOST ? beings + 1 : 0;
    return control_refusal{control_refusal_kind::too_many_beings, beings, needed, ""};
  }
  // The reader has already told why in the world's errors, so no text is added.
  if (control_error_count(w) > errors_before) return control_refusal{control_refusal_kind::messages, 0, 0, ""};
  const bool signed_first = text.size() >= 4 && std::memcmp(text.data(), "sim{", 4) == 0;
  return control_refusal{control_refusal_kind::other, 0, 0,
                         signed_first ? "its signature record is not that of a simulation file (sig=23105; ver=0;), "
                                        "or it holds a second one or a tag the reader does not know"
                                      : "it does not begin with the signature record (sim{) of a simulation file"};
}

std::vector<std::string> control_read_notes(const control_read_report& r) {
  std::vector<std::string> notes;
  char text[256];
  const char* plural = r.beings == 1 ? "" : "s";
  // The cut is looked at before the NUL byte, because its notes name the NUL themselves. Only a
  // NUL that cut no record gets the third wording.
  if (r.cut && r.cut_being) {
    std::snprintf(text, sizeof text, "read %u being%s; the %s inside being record %u, which was not loaded", r.beings,
                  plural, r.nul ? "data ends at a NUL byte" : "file ends", r.records);
    notes.push_back(text);
  } else if (r.cut) {
    std::snprintf(text, sizeof text, "read %u being%s; the %s inside the land record, which was not loaded", r.beings,
                  plural, r.nul ? "data ends at a NUL byte" : "file ends");
    notes.push_back(text);
  } else if (r.nul) {
    std::snprintf(text, sizeof text, "read %u being%s; the data ends at a NUL byte", r.beings, plural);
    notes.push_back(text);
  }
  if (r.nul && r.unread > 0) {
    std::snprintf(text, sizeof text, "%u byte%s after the NUL byte were not read", r.unread, r.unread == 1 ? "" : "s");
    notes.push_back(text);
  }
  // This test and the ones after it do not exclude each other, so one file can give a note for
  // each.
  if (r.time_high) {
    std::snprintf(text, sizeof text, "time %u is above 1439 (kept as read)", r.time);
    notes.push_back(text);
  }
  if (r.day_high) {
    std::snprintf(text, sizeof text, "day %u is above 36399 (kept as read)", r.day);
    notes.push_back(text);
  }
  if (r.speed_high) {
    std::snprintf(text, sizeof text, "%u being%s with a speed above 39, the first in slot %u (kept as read)",
                  r.speed_high, r.speed_high == 1 ? "" : "s", r.speed_first);
    notes.push_back(text);
  }
  if (r.position_high) {
    std::snprintf(text, sizeof text, "%u being%s with a position above 16383, the first in slot %u (kept as read)",
                  r.position_high, r.position_high == 1 ? "" : "s", r.position_first);
    notes.push_back(text);
  }
  return notes;
}

int32_t control_script_noted(world* w, uint8_t* contents, int32_t length, control_script_report* report) {
  // The copies below take their lengths from the report's arrays, so the token, the names and the
  // message have to be as long there as in the engine's notes.
  static_assert(sizeof(control_script_report::token) == NOTES_TOKEN &&
                    sizeof(control_script_report::notes) / sizeof(control_script_note) == NOTES_MAXIMUM &&
                    sizeof(control_script_note::name) == INTERPRET_NAME_BYTES &&
                    sizeof(control_script_report::fails_message) == SCRIPT_FAILURE_TEXT &&
                    static_cast<int>(control_note::unset) == static_cast<int>(note_kind::unset),
                "the report mirrors the notes");
  script_notes notes{};
  const int32_t result = sketch_interpret_noted(w, contents, length, &notes);
  *report = control_script_report{};
  report->stopped = notes.stopped != 0;
  report->line = notes.stop.line;
  report->column = notes.stop.column;
  std::memcpy(report->token, notes.token, sizeof report->token);
  // May be larger than the number of notes kept. The loop below stops at the array's end, and
  // control_script_lines uses the excess to tell how many more there were.
  report->count = notes.count;
  report->fails = notes.fails != 0;
  report->fails_line = notes.fails_at.line;
  report->fails_column = notes.fails_at.column;
  std::memcpy(report->fails_message, notes.fails_message, sizeof report->fails_message);
  for (uint32_t i = 0; i < notes.count && i < NOTES_MAXIMUM; i++) {
    control_script_note& note = report->notes[i];
    // Cast by value, so control_note has to keep the numbering of note_kind.
    note.kind = static_cast<control_note>(notes.notes[i].kind);
    note.line = notes.notes[i].at.line;
    note.column = notes.notes[i].at.column;
    std::memcpy(note.name, notes.notes[i].name, sizeof note.name);
    std::memcpy(note.hint, notes.notes[i].hint, sizeof note.hint);
  }
  return result;
}

std::vector<std::string> control_script_lines(const world* w, const control_script_report& report,
                                              uint32_t errors_before, const std::string& name) {
  std::vector<std::string> lines;
  char text[512];
  if (report.stopped) {
    // The first message added since errors_before belongs to this stop. "Stopped" stands in when
    // the script gave none.
    const char* message = errors_before < control_error_count(w) ? control_error(w, errors_before) : "Stopped";
    // With the name "a.txt" a line starts as "a.txt:3:7:", and without a name as "3:7:".
    std::snprintf(text, sizeof text, "%s%s%u:%u: %s near \"%s\"", name.c_str(), name.empty() ? "" : ":", report.line,
                  report.column, message, report.token);
    lines.push_back(text);
  }
  if (report.fails) {
    std::snprintf(text, sizeof text, "%s%s%u:%u: %s (every run of the script fails here)", name.c_str(),
                  name.empty() ? "" : ":", report.fails_line, report.fails_column, report.fails_message);
    lines.push_back(text);
  }
  for (uint32_t i = 0; i < report.count && i < std::size(report.notes); i++) {
    const control_script_note& note = report.notes[i];
    const int place = std::snprintf(text, sizeof text, "%s%s%u:%u: warning: ", name.c_str(), name.empty() ? "" : ":",
                                    note.line, note.column);
    const size_t at = place > 0 ? static_cast<size_t>(place) : 0;
    switch (note.kind) {
      case control_note::unread:
        // With no hint the last three pieces are all empty, and the line ends after "never read".
        // With the hint "count" they add: did you mean "count"?
        std::snprintf(text + at, sizeof text - at, "\"%s\" is assigned but never read%s%s%s", note.name,
                      note.hint[0] ? "; did you mean \"" : "", note.hint, note.hint[0] ? "\"?" : "");
        break;
      case control_note::unset:
        std::snprintf(text + at, sizeof text - at, "\"%s\" is read but never set, so it is always 0%s%s%s", note.name,
                      note.hint[0] ? "; did you mean \"" : "", note.hint, note.hint[0] ? "\"?" : "");
        break;
      case control_note::open_block:
        std::snprintf(text + at, sizeof text - at,
                      "this block is never closed: the script ends inside it and each "
                      "run goes past the end");
        break;
      case control_note::stray_close:
        std::snprintf(text + at, sizeof text - at,
                      "this \"}\" closes no block (a run that reaches it fails with "
                      "\"Too many }\")");
        break;
    }
    lines.push_back(text);
  }
  // If 16 notes are kept and 20 were found, this adds "4 more warnings".
  if (report.count > std::size(report.notes)) {
    std::snprintf(text, sizeof text, "%s%s%u more warnings", name.c_str(), name.empty() ? "" : ": ",
                  report.count - static_cast<uint32_t>(std::size(report.notes)));
    lines.push_back(text);
  }
  return lines;
}

control_script_failure control_script_failed(const world* w) {
  const script_failure& f = w->script_failed;
  return control_script_failure{f.failed != 0, f.being, f.line, f.cycle, f.message, f.column};
}

static_assert(CONTROL_CAPACITY_LEAST == SIM_CAPACITY_LEAST && CONTROL_CAPACITY_MOST == SIM_CAPACITY_MOST,
              "the control layer's capacities are the start-up's");

bool control_capacity_request(world* w, uint32_t slots) {
  // 0 passes beside the allowed range and leaves the number to sim_request_bytes. A refused
  // request changes nothing, so an earlier one stays in force.
  if (slots != 0 && (slots < SIM_CAPACITY_LEAST || slots > SIM_CAPACITY_MOST)) return false;
  w->capacity_request = slots;
  return true;
}

uint32_t control_capacity_requested(const world* w) {
  // Works back from the bytes of the whole space to its slots, by taking off what lies before the
  // beings and the fixed part after the land. A request of 0 is thus answered with the number of
  // slots it really leads to.
  return (sim_request_bytes(w->capacity_request, SIM_LAND_OFFSET) - SIM_LAND_OFFSET - SIM_BEINGS_AFTER_LAND) /
         SIM_SLOT_BYTES;
}
