// Beings: creation of new beings and children with their genetics, the built-in
// behaviour of one cycle (partner search with line of sight, turning uphill, eating,
// speed, wobble), the control layer's moves, and the tidy and removal passes.
// The brain dynamics, the script bindings and the drawing of beings live elsewhere.
#include "being/being.h"

#include "land/land.h"
#include "util/error.h"
#include "util/io.h"

namespace {

// The model's levers (energies, speeds, ages, the daytime, a newborn's brain) are the
// world's parameters, read from sim_record::params; these are fixed.
constexpr int32_t BEING_LOOK_SHIFT = 7;  // look-ahead: at most 210 units, about 3 cells
constexpr int32_t BEING_YEAR_DAYS = 364;
constexpr uint16_t BEING_SEED_WORD = 58483;  // second word of a new being's generator

// The beings' daytime: the minutes day_start .. day_end, both included.
inline bool being_daytime(const sim_params& p, uint16_t time) { return time >= p.day_start && time <= p.day_end; }

// Height of the map cell that holds the position (x, y); positions of any size are
// taken to their cell and the cell wraps, so no position reads outside the map.
inline int32_t being_height_at(const land_record* land, int32_t x, int32_t y) {
  return land_height(land, x >> 6, y >> 6);
}

// A moved coordinate that leaves 0 .. 16383 goes to the opposite edge.
inline uint16_t being_wrap(int64_t value) {
  if (value > BEING_POSITION_MAX) return 0;
  if (value < 0) return BEING_POSITION_MAX;
  return static_cast<uint16_t>(value);
}

// Slope of the ground at the cell (cx, cy) along the heading of (c5, s5): positive
// when the ground falls away ahead. Bounded by 2 * 255 * 840 >> 5, so no overflow.
inline int32_t being_slope(const land_record* land, int32_t cx, int32_t cy, int32_t c5, int32_t s5) {
  int32_t h = land_height(land, cx, cy);
  return ((h - land_height(land, cx, cy + 1)) * s5 + (h - land_height(land, cx + 1, cy)) * c5) >> 5;
}

// Height of the cell about three cells ahead of (x, y) along `facing`.
inline int32_t being_look_ahead(const land_record* land, int32_t x, int32_t y, uint8_t facing) {
  return being_height_at(land, x + (being_cos(facing) >> BEING_LOOK_SHIFT),
                         y + (being_sin(facing) >> BEING_LOOK_SHIFT));
}

// The serial of the being in slot `index`, 0 in a world without notes.
inline uint64_t being_serial(const world* w, uint32_t index) {
  return w->notes != nullptr ? w->notes[index].serial : 0;
}

// An event of the cycle now running, its position and identity those of the being in
// slot `index`, handed to the listener once the caller has filled its own fields.
inline sim_event being_event(const world* w, sim_event_kind kind, uint32_t index) {
  const being_record* b = &w->sim.beings[index];
  sim_event e{};
  e.kind = kind;
  e.cycle = w->totals.cycles + 1;
  e.slot = index;
  e.serial = being_serial(w, index);
  e.id_number = b->id_number;
  e.x = b->x;
  e.y = b->y;
  return e;
}

// The child that being_init just put in the last slot gets the next serial, and the
// listener hears of it with both parents as they are now. A world without notes (its
// records laid out by hand) numbers nothing and reports no birth.
void being_born(world* w, uint32_t mother, uint32_t father) {
  const uint32_t child = w->sim.number_beings - 1;
  if (w->notes == nullptr) return;
  w->notes[child] = being_note{w->next_serial++, 0, 0, {}};
  if (w->listener == nullptr) return;
  sim_event e = being_event(w, sim_event_kind::birth, child);
  e.mother_slot = mother;
  e.mother_serial = being_serial(w, mother);
  e.mother_id = w->sim.beings[mother].id_number;
  e.father_slot = father;
  e.father_serial = being_serial(w, father);
  e.father_id = w->sim.beings[father].id_number;
  w->listener(w->listener_context, &e);
}

// The being in slot `speaker` speaks to the visible partner it found.
void being_met(const world* w, uint32_t speaker, uint32_t partner) {
  sim_event e = being_event(w, sim_event_kind::meeting, speaker);
  e.partner_slot = partner;
  e.partner_serial = being_serial(w, partner);
  e.partner_id = w->sim.beings[partner].id_number;
  w->listener(w->listener_context, &e);
}

// The dead being in slot `index`, as the tidy-up left it and its note records.
void being_died(const world* w, uint32_t index) {
  sim_event e = being_event(w, sim_event_kind::death, index);
  e.age_days = being_age_days(&w->sim.beings[index], w->sim.land);
  if (w->notes != nullptr) {
    e.energy = w->notes[index].last_energy;
    e.cause = w->notes[index].aged ? sim_death_cause::old_age : sim_death_cause::no_energy;
  }
  w->listener(w->listener_context, &e);
}

}  // namespace

