// The model's parameters: one table of every constant a researcher may vary (name,
// default, least and greatest value, unit, meaning) and the plain record of values the
// simulation reads. A leaf like world.h; the lookups by name live in util/params.h.
#pragma once
#include <cstdint>

// One row a parameter: X(name, default, minimum, maximum, unit, meaning). The record
// below and the table of util/params.h are both made from this list, so they cannot
// fall out of step. The ranges keep every record in its field's range: energy stays
// below 5120 (so a swimmer's energy-bound speed stays within 0 .. 39) and fits its
// 16 bits, speeds stay within 0 .. 39, and the movement cost stays inside 32 bits.
#define SIM_PARAMS(X)                                                                                                 \
  X(hunger_energy, 1280, 0, 4096, "energy",                                                                           \
    "Below this energy a being is hungry: it stays awake at night on land and eats when it stands still.")            \
  X(full_energy, 3840, 0, 4096, "energy",                                                                             \
    "A being standing still on land goes on eating until its energy reaches this.")                                   \
  X(meal_energy, 240, 0, 1023, "energy", "The energy one cycle of eating gives.")                                     \
  X(birth_energy, 3855, 1, 5119, "energy", "The energy of a new being and of a newborn child.")                       \
  X(sleep_cost, 1, 0, 5119, "energy a cycle", "The energy a sleeping being pays each cycle.")                         \
  X(move_cost_land, 5, 0, 65535, "energy / 4",                                                                        \
    "The base of the cost of a step on land, added to the speed term before the cost is divided by 4.")               \
  X(move_cost_water, 9, 0, 65535, "energy / 4",                                                                       \
    "The base of the cost of a step in water, added to the speed term before the cost is divided by 4.")              \
  X(move_speed_divisor, 80, 20, 1000, "speed",                                                                        \
    "The speed term of a step's cost is ((512 - slope / 3) x speed / this) squared over 512: larger is cheaper.")     \
  X(land_speed_max, 39, 0, 39, "speed", "The highest speed a being takes on land, where the slope sets its speed.")   \
  X(water_speed, 12, 0, 39, "speed", "The speed a well-fed being, fully awake, swims at.")                            \
  X(conceive_age, 30, 0, 36399, "days",                                                                               \
    "A female conceives only when the day is more than this many days after her day of birth.")                       \
  X(conceive_distance, 2, 0, 536805378, "position units squared",                                                     \
    "A female conceives only with a partner at most this squared distance away.")                                     \
  X(old_age, 30, 1, 100, "years",                                                                                     \
    "From this age on a being may be struck by old age at midnight, the chance rising by 1 in 65536 a year.")         \
  X(old_age_loss, 2560, 0, 65535, "energy", "The energy old age takes when it strikes.")                              \
  X(day_start, 352, 0, 1439, "minute of the day",                                                                     \
    "The first minute of the day in which beings are fully awake (the sun of the views does not move).")              \
  X(day_end, 1183, 0, 1439, "minute of the day", "The last minute of the day in which beings are fully awake.")       \
  X(brain_awake_neighbour, 171, 0, 65535, "1/1024",                                                                   \
    "The weight of the six neighbours' sum in the brain step of a newborn's awake brain.")                            \
  X(brain_awake_self, 0, 0, 65535, "1/1024", "The weight of a cell's own value in a newborn's awake brain.")          \
  X(brain_awake_change, 146, 0, 65535, "1/1024", "The weight of a cell's last change in a newborn's awake brain.")    \
  X(brain_asleep_neighbour, 86, 0, 65535, "1/1024",                                                                   \
    "The weight of the six neighbours' sum in the brain step of a newborn's sleeping brain.")                         \
  X(brain_asleep_self, 501, 0, 65535, "1/1024", "The weight of a cell's own value in a newborn's sleeping brain.")    \
  X(brain_asleep_change, 73, 0, 65535, "1/1024", "The weight of a cell's last change in a newborn's sleeping brain.") \
  X(weather_warmup, 256, 0, 4096, "cycles", "The weather steps a start runs before the first cycle.")                 \
  X(weather_drift_shift, 7, 0, 31, "bits",                                                                            \
    "Each weather cell's change is its stencil less the total's share, shifted right by this: larger is calmer.")     \
  X(weather_total_shift, 7, 0, 31, "bits",                                                                            \
    "The share of the last step's total taken from every stencil is the total shifted right by this.")

// The values a world runs with, all at their defaults unless a caller set them. Each is
// within its row's range: the setters of util/params.h refuse any other value.
struct sim_params {
#define SIM_PARAMS_FIELD(name, fallback, least, most, unit, meaning) int32_t name = fallback;
  SIM_PARAMS(SIM_PARAMS_FIELD)
#undef SIM_PARAMS_FIELD
};

// The number of rows: one byte a row in a struct of bytes, which has no padding.
struct sim_params_rows_counted {
#define SIM_PARAMS_ONE(name, fallback, least, most, unit, meaning) char name;
  SIM_PARAMS(SIM_PARAMS_ONE)
#undef SIM_PARAMS_ONE
};
constexpr uint32_t SIM_PARAMS_COUNT = sizeof(sim_params_rows_counted);
static_assert(sizeof(sim_params) == SIM_PARAMS_COUNT * sizeof(int32_t), "one 32-bit value a parameter");
