// The map view of a world of 1,500 slots holding 1,499 beings: every being has its
// mark, coloured by whether the selected being sees it, and nothing else is drawn
// over the land. A whole frame of such a world draws too.
#include <gtest/gtest.h>

#include <cstring>

#include "control/control.h"
#include "draw/draw.h"
#include "land/land.h"
#include "sim/sim.h"

// On level land (height 150) nothing blocks the sight, so a being facing +x sees
// exactly those whose x is not below its own. 39 x 39 places six cells apart hold the
// beings, so no two 3 x 3 marks (or the selection's ring, two cells out) touch.
TEST(DrawCrowd, EveryBeingOfAThousandsIsMarked) {
  world w;
  ASSERT_TRUE(control_capacity_request(&w, 1500));
  control_init(&w, control_start::first, 305419896);
  sim_record& sim = w.sim;
  std::memset(land_map(sim.land), 150, 65536);
  sim.number_beings = 1499;
  for (uint32_t i = 0; i < sim.number_beings; i++) {
    being_record& b = sim.beings[i];
    b.x = static_cast<uint16_t>((10 + 6 * (i % 39)) * 64 + 32);
    b.y = static_cast<uint16_t>((10 + 6 * (i / 39)) * 64 + 32);
    b.facing = 0;
    b.speak = 0;
    b.energy = 1000;
  }
  sim.selected_being = 800;  // column 20 of row 20
  const uint16_t seer_x = sim.beings[800].x;
  draw_cycle(&w, 0);
  const uint8_t* map = control_view(&w, CONTROL_MAP_VIEW);
  uint8_t expected[65536];
  std::memset(expected, 150, sizeof expected);
  for (uint32_t i = 0; i < sim.number_beings; i++) {
    const int32_t px = sim.beings[i].x >> 6;
    const int32_t py = sim.beings[i].y >> 6;
    const uint8_t colour = sim.beings[i].x >= seer_x ? DRAW_SEEN : DRAW_UNSEEN;
    for (int32_t dy = -1; dy <= 1; dy++)
      for (int32_t dx = -1; dx <= 1; dx++) expected[(py + dy) * 256 + px + dx] = colour;
  }
  const int32_t sx = seer_x >> 6;
  const int32_t sy = sim.beings[800].y >> 6;
  for (int32_t d = -1; d <= 1; d++) {
    expected[(sy - 2) * 256 + sx + d] = expected[(sy + 2) * 256 + sx + d] = DRAW_SEEN;
    expected[(sy + d) * 256 + sx - 2] = expected[(sy + d) * 256 + sx + 2] = DRAW_SEEN;
  }
  uint32_t wrong = 0;
  for (int32_t p = 0; p < 65536; p++) wrong += map[p] != expected[p];
  EXPECT_EQ(wrong, 0u);
  uint32_t seen = 0;
  for (int32_t p = 0; p < 65536; p++) seen += map[p] == DRAW_SEEN;
  // Columns 20 .. 38 of the 38 full rows (the last row's 17 beings stand in columns
  // 0 .. 16), nine pixels each, and the ring's twelve.
  EXPECT_EQ(seen, 9u * 38 * 19 + 12u);
}