uint8_t being_selection(uint8_t value, uint16_t* generator) {
  if (value == 0) return 0;
  if (value == 3) return 1;
  uint16_t r1 = io_random(generator);
  uint16_t r2 = io_random(generator);
  return static_cast<uint8_t>((r1 >> (r2 & 15)) & 1);
}

uint16_t being_genetics(uint16_t first, uint16_t second, uint16_t* generator) {
  uint16_t child = 0;
  for (int32_t i = 0; i < 16; i += 2) {
    // The second word's allele is drawn first; the order of draws is part of the result.
    uint8_t b = being_selection(static_cast<uint8_t>((second >> i) & 3), generator);
    uint8_t a = being_selection(static_cast<uint8_t>((first >> i) & 3), generator);
    uint32_t gene = a + b;
    if (gene > 0) gene += 1;
    child = static_cast<uint16_t>(child | (gene << i));
  }
  return child;
}

// A negative code makes a new being at a random dry place from the seed word
// (-code) & 0xFFFF; zero or more makes a child of the mother in slot `index` with
// code & 0xFFFF as the father's genes. The being goes into slot number_beings. One
// slot is always kept free: a full array refuses silently. Always returns 0.
int32_t being_init(sim_record* s, uint32_t index, int32_t code) {
  if (s->number_beings + 1 >= s->max_beings) return 0;
  const land_record* land = s->land;
  uint16_t gen[2];
  uint16_t x, y, genes;
  uint8_t facing;

  if (code < 0) {
    gen[0] = static_cast<uint16_t>(0u - static_cast<uint32_t>(code));
    gen[1] = BEING_SEED_WORD;
    for (int32_t i = 0; i < 3; i++) io_random(gen);
    x = static_cast<uint16_t>((io_random(gen) & 4095) * 4);
    y = static_cast<uint16_t>((io_random(gen) & 4095) * 4);
    // Up to 20 places are drawn; the 20th is kept untested, wet or dry.
    int32_t tries = 1;
    while (being_height_at(land, x, y) < 128) {
      x = static_cast<uint16_t>((io_random(gen) & 4095) * 4);
      y = static_cast<uint16_t>((io_random(gen) & 4095) * 4);
      if (++tries == 20) break;
    }
    uint16_t r1 = io_random(gen);
    uint16_t r2 = io_random(gen);
    genes = being_genetics(static_cast<uint16_t>(r2 | 2), static_cast<uint16_t>(r1 | 2), gen);
    facing = static_cast<uint8_t>(io_random(gen) & 255);
  } else {
    if (index >= s->max_beings) return 0;
    being_record* mother = &s->beings[index];
    uint16_t father = static_cast<uint16_t>(code & 0xFFFF);
    uint32_t rf = s->ratio_female;
    uint32_t rm = s->ratio_male;
    gen[0] = mother->seed[0];
    gen[1] = mother->seed[1];
    x = mother->x;
    y = mother->y;
    facing = mother->facing;
    for (int32_t i = 0; i < 3; i++) io_random(gen);
    gen[1] = father;
    for (int32_t i = 0; i < 2; i++) io_random(gen);
    gen[1] = land->time;
    for (int32_t i = 0; i < 4; i++) io_random(gen);
    uint16_t r = io_random(gen);
    genes = being_genetics(mother->id_number, father, gen);
    // The census steers the sex towards the rarer one; a q of 0 gives the other sex.
    if (rf != rm) {
      uint64_t q = static_cast<uint64_t>(r >> 2) % (static_cast<uint64_t>(rf) + rm);
      bool female = (rf < rm) ? (q != 0) : (q == 0);
      genes = static_cast<uint16_t>((genes & ~3u) | (female ? 3u : 2u));
    }
    mother->seed[0] = gen[0];
    mother->seed[1] = gen[1];
  }

  for (int32_t i = 0; i < 3; i++) io_random(gen);
  being_record* b = &s->beings[s->number_beings];
  b->facing = facing;
  b->id_number = genes;
  b->speed = 0;
  const sim_params& p = s->params;
  b->energy = static_cast<uint16_t>(p.birth_energy);
  b->x = x;
  b->y = y;
  b->date_of_birth = land->day;
  b->speak = 0;
  b->state = BEING_STATE_ASLEEP;
  b->seed[0] = gen[0];
  b->seed[1] = gen[1];
  // The slot keeps whatever brain reference it holds; a slot without one has no coefficients.
  // Brain coefficients (w, s, m) awake, then asleep, of a newborn with a brain block.
  const int32_t brain[6] = {p.brain_awake_neighbour,  p.brain_awake_self,  p.brain_awake_change,
                            p.brain_asleep_neighbour, p.brain_asleep_self, p.brain_asleep_change};
  for (int32_t i = 0; i < 6; i++) b->brain_state[i] = b->brain ? static_cast<uint16_t>(brain[i]) : 0;
  s->number_beings++;
  return 0;
}

