// The world object and its records: the layout of the work allocation, the land, being
// and simulation records, the error list and the modes. A leaf that includes nothing of
// the engine but the parameter record beside it (record/params.h); what fills the records
// is the modules'. The inline accessors are named for the record they read (land_map,
// being_brain, brain_current, ...), not for this folder.
#pragma once
#include <cstddef>
#include <cstdint>

#include "record/params.h"

// Offsets inside the work allocation. The land offset and the scratch offset are
// chosen by the caller of sim_init (control_init passes these two); the others follow.
constexpr uint32_t SIM_LAND_OFFSET = 327680;     // land record header (16 bytes)
constexpr uint32_t SIM_SCRATCH_OFFSET = 262144;  // map view buffer, land-generation scratch
constexpr uint32_t SIM_MAP_VIEW_OFFSET = 262144;
constexpr uint32_t SIM_WEATHER_AFTER_LAND = 65552;
constexpr uint32_t SIM_BEINGS_AFTER_LAND = 196628;
constexpr uint32_t SIM_WORK_SIZE = 10485760;  // first request; shrinks by 3/4 on refusal
constexpr uint32_t SIM_SLOT_BYTES = 65576;    // one being slot and its brain block
constexpr uint32_t SIM_WORK_MINIMUM_AFTER_LAND = 3212880;
constexpr uint32_t BRAIN_BYTES = 65536;  // two cubes: the current one and the one before
constexpr uint32_t BRAIN_CUBE = 32768;
constexpr uint32_t BRAIN_CENTRE = 15855;   // cell (15, 15, 15)
constexpr uint32_t WEATHER_WORDS = 32768;  // 16384 cells of (pressure, change)
constexpr uint32_t WEATHER_TOTAL = 32768;  // word index of the running total

// Days of a century of the land clock: the day counter runs 0 .. 36399.
constexpr uint32_t LAND_CENTURY_DAYS = 36400;

// The land record: a 16-byte header followed directly by the 65536-byte height map.
// Bytes 0 .. 9 are copied byte for byte to and from the native file.
struct land_record {
  uint16_t time;         // 0: minute of the day, 0 .. 1439
  uint16_t day;          // 2: day within the century, 0 .. 36399
  uint16_t century;      // 4: wraps at 65536
  uint16_t genetics[2];  // 6: the two seeds of the height map
  uint8_t reserved[6];   // 10: unused; the map reference is implied by the layout
};
static_assert(sizeof(land_record) == 16, "land header is a file layout");

// The height map: byte column + 256 * row, right after the header.
inline uint8_t* land_map(land_record* land) { return reinterpret_cast<uint8_t*>(land) + 16; }
inline const uint8_t* land_map(const land_record* land) { return reinterpret_cast<const uint8_t*>(land) + 16; }

// One slot of the being array. Bytes 0 .. 29 are a file layout (copied byte for byte);
// `brain` and `state` live in memory only. The brain reference is kept as the byte
// offset of the brain block inside the work allocation (0 for none; offset 0 is the
// terrain buffer and never a brain), so the record keeps its 40-byte layout.
struct being_record {
  uint16_t x;               // 0: position, 64 units a map cell, 0 .. 16383
  uint16_t y;               // 2
  uint8_t facing;           // 4: 256 steps to the full turn
  uint8_t speed;            // 5: 0 .. 39
  uint16_t energy;          // 6: 0 means dead
  uint16_t id_number;       // 8: eight two-bit genes; gene 0 (bits 0, 1) == 3 is female
  uint16_t date_of_birth;   // 10: land day of birth
  uint16_t speak;           // 12
  uint16_t seed[2];         // 14: the being's own generator state
  uint16_t brain_state[6];  // 18: awake (w, s, m), then asleep (w, s, m)
  uint16_t reserved;        // 30: unused
  uint32_t brain;           // 32: offset of the brain block in the work allocation, 0 = none
  uint8_t state;            // 36: state flags of the last cycle
  uint8_t reserved2[3];
};
static_assert(sizeof(being_record) == 40, "being slot layout");
static_assert(offsetof(being_record, brain_state) == 18, "file layout");

constexpr uint32_t BEING_FILE_BYTES = 30;

// The product and version lines that head every saved file and the about screen.
constexpr char SIM_PRODUCT_LINE[] = "the Zelvo Ape Simulation ";
constexpr char SIM_VERSION_LINE[] = "0.691 beta, 30 May 2010";

