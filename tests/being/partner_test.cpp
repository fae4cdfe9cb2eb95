// The partner search through the grid against the plain one, which looks at every
// being: worlds of every capacity, crowds sharing cells and spots, beings at the
// island's edges and at positions above 16383 (as loaded files hold), and whole
// behaviour passes in which children are born.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "being/being.h"
#include "draws.h"
#include "files/file.h"
#include "land/land.h"
#include "sim/sim.h"

namespace {

constexpr uint32_t SEED = 305419896;

// How the beings of a world are placed: anywhere on the island's range, crowded into
// a few cells (many on the very same spot), along the edges and corners, or anywhere
// a 16-bit position reaches.
enum class spread : uint8_t { island, crowd, edges, wide };

struct case_row {
  uint32_t capacity;
  uint32_t beings;
  spread where;
  bool flat;  // level ground: every being ahead is seen, so the nearest wins
};

// A started world of the row's capacity (0 the default), its island kept or levelled.
std::unique_ptr<world> started_world(const case_row& row) {
  auto w = std::make_unique<world>();
  w->capacity_request = row.capacity;
  sim_init(w.get(), sim_start::first, SEED, SIM_LAND_OFFSET, SIM_SCRATCH_OFFSET);
  if (row.flat) std::memset(land_map(w->sim.land), 200, 65536);
  return w;
}

// Replaces the beings of w by the row's placed beings, by day.
void place_beings(world* w, const case_row& row, uint32_t seed) {
  sim_record& sim = w->sim;
  sim.land->time = 600;
  draws d{seed};
  sim.number_beings = row.beings;
  for (uint32_t i = 0; i < row.beings; i++) {
    being_record& b = sim.beings[i];
    switch (row.where) {
      case spread::island:
        b.x = d.below(16384);
        b.y = d.below(16384);
        break;
      case spread::crowd:  // four spots and a 3 x 3 cell patch around 8000, 8000
        b.x = static_cast<uint16_t>(d.below(4) == 0 ? 8000 : 7936 + d.below(192));
        b.y = static_cast<uint16_t>(d.below(4) == 0 ? 8000 : 7936 + d.below(192));
        if (d.below(3) == 0) b.x = b.y = static_cast<uint16_t>(8000 + 64 * d.below(2));
        break;
      case spread::edges: {
        const uint16_t ends[] = {0, 1, 63, 64, 16319, 16320, 16382, 16383};
        b.x = d.below(2) ? ends[d.below(8)] : d.below(16384);
        b.y = d.below(2) ? ends[d.below(8)] : d.below(16384);
        break;
      }
      case spread::wide:
        b.x = d.below(2) ? d.below(65536) : d.below(16384);
        b.y = d.below(2) ? d.below(65536) : d.below(16384);
        break;
    }
    b.facing = static_cast<uint8_t>(d.next());
    b.id_number = static_cast<uint16_t>(d.next());
    b.energy = 3000;
    b.speed = static_cast<uint8_t>(d.below(40));
  }
}

std::unique_ptr<world> placed_world(const case_row& row, uint32_t seed) {
  auto w = started_world(row);
  place_beings(w.get(), row, seed);
  return w;
}

const case_row rows[] = {
    {8, 7, spread::island, false},      {0, 37, spread::island, false},    {0, 150, spread::island, false},
    {0, 150, spread::crowd, false},     {0, 150, spread::edges, false},    {0, 150, spread::wide, false},
    {0, 150, spread::island, true},     {600, 599, spread::island, false}, {600, 400, spread::crowd, true},
    {600, 500, spread::edges, true},    {600, 599, spread::wide, false},   {2500, 2499, spread::island, false},
    {2500, 2000, spread::crowd, false}, {2500, 2000, spread::wide, true},  {5000, 4999, spread::island, true},
};

}  // namespace

// For every being of every world (three placings each), the same partner and distance.
TEST(PartnerSearch, GridFindsWhatThePlainSearchFinds) {
  uint32_t missed = 0;
  for (const case_row& row : rows) {
    auto w = started_world(row);
    for (uint32_t seed : {1u, 77u, 2026u}) {
      place_beings(w.get(), row, seed);
      ASSERT_EQ(w->sim.max_beings, row.capacity ? row.capacity : 151u);
      being_grid_build(w.get());
      uint32_t found = 0;
      for (uint32_t i = 0; i < row.beings; i++) {
        uint64_t plain_distance = 0, grid_distance = 0;
        const uint32_t plain = being_partner_plain(&w->sim, i, &plain_distance);
        const uint32_t grid = being_partner_indexed(w.get(), i, &grid_distance);
        ASSERT_EQ(grid, plain) << "capacity " << row.capacity << " placing " << static_cast<int>(row.where) << " seed "
                               << seed << " being " << i;
        if (plain == row.beings) {
          missed++;
          continue;
        }
        ASSERT_EQ(grid_distance, plain_distance);
        found++;
      }
      if (row.beings >= 150) {
        EXPECT_GT(found, 0u);
      }
    }
  }
  EXPECT_GT(missed, 1000u);  // and many see nobody: the searches that visit every cell
}