uint8_t being_awake(const sim_record* s, uint32_t index) {
  if (index >= s->max_beings) return 0;
  const being_record* b = &s->beings[index];
  if (being_daytime(s->params, s->land->time)) return 2;
  if (being_height_at(s->land, b->x, b->y) < 128) return 2;
  if (b->energy < s->params.hunger_energy) return 1;
  return b->speed != 0 ? 1 : 0;
}

int32_t being_ground(int32_t x, int32_t y, void* ray) {
  const being_ray* r = static_cast<const being_ray*>(ray);
  int32_t ground = land_height(r->land, x, y);
  if (ground < 128) ground = 128;
  return ground > r->z0 + ((y * r->gy + x * r->gx) >> 9) ? 1 : 0;
}

// True when the being in slot `index` sees the position (x, y): the target is not
// behind it and no ground rises above the straight ray from its eye to the target's.
uint8_t being_los(const sim_record* s, uint32_t index, uint16_t x, uint16_t y) {
  if (index >= s->max_beings) return 0;
  return being_sees(s->land, &s->beings[index], x, y);
}

// Cell offsets stay within +-1024 and heights within 0 .. 258, so nothing overflows.
uint8_t being_sees(const land_record* land, const being_record* b, uint16_t x, uint16_t y) {
  int32_t dx = static_cast<int32_t>(x) - b->x;
  int32_t dy = static_cast<int32_t>(y) - b->y;
  if (dx == 0 && dy == 0) return 1;
  if (!being_ahead(b->facing, dx, dy)) return 0;
  int32_t dcx = dx >> 6;
  int32_t dcy = dy >> 6;
  if (dcx == 0 && dcy == 0) return 1;

  int32_t sx = b->x >> 6;
  int32_t sy = b->y >> 6;
  int32_t eye = land_height(land, sx, sy);
  if (eye < 128) eye = 128;
  eye += 3;
  int32_t target = land_height(land, sx + dcx, sy + dcy);
  if (target < 128) target = 128;
  target += 3;
  int32_t delta = target - eye;
  int32_t d2 = dcx * dcx + dcy * dcy;

  being_ray ray;
  ray.gx = (dcx * 512 * delta) / d2;
  ray.gy = (dcy * 512 * delta) / d2;
  ray.z0 = eye - ((sy * ray.gy + sx * ray.gx) >> 9);
  ray.land = land;
  io_plot plot = {being_ground, &ray};
  return io_join(sx, sy, dcx, dcy, &plot) ? 0 : 1;
}

