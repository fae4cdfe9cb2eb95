// A small hand-made world for the renderer's tests: a zero-filled work allocation of
// four slots carved like the real one, flat land at noon, and helpers to place beings
// and to read the two buffers. The world owns the allocation and frees it at the end.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "draw/draw.h"
#include "sim/sim.h"
#include "util/error.h"
#include "util/io.h"

using draw_pixels = std::set<std::pair<int, int>>;

class DrawWorld : public ::testing::Test {
 protected:
  static constexpr uint32_t kSlots = 4;

  void SetUp() override {
    const size_t size = SIM_LAND_OFFSET + SIM_BEINGS_AFTER_LAND + kSlots * (sizeof(being_record) + BRAIN_BYTES);
    block_ = static_cast<uint8_t*>(io_new(&w, size));
    ASSERT_NE(block_, nullptr);
    w.offbuffer = block_;
    sim.land = reinterpret_cast<land_record*>(block_ + SIM_LAND_OFFSET);
    sim.weather = reinterpret_cast<int32_t*>(block_ + SIM_LAND_OFFSET + SIM_WEATHER_AFTER_LAND);
    sim.beings = reinterpret_cast<being_record*>(block_ + SIM_LAND_OFFSET + SIM_BEINGS_AFTER_LAND);
    sim.max_beings = kSlots;
    const uint32_t brains = SIM_LAND_OFFSET + SIM_BEINGS_AFTER_LAND + sizeof(being_record) * kSlots;
    for (uint32_t k = 0; k < kSlots; k++) sim.beings[k].brain = brains + BRAIN_BYTES * k;
    sim.selected_being = -1;
    sim.land->time = 720;  // noon: every being is awake
    flat(150);
  }

  void flat(uint8_t height) { std::memset(land_map(sim.land), height, 65536); }

  // Adds a being at map cell (cx, cy), standing in the middle of nothing in particular:
  // a male with the given facing, no speed and full energy.
  uint32_t add(uint16_t cx, uint16_t cy, uint8_t facing = 0) {
    being_record& b = sim.beings[sim.number_beings];
    b.x = static_cast<uint16_t>(cx * 64);
    b.y = static_cast<uint16_t>(cy * 64);
    b.facing = facing;
    b.energy = 3855;
    b.id_number = 0;
    return sim.number_beings++;
  }

  uint8_t* terrain() { return block_; }
  uint8_t* map() { return block_ + SIM_MAP_VIEW_OFFSET; }
  uint8_t& at(int x, int y) { return terrain()[y * 512 + x]; }

  // Every terrain pixel of the given colour inside the rectangle [x0, x1) x [y0, y1).
  draw_pixels find(uint8_t color, int x0 = 0, int y0 = 0, int x1 = 512, int y1 = 512) {
    draw_pixels found;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++)
        if (at(x, y) == color) found.insert({x, y});
    return found;
  }

  world w;
  sim_record& sim = w.sim;
  uint8_t* block_ = nullptr;
};

// Records every point a plot callback is handed, in order.
struct draw_recorder {
  std::vector<std::pair<int, int>> points;
  static int32_t plot(int32_t x, int32_t y, void* context) {
    static_cast<draw_recorder*>(context)->points.push_back({x, y});
    return 0;
  }
  draw_pixels set() const { return draw_pixels(points.begin(), points.end()); }
};

inline draw_recorder draw_text(const char* text, int x = 0, int y = 0) {
  draw_recorder r;
  const io_plot plot = {draw_recorder::plot, &r};
  draw_string(text, x, y, &plot);
  return r;
}
