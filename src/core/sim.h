// The simulation record, the land and being records, and the work allocation that
// holds the whole world. Start-up, the cycle and the brain pass are declared here too;
// the modules that fill the records (land, beings, brains, files) have their own headers.
#pragma once
#include <cstddef>
#include <cstdint>

// Offsets inside the work allocation. The land offset and the scratch offset are
// chosen by the caller of sim_init (control_init passes these two); the others follow.
constexpr uint32_t SIM_LAND_OFFSET = 327680;     // land record header (16 bytes)
constexpr uint32_t SIM_SCRATCH_OFFSET = 262144;  // map view buffer, land-generation scratch
constexpr uint32_t SIM_MAP_VIEW_OFFSET = 262144;
constexpr uint32_t SIM_WEATHER_AFTER_LAND = 65552;
constexpr uint32_t SIM_BEINGS_AFTER_LAND = 196628;
constexpr uint32_t SIM_WORK_SIZE = 10485760;     // first request; shrinks by 3/4 on refusal
constexpr uint32_t SIM_WORK_MINIMUM_AFTER_LAND = 3212880;
constexpr uint32_t BRAIN_BYTES = 65536;          // current cube then previous cube
constexpr uint32_t BRAIN_CUBE = 32768;
constexpr uint32_t BRAIN_CENTRE = 15855;         // cell (15, 15, 15)
constexpr uint32_t WEATHER_WORDS = 32768;        // 16384 cells of (pressure, change)
constexpr uint32_t WEATHER_TOTAL = 32768;        // word index of the running total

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
inline const uint8_t* land_map(const land_record* land) {
  return reinterpret_cast<const uint8_t*>(land) + 16;
}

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

// The one simulation record. Pointers refer into the work allocation.
struct sim_record {
  land_record* land;
  int32_t* weather;          // 32768 words of cells, then the running total
  being_record* beings;
  uint32_t number_beings;
  uint32_t max_beings;
  uint32_t ratio_female;
  uint32_t ratio_male;
  int32_t selected_being;    // -1 for none
  uint8_t speaking;
  uint32_t real_time;        // sixtieths of a second
  uint32_t sample_time;
  uint32_t sample_cycles;
  uint32_t cycle_count;
  uint8_t* offscreen;        // the work allocation, stored at the end of every start
};

extern sim_record sim;

// Running counts for reports and statistics, kept beside the record (never saved):
// cycles run, beings born in behaviour passes and beings removed as dead.
struct sim_counts {
  uint64_t cycles;
  uint64_t births;
  uint64_t deaths;
};
extern sim_counts sim_totals;
extern uint8_t* offbuffer;   // the work allocation, or null
extern uint8_t braindisplay; // 1 just fear, 2 just desire, anything else normal (3)

// The brain block of a being, or null when its slot has none.
inline uint8_t* being_brain(const being_record* being) {
  return being->brain ? offbuffer + being->brain : nullptr;
}

sim_record* sim_sim();
uint8_t* sim_offscreen();
uint8_t* draw_pointer(uint8_t identification);

// Start or reset the world: kind 2 first start (makes the allocation), 1 new island,
// 0 after a file load. The offsets are SIM_LAND_OFFSET and SIM_SCRATCH_OFFSET.
void sim_init(uint8_t kind, uint32_t seed, uint32_t land_offset, uint32_t scratch_offset);
void sim_cycle();
void sim_being(sim_record* s);
void sim_brain(sim_record* s);
// The triple being i steps with this cycle under braindisplay; false when it is skipped.
bool sim_brain_coefficients(sim_record* s, uint32_t i, uint16_t out[3]);
void sim_braindisplay(uint8_t mode);
uint8_t sim_speaking();
void sim_ratio(uint32_t* female, uint32_t* male);
void sim_time(sim_record* s);
void sim_close();