// The ranges every writer of a being keeps: energy, speed, and the position in units.
constexpr uint16_t BEING_ENERGY_MAX = 3840;
constexpr uint8_t BEING_SPEED_MAX = 39;
constexpr uint16_t BEING_POSITION_MAX = 16383;

// State flags of being_record::state.
enum : uint8_t {
  BEING_STATE_ASLEEP = 0,
  BEING_STATE_AWAKE = 1,
  BEING_STATE_HUNGRY = 2,
  BEING_STATE_SWIMMING = 4,
  BEING_STATE_EATING = 8,
  BEING_STATE_MOVING = 16,
  BEING_STATE_SPEAKING = 32,
  BEING_STATE_REPRODUCING = 64,
};

// The simulation record. Pointers refer into the world's work allocation.
struct sim_record {
  land_record* land;
  int32_t* weather;  // 32768 words of cells, then the running total
  being_record* beings;
  uint32_t number_beings;
  uint32_t max_beings;
  uint32_t ratio_female;
  uint32_t ratio_male;
  int32_t selected_being;  // -1 for none
  uint8_t speaking;
  uint32_t real_time;  // sixtieths of a second
  uint32_t sample_time;
  uint32_t sample_cycles;
  uint32_t cycle_count;
  sim_params params;  // the model's parameters (record/params.h), kept across starts
};

// Running counts for reports and statistics, kept beside the record (only a checkpoint
// keeps them):
// cycles run, beings born in behaviour passes and beings removed as dead.
struct sim_counts {
  uint64_t cycles;
  uint64_t births;
  uint64_t deaths;
};

// The three kinds of start: after a file load (the records stay), a new island in
// the same allocation, and the first start that makes the allocation.
enum class sim_start : uint8_t { loaded = 0, new_island = 1, first = 2 };

// How the brains step: the beings' own triples, or the two display modes that show
// only fear or only desire. Any other number given for a mode means normal.
enum class brain_mode : uint8_t { fear = 1, desire = 2, normal = 3 };

// The error list: up to 18 short messages of the running world, shown on the terrain
// view, and the overflow slot. Filled by draw_error (util/error.h).
constexpr int ERROR_SLOTS = 19;  // 18 messages and the overflow slot
constexpr int ERROR_TEXT = 31;   // 30 characters and a terminator
constexpr uint8_t ERROR_MAXIMUM = 18;
struct error_list {
  char error_array[ERROR_SLOTS][ERROR_TEXT];
  uint8_t number_errors;
};

// The script name table: 256 zero-filled names of 32 bytes.
constexpr int32_t INTERPRET_NAMES = 256;
constexpr int32_t INTERPRET_NAME_BYTES = 32;

// A request for memory that a test or a benchmark may watch or refuse: true lets it
// through. Installed per world; requests made without a world are never watched.
using io_new_hook = bool (*)(size_t size);

struct interpret_context;
struct brain_pool;
enum class brain_path : uint8_t;  // the brain pass's lane form (brain/brain_lanes.h)

// What the world keeps beside each being slot for reports, never saved in the native
// file: the being's run-unique serial, and for a being that died in the last tidy-up
// its energy going into that tidy-up and whether the midnight age loss struck it.
// A note moves with its record when the dead are removed.
struct being_note {
  uint64_t serial;       // 1 and up; 0 for a slot that no start or birth has numbered
  uint16_t last_energy;  // energy before the cost of the cycle it died in
  uint8_t aged;          // 1 when the old-age loss struck in that cycle
  uint8_t reserved[5];
};
static_assert(sizeof(being_note) == 16, "one note a slot");

// What a listener hears. A birth is reported as the child takes its slot, a meeting
// as a being on land faces a visible being of the other sex and speaks to it, a death
// as the dead being leaves its slot.
enum class sim_event_kind : uint8_t { birth = 0, death = 1, meeting = 2 };
// A being dies of old age when the midnight age loss struck it in the cycle it died
// in, else of no energy (the cost of moving or resting, or a script, took the rest).
enum class sim_death_cause : uint8_t { no_energy = 0, old_age = 1 };