namespace {

// One cycle of the built-in behaviour. It sets heading, speed, energy, speak and the
// state flags only; the step and its cost are taken by being_tidy. In order (`turn`
// null) it also reports the meeting, makes the child and sets sim.speaking; apart, it
// writes into *turn what the pass settles in order instead, and a being that would
// conceive returns before it has written anything. `keys` is the search's room.
void being_behave(world* w, uint32_t index, being_turn* turn, uint64_t* keys) {
  sim_record* s = &w->sim;
  const land_record* land = s->land;
  being_record* b = &s->beings[index];
  int32_t x = b->x;
  int32_t y = b->y;
  uint8_t facing = b->facing;
  int32_t speed = b->speed;
  int32_t energy = b->energy;
  uint16_t id = b->id_number;
  uint16_t day = land->day;
  uint32_t number = s->number_beings;

  int32_t cx = x >> 6;
  int32_t cy = y >> 6;
  bool in_water = land_height(land, cx, cy) < 128;
  const sim_params& p = s->params;
  bool hungry = energy < p.hunger_energy;
  uint8_t awake = being_awake(s, index);

  int32_t c5 = being_cos(facing) >> 5;
  int32_t s5 = being_sin(facing) >> 5;
  int32_t slope = being_slope(land, cx, cy, c5, s5);
  int32_t slope_speed = (slope / 3 + 280) >> 4;

  if (speed == 0 && awake != 0 && !in_water) hungry = energy < p.full_energy;  // a being standing still eats its fill

  uint8_t state = 0;
  if (awake != 0) state |= BEING_STATE_AWAKE;
  if (hungry) state |= BEING_STATE_HUNGRY;
  if (in_water) state |= BEING_STATE_SWIMMING;
  if (speed != 0) state |= BEING_STATE_MOVING;

  if (!in_water && being_look_ahead(land, x, y, facing) >= 128) {
    // The nearest visible being of the other sex, the lower slot among equals.
    const uint16_t sex = id & 3;
    uint64_t best = 0;
    const uint32_t partner = being_partner(w, index, &best, keys);
    if (partner == number) {
      b->speak = 0;
      if (turn != nullptr) turn->bound = UINT64_MAX;
    } else {
      const being_record* mate = &s->beings[partner];
      uint8_t turned = io_turn_towards(static_cast<int32_t>(mate->x) - x, static_cast<int32_t>(mate->y) - y, facing, 3);
      const bool conceives = sex == 3 && best <= static_cast<uint64_t>(p.conceive_distance) &&
                             static_cast<int32_t>(day) > static_cast<int32_t>(b->date_of_birth) + p.conceive_age;
      if (turn != nullptr) {
        if (conceives) {
          turn->conceives = 1;
          return;
        }
        turn->bound = (best << 16) | partner;
        turn->partner = partner;
      } else if (w->listener != nullptr) {
        being_met(w, index, partner);
      }
      if (conceives) {
        // The record still holds the facing of the start of the cycle: the child takes it.
        being_init(s, index, mate->id_number);
        if (s->number_beings > number) being_born(w, index, partner);
        state |= BEING_STATE_REPRODUCING;
      }
      facing = turned;
      b->speak = 1;
      state |= BEING_STATE_SPEAKING;
      if (turn == nullptr) s->speaking = 1;
    }
  } else {
    // In water or facing water: climb towards the higher of the two side looks.
    for (int32_t n = 5; n >= 2; n--) {
      uint8_t plus = static_cast<uint8_t>(facing + n);
      uint8_t minus = static_cast<uint8_t>(facing - n);
      facing = being_look_ahead(land, x, y, minus) <= being_look_ahead(land, x, y, plus) ? plus : minus;
    }
    slope_speed >>= 1;
  }

  if (hungry && !in_water && speed == 0) {
    energy += p.meal_energy;
    state |= BEING_STATE_EATING;
  }

  // Speed rises by at most 1 and falls by at most 3 towards the target.
  int32_t target;
  if (!hungry && awake == 2) {
    if (in_water) {
      target = p.water_speed;
    } else {
      target = slope_speed < 0 ? 0 : (slope_speed > p.land_speed_max ? p.land_speed_max : slope_speed);
    }
    if (speed < target) speed++;
  } else if (in_water) {
    target = energy >> 7;
    if (speed < target) speed++;
  } else {
    target = 0;
  }
  for (int32_t i = 0; i < 3 && speed > target; i++) speed--;

  // The wobble comes from the brain's centre cell, or from the being's own generator
  // (the record's seed, which a birth above may already have advanced).
  const uint8_t* brain = brain_current(w, being_brain(w, b));
  uint8_t u = brain ? static_cast<uint8_t>(brain[BRAIN_CENTRE] >> 5) : static_cast<uint8_t>(io_random(b->seed) & 7);
  facing = static_cast<uint8_t>(facing + io_spread_byte(u));

  b->facing = facing;
  b->energy = static_cast<uint16_t>(energy);
  b->speed = static_cast<uint8_t>(speed);
  b->state = state;
}

}  // namespace

