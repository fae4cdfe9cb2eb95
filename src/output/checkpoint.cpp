// Writing and reading checkpoints: the header with its checksum, the zstd frame, the
// body of world scalars, error list, name table, script and work allocation, and the
// checks a body passes before it replaces a world. Putting the block on disk is
// file_write_atomic's; reading the file from disk belongs to the caller.
#include "output/checkpoint.h"

#include <zlib.h>
#include <zstd.h>

#include <cstring>
#include <vector>

#include "script/restore.h"
#include "script/sketch.h"
#include "util/error.h"
#include "util/io.h"
#include "util/params.h"

namespace {

// The compression level: level 1 packs a running world about a sixth larger than
// level 3 in under half the time (figures in docs/files.md).
constexpr int CHECKPOINT_LEVEL = 1;

// The scalars before the error list: fixed fields of 4 and 8 bytes, in body order.
constexpr size_t CHECKPOINT_SCALAR_BYTES = 12 * 4 + 3 * 8 + 4 * 4 + 4 + 8;
constexpr size_t CHECKPOINT_ERROR_BYTES = 4 + ERROR_SLOTS * ERROR_TEXT;
constexpr size_t CHECKPOINT_NAME_BYTES = INTERPRET_NAMES * INTERPRET_NAME_BYTES;
constexpr size_t CHECKPOINT_SCRIPT_FIXED = 4 * 4 + 4 * INTERPRET_NUMBERS;
// What may follow the notes, told by a word of these flags; a world with none of them
// writes no word, so that its checkpoint is as it was before they were kept (version 1).
constexpr uint32_t CHECKPOINT_LINES = 1;    // the script's line map: a line and a column a code byte
constexpr uint32_t CHECKPOINT_FAILURE = 2;  // where the script's last run failed
constexpr uint32_t CHECKPOINT_PARAMS = 4;   // the parameters not at their defaults
constexpr uint32_t CHECKPOINT_KEPT_ALL = CHECKPOINT_LINES | CHECKPOINT_FAILURE | CHECKPOINT_PARAMS;
constexpr size_t CHECKPOINT_FAILURE_BYTES = 4 + 4 + 8 + 4 + SCRIPT_FAILURE_TEXT;
// Each parameter of the tail: its name (zero-filled) and its value.
constexpr size_t CHECKPOINT_PARAM_NAME = 32;
constexpr size_t CHECKPOINT_PARAM_BYTES = CHECKPOINT_PARAM_NAME + 4;

// Appends little-endian fields to a block sized beforehand.
struct checkpoint_writer {
  uint8_t* at;
  void u32(uint32_t v) {
    for (int k = 0; k < 4; k++) *at++ = static_cast<uint8_t>(v >> (8 * k));
  }
  void u64(uint64_t v) {
    for (int k = 0; k < 8; k++) *at++ = static_cast<uint8_t>(v >> (8 * k));
  }
  void bytes(const void* data, size_t n) {
    std::memcpy(at, data, n);
    at += n;
  }
};

uint32_t checkpoint_get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

// Takes little-endian fields from a body; a read past the end sets `short_read` and
// gives zeros, so a body is checked once at the end rather than at every field.
struct checkpoint_reader {
  const uint8_t* at;
  size_t left;
  bool short_read = false;
  const uint8_t* take(size_t n) {
    if (n > left) {
      short_read = true;
      left = 0;
      return nullptr;
    }
    const uint8_t* p = at;
    at += n;
    left -= n;
    return p;
  }
  uint32_t u32() {
    const uint8_t* p = take(4);
    return p ? checkpoint_get32(p) : 0;
  }
  uint64_t u64() {
    const uint64_t low = u32();
    return low | static_cast<uint64_t>(u32()) << 32;
  }
};

// The CRC-32 of the header's first 60 bytes and the packed body after it.
uint32_t checkpoint_crc(const uint8_t* header, const uint8_t* packed, size_t packed_length) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, header, CHECKPOINT_HEADER_BYTES - 4);
  crc = crc32_z(crc, packed, packed_length);
  return static_cast<uint32_t>(crc);
}