// One event. Fields that do not belong to the kind are 0. Slots are those of the
// moment of the event; serials stay the being's for the whole run.
struct sim_event {
  uint64_t cycle;           // cycles counted in totals, this one included
  uint64_t serial;          // the child, the dead or the speaker
  uint64_t mother_serial;   // birth
  uint64_t father_serial;   // birth
  uint64_t partner_serial;  // meeting: the being spoken to
  uint32_t slot;
  uint32_t mother_slot;
  uint32_t father_slot;
  uint32_t partner_slot;
  uint32_t age_days;   // death: days since birth, modulo the century
  uint16_t id_number;  // the being's identity code: its eight genes, sex in gene 0
  uint16_t mother_id;
  uint16_t father_id;  // birth: the genes the father passed, his identity code
  uint16_t partner_id;
  uint16_t x;  // position at the event
  uint16_t y;
  uint16_t energy;  // death: energy going into the tidy-up of its last cycle
  sim_event_kind kind;
  sim_death_cause cause;                              // death
  bool operator==(const sim_event&) const = default;  // field by field, past the padding
};

// The listener of a world: called on the engine's thread, in the order the events
// happen, with a record valid only for the call. It must not change the world.
using sim_listener = void (*)(void* context, const sim_event* event);

// Where the loaded script's failing run stopped, kept for the front ends' diagnostics
// and never read by the simulation: the being's slot, the source line (0 when the
// script was loaded without a line map) and the cycle it failed in, counted as
// totals.cycles counts them (the first cycle after a reset is 1), and the messages
// that run put on the error list, joined by ", " (cut at SCRIPT_FAILURE_TEXT - 1
// characters), so that they outlast a later emptying of the list.
constexpr int SCRIPT_FAILURE_TEXT = 3 * ERROR_TEXT + 4;
struct script_failure {
  uint8_t failed;
  uint32_t being;
  uint32_t line;
  uint64_t cycle;
  uint32_t column;  // of the statement's token on that line (0 with no line map)
  char message[SCRIPT_FAILURE_TEXT];
};

// The capacities a world may ask its first start for, in slots; 0 asks for the
// default request of SIM_WORK_SIZE bytes (151 slots).
constexpr uint32_t SIM_CAPACITY_LEAST = 8;
constexpr uint32_t SIM_CAPACITY_MOST = 20000;

// The partner search's index of the beings: a uniform grid of side x side cells over
// the positions (cell width 16384 / side units; a coordinate above 16383, which only a
// loaded file gives, files in the last column or row). Each cell holds a run of
// entries, the position, slot and sex of its beings, copied when the grid is built at
// the start of a behaviour pass: nothing moves a being or changes its sex during the
// pass. The children born in it (slots filed and on) are looked at one by one.
// `live` only while a pass runs: a step taken outside one searches the plain way.
struct being_grid_entry {
  uint16_t x;
  uint16_t y;
  uint16_t slot;
  uint16_t sex;  // gene 0 (id_number & 3): a partner is one whose gene 0 differs
};
struct being_grid {
  uint32_t* starts;           // side * side + 1: cell c's entries are starts[c] .. starts[c + 1] - 1
  being_grid_entry* entries;  // max_beings, cell by cell, the cells row by row
  uint64_t* keys;             // max_beings: the candidates of one search, (distance << 16) | slot
  uint32_t side;              // cells along each axis, a power of two
  uint32_t shift;             // a coordinate's cell is its value >> shift (at most side - 1)
  uint32_t filed;             // slots 0 .. filed - 1 are in the grid
  bool live;
};

// What the behaviour of one being, run apart from the pass's slot order (on any of the
// pool's threads), leaves for the pass to settle in order. A child born earlier in the
// pass would change that behaviour only by being a nearer partner: one whose search key
// (squared distance << 16 | slot) is below `bound`.
struct being_turn {
  uint64_t bound;     // 0: searched no partner; UINT64_MAX: found none; else the partner's key
  uint32_t partner;   // the partner spoken to, BEING_TURN_NONE for none
  uint8_t conceives;  // 1: it conceives, so it wrote nothing and the pass runs it in order
  uint8_t reserved[3];
};
constexpr uint32_t BEING_TURN_NONE = UINT32_MAX;

// How the behaviour pass runs: on the brain threads where that pays (`automatic`), in
// slot order on the calling thread (`ordered`), or on the threads whatever the
// population (`spread`, for the tests). A loaded script always runs in order. The
// bytes are the same in every mode.
enum class sim_being_pass : uint8_t { automatic, ordered, spread };

// The stimulus of a brain before its step: the value its current cube's cell takes.
struct brain_stimulus {
  uint16_t cell;  // 0 .. 32767
  uint8_t value;
  uint8_t reserved;
};