void being_cycle(world* w, uint32_t index) {
  if (index < w->sim.max_beings) being_behave(w, index, nullptr, nullptr);
}

void being_cycle_apart(world* w, uint32_t index, being_turn* turn, uint64_t* keys) {
  *turn = being_turn{0, BEING_TURN_NONE, 0, {}};
  being_behave(w, index, turn, keys);
}

// The turn stands unless a child born before it in the pass is of the other sex,
// nearer than the partner the turn found (a child's slot is above every other, so it
// loses a tie) and in sight from where the being stood: then the ordered search would
// have taken the child, so the being's cycle is run again in order from its record as
// it was.
bool being_settle(world* w, uint32_t index, uint32_t first_child) {
  sim_record* s = &w->sim;
  const being_turn& turn = w->space.turns[index];
  const being_record* before = &w->space.before[index];
  bool again = turn.conceives != 0;
  for (uint32_t c = first_child; c < s->number_beings && !again && turn.bound != 0; c++) {
    const being_record* child = &s->beings[c];
    if ((child->id_number & 3) == (before->id_number & 3)) continue;
    const uint64_t key = being_partner_key(child->x - before->x, child->y - before->y, c);
    again = key < turn.bound && being_sees(s->land, before, child->x, child->y);
  }
  if (again) {
    s->beings[index] = *before;
    being_cycle(w, index);
    return true;
  }
  if (turn.partner == BEING_TURN_NONE) return false;
  s->speaking = 1;
  if (w->listener != nullptr) being_met(w, index, turn.partner);
  return false;
}

// Wide arithmetic keeps any amount defined; a walk or nudge leaves both coordinates
// within 0 .. 16383.
void being_move(being_record* being, int32_t amount, being_move_kind kind) {
  if (kind == being_move_kind::turn) {
    being->facing = static_cast<uint8_t>(being->facing - static_cast<uint32_t>(amount));
    return;
  }
  int64_t x = being->x;
  int64_t y = being->y;
  if (kind == being_move_kind::walk) {
    x += (static_cast<int64_t>(being_cos(being->facing) >> 5) * amount) >> 9;
    y += (static_cast<int64_t>(being_sin(being->facing) >> 5) * amount) >> 9;
  } else if (amount <= 1) {
    y += 100 - 200 * static_cast<int64_t>(amount);
  } else {
    x += 500 - 200 * static_cast<int64_t>(amount);
  }
  being->x = being_wrap(x);
  being->y = being_wrap(y);
}