// The lower slot wins among equals: four beings of the other sex on one spot, two
// cells ahead, and a fifth as near on the other side of the being's heading.
TEST(PartnerSearch, EqualDistancesGoToTheLowerSlot) {
  auto w = placed_world({0, 0, spread::island, true}, 1);
  sim_record& sim = w->sim;
  auto place = [&](uint16_t x, uint16_t y, uint8_t facing, uint16_t id) {
    being_record& b = sim.beings[sim.number_beings++];
    b.x = x;
    b.y = y;
    b.facing = facing;
    b.id_number = id;
    b.energy = 3000;
  };
  place(8192, 8192, 0, 3);                              // slot 0, facing +x
  place(8192, 8320, 0, 2);                              // slot 1: 128 units along +y, beside the heading
  for (int k = 0; k < 3; k++) place(8320, 8192, 0, 2);  // slots 2 .. 4: 128 along +x
  place(8320, 8192, 0, 3);                              // slot 5: the same sex, never taken
  being_grid_build(w.get());
  uint64_t distance = 0;
  EXPECT_EQ(being_partner_indexed(w.get(), 0, &distance), 1u);
  EXPECT_EQ(distance, 128u * 128u);
  EXPECT_EQ(being_partner_plain(&sim, 0, &distance), 1u);
  sim.beings[1].id_number = 3;  // now only the three on one spot are of the other sex
  being_grid_build(w.get());    // as the next pass would
  EXPECT_EQ(being_partner_indexed(w.get(), 0, &distance), 2u);
  EXPECT_EQ(being_partner_plain(&sim, 0, &distance), 2u);
  sim.beings[0].facing = 128;  // all of them behind: nobody
  being_grid_build(w.get());
  EXPECT_EQ(being_partner_indexed(w.get(), 0, &distance), sim.number_beings);
  EXPECT_EQ(being_partner_plain(&sim, 0, &distance), sim.number_beings);
}

// Whole behaviour passes on crowded, breeding worlds: the pass through the grid (births
// filed as they come) leaves every record as the same steps with the plain search do.
TEST(PartnerSearch, PassesWithBirthsMatchThePlainSteps) {
  const case_row crowded[] = {{0, 100, spread::crowd, true},
                              {600, 300, spread::crowd, false},
                              {2500, 1200, spread::island, false},
                              {600, 300, spread::wide, true}};
  for (const case_row& row : crowded) {
    auto grid = placed_world(row, 5);
    auto plain = placed_world(row, 5);
    for (world* w : {grid.get(), plain.get()}) w->sim.land->day = 200;  // every being old enough
    uint32_t births = 0;
    for (int cycle = 0; cycle < 6; cycle++) {
      const uint32_t before = grid->sim.number_beings;
      sim_being(grid.get());
      EXPECT_FALSE(grid->space.grid.live);
      sim_record& p = plain->sim;
      for (uint32_t j = 0; j < p.number_beings; j++) {  // sim_being's loop, the grid not live
        if (being_awake(&p, j)) {
          being_cycle(plain.get(), j);
        } else {
          p.beings[j].state = BEING_STATE_ASLEEP;
        }
      }
      births += grid->sim.number_beings - before;
      ASSERT_EQ(grid->sim.number_beings, p.number_beings);
      ASSERT_EQ(std::memcmp(grid->sim.beings, p.beings, sizeof(being_record) * p.number_beings), 0)
          << "capacity " << row.capacity << " cycle " << cycle;
      for (world* w : {grid.get(), plain.get()}) {
        being_tidy(&w->sim);
        being_remove(w);
      }
    }
    EXPECT_GT(births, 0u) << "capacity " << row.capacity;
  }
}

// Positions above 16383 come only from files: 400 beings read from one, a third of
// them beyond the island's range on one axis or both, find the same partners both ways.
TEST(PartnerSearch, BeingsReadFromAFileBeyondTheIslandsRange) {
  world w;
  w.capacity_request = 600;
  sim_init(&w, sim_start::first, SEED, SIM_LAND_OFFSET, SIM_SCRATCH_OFFSET);
  draws d{99};
  std::string file = "sim{sig=23105;ver=0;};lnd{tim=600;dat=200,0;gen=4660,22136;};";
  for (int i = 0; i < 400; i++) {
    const uint32_t x = d.below(3) == 0 ? 16384u + d.below(49152) : d.below(16384);
    const uint32_t y = d.below(3) == 0 ? 16384u + d.below(49152) : d.below(16384);
    file += "bng{loc=" + std::to_string(x) + "," + std::to_string(y) + ";fac=" + std::to_string(d.below(256)) +
            ";spd=0;nrg=3000;idn=" + std::to_string(d.below(65536)) + ";dob=0;spk=0;rnd=1,2;brn=0,0,0,0,0,0;};";
  }
  ASSERT_EQ(sim_filein(&w, reinterpret_cast<uint8_t*>(file.data()), static_cast<int32_t>(file.size())), 0);
  sim_init(&w, sim_start::loaded, 0, SIM_LAND_OFFSET, SIM_SCRATCH_OFFSET);
  ASSERT_EQ(w.sim.number_beings, 400u);
  uint32_t beyond = 0;
  for (uint32_t i = 0; i < 400; i++) beyond += w.sim.beings[i].x > 16383 || w.sim.beings[i].y > 16383;
  EXPECT_GT(beyond, 100u);
  being_grid_build(&w);
  uint32_t found = 0;
  for (uint32_t i = 0; i < 400; i++) {
    uint64_t plain_distance = 0, grid_distance = 0;
    const uint32_t plain = being_partner_plain(&w.sim, i, &plain_distance);
    ASSERT_EQ(being_partner_indexed(&w, i, &grid_distance), plain) << "being " << i;
    if (plain == 400) continue;
    EXPECT_EQ(grid_distance, plain_distance);
    found++;
  }
  EXPECT_GT(found, 100u);
}