// An allocation size the carving in sim_allocate can reach: the default request, or
// one for SIM_CAPACITY_LEAST .. SIM_CAPACITY_MOST slots, shrunk by 3/4 while refused.
// Sizes in that span are all taken as possible; the slots they carve must match.
bool checkpoint_size_possible(uint32_t size) {
  const uint32_t least = SIM_LAND_OFFSET + SIM_BEINGS_AFTER_LAND + SIM_SLOT_BYTES * SIM_CAPACITY_LEAST;
  return size >= least && size <= CHECKPOINT_ALLOCATION_MOST;
}

uint32_t checkpoint_capacity(uint32_t size) {
  return (size - SIM_LAND_OFFSET - SIM_BEINGS_AFTER_LAND) / static_cast<uint32_t>(sizeof(being_record) + BRAIN_BYTES);
}

uint32_t checkpoint_brains_offset(uint32_t max_beings) {
  return SIM_LAND_OFFSET + SIM_BEINGS_AFTER_LAND + static_cast<uint32_t>(sizeof(being_record)) * max_beings;
}

// What a body holds once read, before any of it is put into the world.
struct checkpoint_staged {
  uint32_t size;
  sim_record sim;
  sim_counts totals;
  uint32_t mode;
  uint32_t check_about;
  int32_t tilt_y;
  int32_t tilt_z;
  checkpoint_position position;
  error_list errors;
  const uint8_t* names;
  bool script;
  sketch_saved saved;
  int32_t numbers[INTERPRET_NUMBERS];
  const uint8_t* allocation;
  uint64_t next_serial;
  const uint8_t* notes;  // max_beings notes, or null for a world that had none
  script_failure failure;
};

// The parts that follow the notes in this world's body, as flags.
uint32_t checkpoint_kept(const world* w) {
  const interpret_context* script = w->interpret;
  return (script != nullptr && script->lines != nullptr ? CHECKPOINT_LINES : 0) |
         (w->script_failed.failed ? CHECKPOINT_FAILURE : 0) |
         (params_all_default(w->sim.params) ? 0 : CHECKPOINT_PARAMS);
}

// Reads the parameters' tail, the last part of a body, into *p (which holds the
// defaults): a count of at least one, then each parameter by name.
checkpoint_fault checkpoint_stage_params(checkpoint_reader& r, sim_params* p) {
  const uint32_t count = r.u32();
  if (r.short_read || count == 0 || count > SIM_PARAMS_COUNT || r.left != CHECKPOINT_PARAM_BYTES * count) {
    return checkpoint_fault::layout;
  }
  for (uint32_t k = 0; k < count; k++) {
    const uint8_t* name = r.take(CHECKPOINT_PARAM_NAME);
    const auto* end = static_cast<const uint8_t*>(std::memchr(name, 0, CHECKPOINT_PARAM_NAME));
    const int32_t index =
        end == nullptr ? -1 : params_find(reinterpret_cast<const char*>(name), static_cast<size_t>(end - name));
    const int32_t value = static_cast<int32_t>(r.u32());
    if (index < 0 || !params_set(p, static_cast<uint32_t>(index), value)) return checkpoint_fault::records;
  }
  return checkpoint_fault::none;
}

// The records of the allocation: brain references that are 0 or distinct blocks of the
// brain region (two beings sharing a block would have two threads step it at once).
// The clock and the positions are taken as they stand: the native reader keeps any
// 16-bit value there and the world runs with it, so a checkpoint must give it back.
checkpoint_fault checkpoint_check_records(const checkpoint_staged& st) {
  const uint32_t max = st.sim.max_beings;
  const uint32_t brains = checkpoint_brains_offset(max);
  std::vector<uint8_t> used(max, 0);
  for (uint32_t i = 0; i < max; i++) {
    being_record b;
    std::memcpy(&b, st.allocation + SIM_LAND_OFFSET + SIM_BEINGS_AFTER_LAND + sizeof(being_record) * i, sizeof b);
    if (b.brain != 0) {
      if (b.brain < brains || (b.brain - brains) % BRAIN_BYTES != 0) return checkpoint_fault::records;
      const uint32_t block = (b.brain - brains) / BRAIN_BYTES;
      if (block >= max || used[block]) return checkpoint_fault::records;
      used[block] = 1;
    }
  }
  return checkpoint_fault::none;
}