// The cycle's working space, sized by max_beings and made by the first start right
// after the work allocation (one block, freed with it): the brain pass's lists of
// cubes, triples and stimuli, the partner search's grid, and which half of every brain
// block holds its current cube.
struct sim_space {
  uint8_t* block;               // the one allocation the others point into
  uint8_t** current;            // max_beings: the current cubes of the pass
  uint8_t** previous;           // max_beings: their previous cubes, which take the new ones
  uint16_t (*coefficients)[3];  // max_beings
  brain_stimulus* stimuli;      // max_beings: each cube's stimulus, set by the thread that steps it
  uint8_t* sides;               // max_beings: brain block k's current cube is half sides[k]
  being_turn* turns;            // max_beings: the behaviour pass's turns run apart
  being_record* before;         // max_beings: the records those turns started from
  uint32_t again;               // turns of the last pass run again in order (being_settle)
  being_grid grid;
};

// One world: everything that changes while it runs. Worlds share nothing, so several
// may run at once in different threads. A world is movable, not copyable; its
// destructor frees the work allocation, the loaded script and the brain threads.
struct world {
  uint8_t* offbuffer = nullptr;  // the work allocation, or null before the first start
  sim_record sim{};
  sim_counts totals{};
  brain_mode braindisplay = brain_mode::normal;
  error_list errors{};
  interpret_context* interpret = nullptr;                         // the loaded script, or null
  uint8_t variable_codes[INTERPRET_NAMES][INTERPRET_NAME_BYTES];  // its name table
  script_failure script_failed{};                                 // the last failing run, since the last load
  uint8_t check_about = 0;     // 1 while the about screen stands in the terrain buffer
  int32_t tilt_y = 0;          // the brain view's turn, a byte angle
  int32_t tilt_z = 118;        // and its tilt
  brain_pool* pool = nullptr;  // the brain pass's threads, made on first need
  uint32_t threads = 0;        // threads the brain pass asks for; 0 the usable CPUs
  sim_being_pass being_pass = sim_being_pass::automatic;
  brain_path lanes;  // how the brains step: the best form for this processor
  io_new_hook new_hook = nullptr;
  // Events, serials and lineages: the notes beside the being slots (max_beings of
  // them, made at the first start beside the work allocation), the serial the next
  // being gets, and the listener with its context (none when null). None of this is
  // read by the simulation itself: a run gives the same bytes with or without it.
  being_note* notes = nullptr;
  uint64_t next_serial = 1;
  sim_listener listener = nullptr;
  void* listener_context = nullptr;
  // The slots the first start asks for: 0 for the default request, else exactly this
  // many (SIM_CAPACITY_LEAST .. SIM_CAPACITY_MOST), shrunk as the default is if refused.
  uint32_t capacity_request = 0;
  uint32_t work_bytes = 0;  // the size of the work allocation the start had
  sim_space space{};        // the cycle's working space, made with the allocation
  // The parameters a caller set on purpose (bit k for row k of record/params.h): a loaded
  // file or checkpoint brings its own values for every other parameter, never these.
  uint64_t params_pinned = 0;

  world();
  ~world();
  world(world&& other) noexcept;
  world& operator=(world&& other) noexcept;
  world(const world&) = delete;
  world& operator=(const world&) = delete;
};

// The brain block of a being, or null when its slot has none.
inline uint8_t* being_brain(const world* w, const being_record* being) {
  return being->brain ? w->offbuffer + being->brain : nullptr;
}

// The two halves of a brain block take turns: a step writes the new cube over the
// previous one, and the halves swap roles, so that a step reads two cubes and writes
// one. Readers take the cubes through these two, never from a fixed half; the block as
// the files and hashes see it is the current cube followed by the previous one. A block
// of a world without working space (laid out by hand) has its current cube first. Both
// give null for a null block.
inline size_t brain_block_index(const world* w, const uint8_t* block) {
  const uint8_t* region = reinterpret_cast<const uint8_t*>(w->sim.beings + w->sim.max_beings);
  return static_cast<size_t>(block - region) / BRAIN_BYTES;
}
inline uint32_t brain_side(const world* w, const uint8_t* block) {
  return w->space.sides == nullptr ? 0 : w->space.sides[brain_block_index(w, block)];
}
inline uint8_t* brain_current(const world* w, uint8_t* block) {
  return block == nullptr ? nullptr : block + BRAIN_CUBE * brain_side(w, block);
}
inline uint8_t* brain_previous(const world* w, uint8_t* block) {
  return block == nullptr ? nullptr : block + BRAIN_CUBE * (1 - brain_side(w, block));
}