// Moves every awake being one step and charges its cost, charges sleepers one unit,
// lets the old die by chance at midnight, and sets the census ratio from the living.
// With notes, the note of each being that dies here records its energy before and
// whether the age loss struck; nothing else is read or written there.
void being_tidy(sim_record* s, being_note* notes) {
  const land_record* land = s->land;
  const sim_params& p = s->params;
  uint32_t females = 0;
  uint32_t males = 0;
  for (uint32_t i = 0; i < s->number_beings; i++) {
    being_record* b = &s->beings[i];
    const uint16_t before = b->energy;
    int32_t energy = b->energy;
    uint16_t id = b->id_number;
    uint8_t aged = 0;
    if (being_awake(s, i) == 0) {
      energy -= p.sleep_cost;
    } else {
      int32_t speed = b->speed;
      int32_t c5 = being_cos(b->facing) >> 5;
      int32_t s5 = being_sin(b->facing) >> 5;
      int32_t nx = b->x;
      int32_t ny = b->y;
      if (speed != 0) {
        nx += (c5 * speed) >> 9;
        ny += (s5 * speed) >> 9;
        b->x = being_wrap(nx);
        b->y = being_wrap(ny);
      }
      // The cost is read at the unwrapped step, its cell taken modulo the map.
      int32_t cx = nx >> 6;
      int32_t cy = ny >> 6;
      int32_t slope = being_slope(land, cx, cy, c5, s5);
      // |slope / 3| <= 4462, speed <= 255 and a divisor of 20 or more keep k * k inside
      // 64 bits and the cost, below 2^23, inside 32.
      const int64_t k = ((512 - slope / 3) * speed) / p.move_speed_divisor;
      const int64_t base = land_height(land, cx, cy) >= 128 ? p.move_cost_land : p.move_cost_water;
      energy -= static_cast<int32_t>((((k * k) >> 9) + base) >> 2);
    }
    if (land->time == 0) {
      int32_t years = (static_cast<int32_t>(land->day) - b->date_of_birth) / BEING_YEAR_DAYS;
      if (years < 0) years += 100;
      if (years >= p.old_age && io_random(b->seed) < years - (p.old_age - 1)) {
        energy -= p.old_age_loss;
        aged = 1;
      }
    }
    if (notes != nullptr && energy <= 0) {
      notes[i].last_energy = before;
      notes[i].aged = aged;
    }
    if (energy < 0) {
      b->energy = 0;
    } else {
      b->energy = static_cast<uint16_t>(energy);
      if (energy > 0) {
        if ((id & 3) == 3) {
          females++;
        } else {
          males++;
        }
      }
    }
  }

  if (females == males) {
    females = 1;
    males = 1;
  } else if (females == 0) {
    males = 1;
  } else if (males == 0) {
    females = 1;
  } else {
    if (females > males) {
      females /= males;
      males = 1;
    }
    if (females < males) {
      males /= females;
      females = 1;
    }
  }
  s->ratio_female = females;
  s->ratio_male = males;
}

// Compacts the living to the front of the array in order. A record moves with its
// brain reference and its note; the slot it left has neither, and a dead being's slot
// keeps no note. The listener hears of
// each dead being in slot order, by the slot it died in. The selection follows its
// being, falls back to slot 0 when it died, and is -1 (reported once) when no being
// is left.
void being_remove(world* w) {
  sim_record* s = &w->sim;
  int32_t old_selection = s->selected_being;
  int32_t new_selection = -1;
  uint32_t j = 0;
  for (uint32_t i = 0; i < s->number_beings; i++) {
    if (s->beings[i].energy == 0) {
      if (w->listener != nullptr) being_died(w, i);
      if (w->notes != nullptr) w->notes[i] = being_note{};
      continue;
    }
    if (static_cast<int32_t>(i) == old_selection) new_selection = static_cast<int32_t>(j);
    if (i != j) {
      s->beings[j] = s->beings[i];
      s->beings[i].brain = 0;
      if (w->notes != nullptr) {
        w->notes[j] = w->notes[i];
        w->notes[i] = being_note{};
      }
    }
    j++;
  }
  s->number_beings = j;
  if (j > 0) {
    s->selected_being = new_selection >= 0 ? new_selection : 0;
  } else {
    s->selected_being = -1;
    if (old_selection != -1) draw_error(w, "No Apes remain start new run");
  }
}