checkpoint_fault checkpoint_stage(checkpoint_staged& st, const uint8_t* body, size_t length) {
  checkpoint_reader r{body, length};
  st.size = r.u32();
  const uint32_t land_offset = r.u32();
  st.sim.max_beings = r.u32();
  st.sim.number_beings = r.u32();
  st.sim.ratio_female = r.u32();
  st.sim.ratio_male = r.u32();
  st.sim.selected_being = static_cast<int32_t>(r.u32());
  const uint32_t speaking = r.u32();
  st.sim.real_time = r.u32();
  st.sim.sample_time = r.u32();
  st.sim.sample_cycles = r.u32();
  st.sim.cycle_count = r.u32();
  st.totals.cycles = r.u64();
  st.totals.births = r.u64();
  st.totals.deaths = r.u64();
  st.mode = r.u32();
  st.check_about = r.u32();
  st.tilt_y = static_cast<int32_t>(r.u32());
  st.tilt_z = static_cast<int32_t>(r.u32());
  st.position.start = r.u32();
  st.position.ticks = r.u64();
  const uint32_t errors = r.u32();
  const uint8_t* texts = r.take(ERROR_SLOTS * ERROR_TEXT);
  st.names = r.take(CHECKPOINT_NAME_BYTES);
  const uint32_t script = r.u32();
  if (script > 1) return checkpoint_fault::records;
  st.script = script == 1;
  if (st.script) {
    st.saved.code_size = static_cast<int32_t>(r.u32());
    st.saved.code_length = static_cast<int32_t>(r.u32());
    st.saved.variable_num = static_cast<int32_t>(r.u32());
    st.saved.number_num = static_cast<int32_t>(r.u32());
    for (int32_t& n : st.numbers) n = static_cast<int32_t>(r.u32());
    st.saved.numbers = st.numbers;
    if (!r.short_read && !sketch_saved_valid(&st.saved)) return checkpoint_fault::records;
    st.saved.code = r.take(static_cast<size_t>(st.saved.code_length));
  }
  if (r.short_read) return checkpoint_fault::layout;
  if (land_offset != SIM_LAND_OFFSET || !checkpoint_size_possible(st.size) ||
      st.sim.max_beings != checkpoint_capacity(st.size) || r.left < st.size) {
    return checkpoint_fault::layout;
  }
  st.allocation = r.take(st.size);
  const uint32_t notes = r.u32();
  st.next_serial = r.u64();
  if (notes > 1) return checkpoint_fault::records;
  st.notes = notes == 1 ? r.take(sizeof(being_note) * st.sim.max_beings) : nullptr;
  uint32_t kept = 0;  // a checkpoint of a world with neither ends here
  if (r.left > 0) {
    kept = r.u32();  // a word of none is never written: bytes past the end
    if (r.short_read || kept == 0) return checkpoint_fault::layout;
    if (kept > CHECKPOINT_KEPT_ALL) return checkpoint_fault::records;
  }
  if (kept & CHECKPOINT_LINES) {
    if (!st.script || st.saved.code == nullptr || sketch_saved_code_part(&st.saved) > st.saved.code_length) {
      return checkpoint_fault::records;
    }
    st.saved.places = r.take(8 * static_cast<size_t>(sketch_saved_code_part(&st.saved)));
  }
  if (kept & CHECKPOINT_FAILURE) {
    st.failure.failed = 1;
    st.failure.being = r.u32();
    st.failure.line = r.u32();
    st.failure.cycle = r.u64();
    st.failure.column = r.u32();
    const uint8_t* message = r.take(SCRIPT_FAILURE_TEXT);
    if (message != nullptr) std::memcpy(st.failure.message, message, SCRIPT_FAILURE_TEXT);
    if (message != nullptr && std::memchr(message, 0, SCRIPT_FAILURE_TEXT) == nullptr) return checkpoint_fault::records;
  }
  st.sim.params = sim_params{};
  if (kept & CHECKPOINT_PARAMS) {
    const checkpoint_fault params = checkpoint_stage_params(r, &st.sim.params);
    if (params != checkpoint_fault::none) return params;
  }
  if (r.short_read || r.left != 0) return checkpoint_fault::layout;
  if (st.sim.number_beings > st.sim.max_beings) return checkpoint_fault::capacity;
  if (speaking > 255 || st.mode < 1 || st.mode > 3 || st.check_about > 1 || st.tilt_y < 0 || st.tilt_y > 255 ||
      st.tilt_z < 0 || st.tilt_z > 255 || errors > ERROR_MAXIMUM) {
    return checkpoint_fault::records;
  }
  st.sim.speaking = static_cast<uint8_t>(speaking);
  std::memcpy(st.errors.error_array, texts, sizeof st.errors.error_array);
  st.errors.number_errors = static_cast<uint8_t>(errors);
  for (const auto& text : st.errors.error_array) {
    if (std::memchr(text, 0, ERROR_TEXT) == nullptr) return checkpoint_fault::records;
  }
  return checkpoint_check_records(st);
}

}  // namespace

const char* checkpoint_fault_text(checkpoint_fault fault) {
  switch (fault) {
    case checkpoint_fault::none: return "read";
    case checkpoint_fault::empty: return "the file is empty";
    case checkpoint_fault::truncated: return "the checkpoint is cut short";
    case checkpoint_fault::magic: return "not a checkpoint (no checkpoint magic word)";
    case checkpoint_fault::newer: return "written in a newer checkpoint version than this program reads";
    case checkpoint_fault::version: return "an unknown checkpoint version";
    case checkpoint_fault::trailing: return "bytes follow the end of the checkpoint";
    case checkpoint_fault::checksum: return "the checksum does not match: the checkpoint is damaged";
    case checkpoint_fault::compression: return "the checkpoint's body does not unpack";
    case checkpoint_fault::layout: return "its sizes do not match the world's memory layout";
    case checkpoint_fault::capacity: return "it holds more beings than its memory has room for";
    case checkpoint_fault::records: return "a record of the checkpoint is out of range";
    case checkpoint_fault::memory: return "there is not enough memory to read it";
  }
  return "refused";
}

bool checkpoint_is(const uint8_t* contents, size_t length) {
  return contents != nullptr && length >= sizeof CHECKPOINT_MAGIC &&
         std::memcmp(contents, CHECKPOINT_MAGIC, sizeof CHECKPOINT_MAGIC) == 0;
}

uint8_t* checkpoint_body(const world* w, const checkpoint_position* position, size_t* length) {
  *length = 0;
  const sim_record& s = w->sim;
  if (w->offbuffer == nullptr || w->work_bytes == 0) return nullptr;
  // The allocation up to the end of its last brain block: the rest of a larger request
  // is never used, so that the same world gives the same bytes whatever size of
  // allocation carved its slots (the default 10 MiB or exactly its capacity).
  const uint32_t size = checkpoint_brains_offset(s.max_beings) + BRAIN_BYTES * s.max_beings;
  if (size > w->work_bytes) return nullptr;  // a world not laid out as a start lays one out
  const interpret_context* script = w->interpret;
  const size_t script_bytes = script ? CHECKPOINT_SCRIPT_FIXED + static_cast<size_t>(script->code->location) : 0;
  const size_t notes_bytes = w->notes != nullptr ? sizeof(being_note) * s.max_beings : 0;
  const script_failure& failure = w->script_failed;
  uint32_t changed = 0;
  for (uint32_t k = 0; k < SIM_PARAMS_COUNT; k++) changed += params_is_default(s.params, k) ? 0 : 1;
  const uint32_t kept = checkpoint_kept(w);
  const int32_t part = script != nullptr ? (script->code->data[0] | script->code->data[1] << 8) : 0;
  const size_t kept_bytes = (kept ? 4 : 0) + (kept & CHECKPOINT_LINES ? 8 * static_cast<size_t>(part) : 0) +
                            (kept & CHECKPOINT_FAILURE ? CHECKPOINT_FAILURE_BYTES : 0) +
                            (kept & CHECKPOINT_PARAMS ? 4 + CHECKPOINT_PARAM_BYTES * changed : 0);
  const size_t total = CHECKPOINT_SCALAR_BYTES + CHECKPOINT_ERROR_BYTES + CHECKPOINT_NAME_BYTES + 4 + script_bytes +
                       size + 4 + 8 + notes_bytes + kept_bytes;
  auto* body = static_cast<uint8_t*>(io_new(w, total));
  if (body == nullptr) return nullptr;
  checkpoint_writer out{body};
  out.u32(size);
  out.u32(SIM_LAND_OFFSET);
  out.u32(s.max_beings);
  out.u32(s.number_beings);
  out.u32(s.ratio_female);
  out.u32(s.ratio_male);
  out.u32(static_cast<uint32_t>(s.selected_being));
  out.u32(s.speaking);
  out.u32(s.real_time);
  out.u32(s.sample_time);
  out.u32(s.sample_cycles);
  out.u32(s.cycle_count);
  out.u64(w->totals.cycles);
  out.u64(w->totals.births);
  out.u64(w->totals.deaths);
  out.u32(static_cast<uint32_t>(w->braindisplay));
  out.u32(w->check_about);
  out.u32(static_cast<uint32_t>(w->tilt_y));
  out.u32(static_cast<uint32_t>(w->tilt_z));
  out.u32(position->start);
  out.u64(position->ticks);
  out.u32(w->errors.number_errors);
  out.bytes(w->errors.error_array, sizeof w->errors.error_array);
  out.bytes(w->variable_codes, CHECKPOINT_NAME_BYTES);
  out.u32(script ? 1 : 0);
  if (script) {
    out.u32(static_cast<uint32_t>(script->code->size));
    out.u32(static_cast<uint32_t>(script->code->location));
    out.u32(static_cast<uint32_t>(script->variable_num));
    out.u32(static_cast<uint32_t>(script->number_num));
    for (const int32_t n : script->numbers) out.u32(static_cast<uint32_t>(n));
    out.bytes(script->code->data, static_cast<size_t>(script->code->location));
  }
  // The allocation as its readers see it: every brain block with its current cube
  // first, whichever half holds it now (a resumed world starts with them all first).
  const uint8_t* region = reinterpret_cast<const uint8_t*>(s.beings + s.max_beings);
  const size_t brains = static_cast<size_t>(region - w->offbuffer);
  out.bytes(w->offbuffer, brains);
  for (uint32_t k = 0; k < s.max_beings; k++) {
    uint8_t* block = w->offbuffer + brains + size_t{BRAIN_BYTES} * k;
    out.bytes(brain_current(w, block), BRAIN_CUBE);
    out.bytes(brain_previous(w, block), BRAIN_CUBE);
  }
  const size_t after = brains + size_t{BRAIN_BYTES} * s.max_beings;
  out.bytes(w->offbuffer + after, size - after);
  out.u32(w->notes != nullptr ? 1 : 0);  // the serials of the beings and the next one
  out.u64(w->next_serial);
  if (w->notes != nullptr) out.bytes(w->notes, notes_bytes);
  if (kept) out.u32(kept);
  if (kept & CHECKPOINT_LINES) {
    for (int32_t q = 0; q < part; q++) {
      out.u32(script->lines[q]);
      out.u32(script->columns[q]);
    }
  }
  if (kept & CHECKPOINT_FAILURE) {
    out.u32(failure.being);
    out.u32(failure.line);
    out.u64(failure.cycle);
    out.u32(failure.column);
    out.bytes(failure.message, SCRIPT_FAILURE_TEXT);
  }
  if (kept & CHECKPOINT_PARAMS) {
    out.u32(changed);
    for (uint32_t k = 0; k < SIM_PARAMS_COUNT; k++) {
      if (params_is_default(s.params, k)) continue;
      uint8_t name[CHECKPOINT_PARAM_NAME] = {};
      std::memcpy(name, params_rows[k].name, std::strlen(params_rows[k].name));
      out.bytes(name, sizeof name);
      out.u32(static_cast<uint32_t>(params_get(s.params, k)));
    }
  }
  *length = total;
  return body;
}

uint8_t* checkpoint_seal(world* w, const uint8_t* body, size_t body_length, size_t* length) {
  *length = 0;
  if (body_length > CHECKPOINT_BODY_MAXIMUM) return nullptr;
  const size_t bound = ZSTD_compressBound(body_length);
  auto* file = static_cast<uint8_t*>(io_new(w, CHECKPOINT_HEADER_BYTES + bound));
  if (file == nullptr) return nullptr;
  const size_t packed = ZSTD_compress(file + CHECKPOINT_HEADER_BYTES, bound, body, body_length, CHECKPOINT_LEVEL);
  if (ZSTD_isError(packed)) {
    io_free(file);
    return nullptr;
  }
  checkpoint_writer out{file};
  out.bytes(CHECKPOINT_MAGIC, sizeof CHECKPOINT_MAGIC);
  // Only a body with something after the notes needs a reader of version 2.
  out.u32(checkpoint_kept(w) == 0 ? CHECKPOINT_VERSION_PLAIN : CHECKPOINT_VERSION);
  out.u32(CHECKPOINT_HEADER_BYTES);
  uint8_t engine[CHECKPOINT_ENGINE_BYTES] = {};
  std::memcpy(engine, SIM_VERSION_LINE, sizeof SIM_VERSION_LINE);
  out.bytes(engine, sizeof engine);
  out.u32(static_cast<uint32_t>(body_length));
  out.u32(static_cast<uint32_t>(packed));
  out.u32(CHECKPOINT_ZSTD);
  out.u32(checkpoint_crc(file, file + CHECKPOINT_HEADER_BYTES, packed));
  *length = CHECKPOINT_HEADER_BYTES + packed;
  return file;
}

static_assert(sizeof SIM_VERSION_LINE <= CHECKPOINT_ENGINE_BYTES, "the engine line fits its field");
static_assert(CHECKPOINT_FILE_MAXIMUM == CHECKPOINT_HEADER_BYTES + ZSTD_COMPRESSBOUND(CHECKPOINT_BODY_MAXIMUM),
              "the longest file is the header and the frame of the longest body unpacked");

uint8_t* checkpoint_out(world* w, const checkpoint_position* position, size_t* length) {
  *length = 0;
  size_t body_length = 0;
  uint8_t* body = checkpoint_body(w, position, &body_length);
  uint8_t* file = body ? checkpoint_seal(w, body, body_length, length) : nullptr;
  io_free(body);
  if (file == nullptr) draw_error(w, "Checkpoint not written");
  return file;
}

checkpoint_fault checkpoint_in_body(world* w, const uint8_t* body, size_t length, checkpoint_position* position,
                                    checkpoint_space_maker space) {
  checkpoint_staged st{};
  const checkpoint_fault fault = checkpoint_stage(st, body, length);
  if (fault != checkpoint_fault::none) return fault;
  auto* block = static_cast<uint8_t*>(io_new(w, st.size));
  const size_t notes_bytes = sizeof(being_note) * st.sim.max_beings;
  auto* notes = st.notes != nullptr ? static_cast<being_note*>(io_new(w, notes_bytes)) : nullptr;
  interpret_context* script = st.script ? sketch_restore(w, &st.saved) : nullptr;
  sim_space fresh{};
  const bool spaced = block != nullptr && space(w, st.sim.max_beings, &fresh);
  if (!spaced || (st.notes != nullptr && notes == nullptr) || (st.script && script == nullptr)) {
    io_free(fresh.block);
    io_free(block);
    io_free(notes);
    interpret_cleanup(script);
    io_free(script);
    return checkpoint_fault::memory;
  }
  // From here on nothing can fail: the world is replaced whole.
  std::memcpy(block, st.allocation, st.size);
  if (notes != nullptr) std::memcpy(notes, st.notes, notes_bytes);
  io_free(w->notes);
  w->notes = notes;
  io_free(w->space.block);
  w->space = fresh;
  w->next_serial = st.next_serial;
  io_free(w->offbuffer);
  sketch_release(w);
  w->offbuffer = block;
  w->work_bytes = st.size;
  // The checkpoint's parameters, but for those the caller pinned.
  const sim_params kept = w->sim.params;
  w->sim = st.sim;
  w->sim.params = kept;
  params_merge(&w->sim.params, st.sim.params, w->params_pinned);
  w->sim.land = reinterpret_cast<land_record*>(block + SIM_LAND_OFFSET);
  w->sim.weather = reinterpret_cast<int32_t*>(block + SIM_LAND_OFFSET + SIM_WEATHER_AFTER_LAND);
  w->sim.beings = reinterpret_cast<being_record*>(block + SIM_LAND_OFFSET + SIM_BEINGS_AFTER_LAND);
  w->totals = st.totals;
  w->braindisplay = static_cast<brain_mode>(st.mode);
  w->errors = st.errors;
  std::memcpy(w->variable_codes, st.names, CHECKPOINT_NAME_BYTES);
  w->interpret = script;
  w->script_failed = st.failure;
  w->check_about = static_cast<uint8_t>(st.check_about);
  w->tilt_y = st.tilt_y;
  w->tilt_z = st.tilt_z;
  *position = st.position;
  return checkpoint_fault::none;
}

checkpoint_fault checkpoint_in(world* w, const uint8_t* contents, size_t length, checkpoint_position* position,
                               checkpoint_space_maker space) {
  if (contents == nullptr || length == 0) return checkpoint_fault::empty;
  const size_t magic = length < sizeof CHECKPOINT_MAGIC ? length : sizeof CHECKPOINT_MAGIC;
  if (std::memcmp(contents, CHECKPOINT_MAGIC, magic) != 0) return checkpoint_fault::magic;
  if (length < CHECKPOINT_HEADER_BYTES) return checkpoint_fault::truncated;
  const uint32_t version = checkpoint_get32(contents + 8);
  if (version > CHECKPOINT_VERSION) return checkpoint_fault::newer;
  if (version == 0 || checkpoint_get32(contents + 12) != CHECKPOINT_HEADER_BYTES) return checkpoint_fault::version;
  const uint32_t body_length = checkpoint_get32(contents + 48);
  const uint32_t packed = checkpoint_get32(contents + 52);
  if (length - CHECKPOINT_HEADER_BYTES < packed) return checkpoint_fault::truncated;
  if (length - CHECKPOINT_HEADER_BYTES > packed) return checkpoint_fault::trailing;
  const uint8_t* frame = contents + CHECKPOINT_HEADER_BYTES;
  if (checkpoint_crc(contents, frame, packed) != checkpoint_get32(contents + 60)) return checkpoint_fault::checksum;
  if (checkpoint_get32(contents + 56) != CHECKPOINT_ZSTD || body_length > CHECKPOINT_BODY_MAXIMUM ||
      ZSTD_getFrameContentSize(frame, packed) != body_length) {
    return checkpoint_fault::compression;
  }
  auto* body = static_cast<uint8_t*>(io_new(w, body_length ? body_length : 1));
  if (body == nullptr) return checkpoint_fault::memory;
  const size_t unpacked = ZSTD_decompress(body, body_length, frame, packed);
  checkpoint_fault fault = checkpoint_fault::compression;
  if (!ZSTD_isError(unpacked) && unpacked == body_length)
    fault = checkpoint_in_body(w, body, body_length, position, space);
  io_free(body);
  return fault;
}
