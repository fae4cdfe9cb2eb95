// The control layer: the tick, the key and mouse mapping onto the selected being,
// the selection rules and the regions of the terrain view.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "brain/brain.h"
#include "control/control.h"
#include "draw/draw.h"
#include "sim/sim.h"

namespace {

// A small hand-made population in place of a started world: the input functions only
// read the being array, its count and the selection.
class ControlInput : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(beings, 0, sizeof beings);
    w.sim.beings = beings;
    w.sim.number_beings = 3;
    w.sim.selected_being = 0;
    place(0, 1000, 1000, 0);
    place(1, 5000, 5000, 0);
    place(2, 9000, 9000, 0);
    w.check_about = 0;
  }
  void place(int slot, uint16_t x, uint16_t y, uint8_t facing) {
    beings[slot].x = x;
    beings[slot].y = y;
    beings[slot].facing = facing;
    beings[slot].energy = 1000;
  }

  being_record beings[4];
  world w;  // never started: its records are the beings above
};

TEST_F(ControlInput, TerrainArrowsMoveAndTurn) {
  control_key(&w, CONTROL_TERRAIN_VIEW, CONTROL_KEY_UP);  // facing 0: along x
  EXPECT_EQ(beings[0].x, 1000 + 52);
  EXPECT_EQ(beings[0].y, 1000);
  control_key(&w, CONTROL_TERRAIN_VIEW, CONTROL_KEY_DOWN);  // -52.5 floors to -53
  EXPECT_EQ(beings[0].x, 999);
  control_key(&w, CONTROL_TERRAIN_VIEW, CONTROL_KEY_LEFT);
  EXPECT_EQ(beings[0].facing, 255);
  control_key(&w, CONTROL_TERRAIN_VIEW, CONTROL_KEY_RIGHT);
  control_key(&w, CONTROL_TERRAIN_VIEW, CONTROL_KEY_RIGHT);
  EXPECT_EQ(beings[0].facing, 1);
  control_key(&w, CONTROL_MAP_VIEW, CONTROL_KEY_OPTION + CONTROL_KEY_LEFT);
  EXPECT_EQ(beings[0].facing, 0);
  control_key(&w, CONTROL_MAP_VIEW, CONTROL_KEY_OPTION + CONTROL_KEY_RIGHT);
  EXPECT_EQ(beings[0].facing, 1);
}

TEST_F(ControlInput, MapArrowsStepAlongTheAxes) {
  const struct {
    uint16_t key;
    int dx, dy;
  } cases[] = {
      {CONTROL_KEY_LEFT, -100, 0}, {CONTROL_KEY_RIGHT, 100, 0}, {CONTROL_KEY_UP, 0, -100}, {CONTROL_KEY_DOWN, 0, 100}};
  for (const auto& c : cases) {
    place(0, 1000, 1000, 7);
    control_key(&w, CONTROL_MAP_VIEW, c.key);
    EXPECT_EQ(beings[0].x, 1000 + c.dx) << c.key;
    EXPECT_EQ(beings[0].y, 1000 + c.dy) << c.key;
    EXPECT_EQ(beings[0].facing, 7);
  }
  place(0, 50, 1000, 0);
  control_key(&w, CONTROL_MAP_VIEW, CONTROL_KEY_LEFT);  // leaves the island: opposite edge
  EXPECT_EQ(beings[0].x, 16383);
}

TEST_F(ControlInput, NextAndPreviousWrapAround) {
  w.sim.selected_being = 2;
  control_key(&w, CONTROL_TERRAIN_VIEW, CONTROL_KEY_NEXT);
  EXPECT_EQ(w.sim.selected_being, 0);
  control_key(&w, CONTROL_MAP_VIEW, CONTROL_KEY_PREVIOUS);
  EXPECT_EQ(w.sim.selected_being, 2);
  control_key(&w, CONTROL_TERRAIN_VIEW, CONTROL_KEY_PREVIOUS);
  EXPECT_EQ(w.sim.selected_being, 1);
}

TEST_F(ControlInput, OtherKeysAndNoBeingDoNothing) {
  for (uint16_t key : {0, 27, 32, 2048, 2075, 2080, 65535}) {
    control_key(&w, CONTROL_TERRAIN_VIEW, key);
    control_key(&w, CONTROL_MAP_VIEW, key);
  }
  EXPECT_EQ(beings[0].x, 1000);
  EXPECT_EQ(beings[0].facing, 0);
  EXPECT_EQ(w.sim.selected_being, 0);

  w.sim.selected_being = -1;
  control_key(&w, CONTROL_TERRAIN_VIEW, CONTROL_KEY_UP);
  control_key(&w, CONTROL_TERRAIN_VIEW, CONTROL_KEY_NEXT);
  control_mouse(&w, CONTROL_MAP_VIEW, 200, 200, 1);
  EXPECT_EQ(w.sim.selected_being, -1);
  EXPECT_EQ(beings[0].x, 1000);

  // A file with no beings leaves selection 0 on an empty slot.
  w.sim.selected_being = 0;
  w.sim.number_beings = 0;
  control_key(&w, CONTROL_TERRAIN_VIEW, CONTROL_KEY_UP);
  control_key(&w, CONTROL_TERRAIN_VIEW, CONTROL_KEY_NEXT);
  control_mouse(&w, CONTROL_MAP_VIEW, 200, 200, 1);
  control_mouse(&w, CONTROL_TERRAIN_VIEW, 256, 10, 0);
  EXPECT_EQ(w.sim.selected_being, 0);
  EXPECT_EQ(beings[0].x, 1000);
}

TEST_F(ControlInput, MapClickPrefersTheNearestThenTheLowerSlot) {
  place(1, 40 * 64, 40 * 64, 0);
  place(2, 40 * 64, 40 * 64, 0);
  control_mouse(&w, CONTROL_MAP_VIEW, 40, 41, 0);  // equally near: the lower slot
  EXPECT_EQ(w.sim.selected_being, 1);
  place(2, 40 * 64, 42 * 64, 0);
  control_mouse(&w, CONTROL_MAP_VIEW, 40, 42, 0);  // nearer beats lower
  EXPECT_EQ(w.sim.selected_being, 2);
  control_mouse(&w, CONTROL_MAP_VIEW, 250, 10, 0);  // far from all: kept
  EXPECT_EQ(w.sim.selected_being, 2);
}

// Squared cell distances up to 30 are taken, 31 and more are not (no two squares
// add up to 30 or 31, so 29 and 32 are the nearest cases).
TEST_F(ControlInput, MapDistanceBoundary) {
  place(1, 60 * 64, 60 * 64, 0);
  place(2, 200 * 64, 200 * 64, 0);
  const struct {
    int dx, dy;
    int32_t expected;
  } cases[] = {{5, 1, 1} /* 26 */, {5, 2, 1} /* 29 */, {1, 5, 1},
               {3, 4, 1} /* 25 */, {5, 3, 0} /* 34 */, {4, 4, 0} /* 32 */};
  for (const auto& c : cases) {
    w.sim.selected_being = 0;
    control_mouse(&w, CONTROL_MAP_VIEW, 60 + c.dx, 60 + c.dy, 0);
    EXPECT_EQ(w.sim.selected_being, c.expected) << c.dx << "," << c.dy;
  }
}

TEST_F(ControlInput, OptionClickInTheMapPlacesTheBeing) {
  w.sim.selected_being = 2;
  control_mouse(&w, CONTROL_MAP_VIEW, 10, 20, 1);
  EXPECT_EQ(beings[2].x, 640);
  EXPECT_EQ(beings[2].y, 1280);
  control_mouse(&w, CONTROL_MAP_VIEW, 255, 255, 1);
  EXPECT_EQ(beings[2].x, 16320);
  EXPECT_EQ(beings[2].y, 16320);
  control_mouse(&w, CONTROL_MAP_VIEW, 300, -4, 1);  // dragged past the edges: clamped
  EXPECT_EQ(beings[2].x, 16383);
  EXPECT_EQ(beings[2].y, 0);
  EXPECT_EQ(w.sim.selected_being, 2);
}

TEST_F(ControlInput, TerrainClicksMoveAndTurnByRegion) {
  control_mouse(&w, CONTROL_TERRAIN_VIEW, 256, 100, 0);  // upper triangle: forward
  EXPECT_EQ(beings[0].x, 1052);
  control_mouse(&w, CONTROL_TERRAIN_VIEW, 300, 400, 0);  // lower: back
  EXPECT_EQ(beings[0].x, 999);
  control_mouse(&w, CONTROL_TERRAIN_VIEW, 100, 256, 0);  // left: turn
  EXPECT_EQ(beings[0].facing, 255);
  control_mouse(&w, CONTROL_TERRAIN_VIEW, 400, 300, 0);  // right
  EXPECT_EQ(beings[0].facing, 0);
  control_mouse(&w, CONTROL_TERRAIN_VIEW, 900, 10, 0);  // dragged outside right: still a region
  EXPECT_EQ(beings[0].facing, 1);
}

TEST_F(ControlInput, OptionClicksTiltTheBrainView) {
  w.tilt_z = 118;
  control_mouse(&w, CONTROL_TERRAIN_VIEW, 200, 50, 1);
  EXPECT_EQ(w.tilt_z, 119);
  control_mouse(&w, CONTROL_TERRAIN_VIEW, 200, 200, 1);
  control_mouse(&w, CONTROL_TERRAIN_VIEW, 200, 200, 1);
  EXPECT_EQ(w.tilt_z, 117);
  control_mouse(&w, CONTROL_TERRAIN_VIEW, 100, 50, 1);
  control_mouse(&w, CONTROL_TERRAIN_VIEW, 200, 300, 1);
  EXPECT_EQ(w.tilt_z, 117);
  w.tilt_z = 255;
  control_mouse(&w, CONTROL_TERRAIN_VIEW, 200, 50, 1);
  EXPECT_EQ(w.tilt_z, 0);
  control_mouse(&w, CONTROL_TERRAIN_VIEW, 200, 200, 1);
  EXPECT_EQ(w.tilt_z, 255);
  EXPECT_EQ(beings[0].x, 1000);
  EXPECT_EQ(beings[0].facing, 0);
}

TEST_F(ControlInput, AClickOnTheAboutScreenOnlyDismissesIt) {
  w.check_about = 1;
  control_mouse(&w, CONTROL_TERRAIN_VIEW, 256, 100, 0);
  EXPECT_EQ(w.check_about, 0);
  EXPECT_EQ(beings[0].x, 1000);
  w.check_about = 1;
  control_mouse(&w, CONTROL_MAP_VIEW, 10, 10, 1);  // the map view does not dismiss it
  EXPECT_EQ(w.check_about, 1);
  EXPECT_EQ(beings[0].x, 640);
}

TEST(ControlCursor, Regions) {
  const struct {
    uint8_t id;
    int32_t x, y;
    uint8_t option, ignore, region;
  } cases[] = {
      {0, 256, 100, 0, 0, 2}, {0, 100, 256, 0, 0, 3}, {0, 400, 300, 0, 0, 4}, {0, 300, 400, 0, 0, 1},
      {0, 256, 256, 0, 0, 3}, {0, 300, 300, 0, 0, 1}, {0, 300, 212, 0, 0, 2}, {0, 212, 300, 0, 0, 3},
      {0, 0, 0, 0, 0, 3},     {0, 511, 0, 0, 0, 2},   {0, 511, 511, 0, 0, 1}, {0, 200, 50, 1, 0, 6},
      {0, 200, 200, 1, 0, 5}, {0, 100, 50, 1, 0, 0},  {0, 200, 300, 1, 0, 0}, {0, 129, 127, 1, 0, 6},
      {0, 383, 128, 1, 0, 5}, {0, 384, 10, 1, 0, 0},  {0, 128, 10, 1, 0, 0},  {1, 10, 10, 0, 0, 7},
      {1, 10, 10, 1, 0, 7},   {1, 256, 10, 0, 0, 0},  {7, 300, 10, 0, 0, 0},  {0, 600, 10, 0, 0, 0},
      {0, 600, 10, 0, 1, 4},  {0, -1, 10, 0, 0, 0},   {0, -1, 10, 0, 1, 3},   {1, 600, 10, 0, 1, 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(control_cursor(c.id, c.x, c.y, c.option, c.ignore), static_cast<control_region>(c.region))
        << int(c.id) << " (" << c.x << ", " << c.y << ") option " << int(c.option);
  }
  // Far outside the view the sums must not overflow.
  EXPECT_EQ(control_cursor(0, INT32_MAX, INT32_MAX, 0, 1), control_region::lower);
  EXPECT_EQ(control_cursor(0, INT32_MIN, INT32_MIN, 0, 1), control_region::left);
}

TEST(ControlSimulate, RunsOneCycleUnlessPausedAndDraws) {
  world w;
  control_init(&w, control_start::first, 305419896);
  ASSERT_NE(w.offbuffer, nullptr);
  const uint16_t start = w.sim.land->time;
  control_simulate(&w, 1, 0, 600);
  EXPECT_EQ(w.sim.real_time, 600u);
  EXPECT_EQ(w.sim.land->time, start + 1);
  control_simulate(&w, 1, 1, 660);
  EXPECT_EQ(w.sim.real_time, 660u);
  EXPECT_EQ(w.sim.land->time, start + 1);
  control_simulate(&w, 0, 2, 720);  // only 1 pauses
  EXPECT_EQ(w.sim.land->time, start + 2);

  // The frame fills the map view with the island.
  const uint8_t* map = draw_pointer(&w, 1);
  bool varied = false;
  for (int i = 1; i < 65536 && !varied; i++) varied = map[i] != map[0];
  EXPECT_TRUE(varied);
}

// Worlds share nothing: two started from one seed stay alike step for step, and
// running, steering or closing one leaves the other as it was.
TEST(ControlWorlds, RunApartAndAlike) {
  const control_world a(control_new()), b(control_new());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  control_init(a.get(), control_start::first, 42);
  control_init(b.get(), control_start::first, 42);
  const auto file = [](world* w) {
    int32_t length = 0;
    uint8_t* block = control_write(w, control_format::native, &length);
    std::string bytes(reinterpret_cast<const char*>(block), block ? length : 0);
    control_release(block);
    return bytes;
  };
  const std::string start = file(b.get());
  for (uint32_t t = 1; t <= 5; t++) control_advance(a.get(), 0, 60 * t);
  control_key(a.get(), CONTROL_TERRAIN_VIEW, CONTROL_KEY_NEXT);
  control_brain_mode(a.get(), 1);
  EXPECT_EQ(file(b.get()), start);
  EXPECT_EQ(control_selected(b.get()), 0);
  EXPECT_EQ(control_brain_mode_of(b.get()), 3);
  EXPECT_EQ(control_totals_of(b.get()).cycles, 0u);

  control_brain_mode(a.get(), 3);
  control_key(a.get(), CONTROL_TERRAIN_VIEW, CONTROL_KEY_PREVIOUS);
  for (uint32_t t = 1; t <= 5; t++) control_advance(b.get(), 0, 60 * t);
  EXPECT_EQ(file(a.get()), file(b.get()));
  EXPECT_EQ(control_time(b.get()).time, control_time(a.get()).time);

  control_close(a.get());
  EXPECT_FALSE(control_started(a.get()));
  EXPECT_TRUE(control_started(b.get()));
  control_advance(b.get(), 0, 360);
  EXPECT_EQ(control_totals_of(b.get()).cycles, 6u);
}

// A tick draws its frame, all but the brain view, while the pool's threads step the
// brains. Its frames and its world are those of the cycle and then the whole frame in
// turn, on one thread or several, with a being dying in every tick (the slots close up
// while the brains are stepped, and the selection moves with them) and with a listener
// attached (which hears the deaths only after the brains are stepped).
TEST(ControlWorlds, TheTickDrawsAsTheCycleThenTheFrame) {
  struct heard {
    std::vector<std::string> events;
    static void call(void* context, const control_event* e) {
      static_cast<heard*>(context)->events.push_back(std::to_string(static_cast<int>(e->kind)) + ":" +
                                                     std::to_string(e->serial) + "@" + std::to_string(e->slot));
    }
  };
  const auto frame = [](world* w) {
    std::string bytes(reinterpret_cast<const char*>(draw_pointer(w, 0)), 512 * 512);
    return bytes.append(reinterpret_cast<const char*>(draw_pointer(w, 1)), 256 * 256);
  };
  const auto file = [](world* w) {
    int32_t length = 0;
    uint8_t* block = control_write(w, control_format::native, &length);
    std::string bytes(reinterpret_cast<const char*>(block), block ? length : 0);
    control_release(block);
    const uint8_t* brains = reinterpret_cast<const uint8_t*>(w->sim.beings + w->sim.max_beings);
    return bytes.append(reinterpret_cast<const char*>(brains), size_t{w->sim.max_beings} * BRAIN_BYTES);
  };
  for (const uint32_t threads : {1u, 3u, 8u}) {
    for (const bool listening : {false, true}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, listener " << listening);
      const control_world tick(control_new()), turn(control_new());
      heard tick_heard, turn_heard;
      const control_listener tick_listener{heard::call, &tick_heard}, turn_listener{heard::call, &turn_heard};
      for (world* w : {tick.get(), turn.get()}) {
        control_threads(w, threads);
        control_init(w, control_start::first, 305419896);
        w->sim.selected_being = 12;
        w->sim.params.meal_energy = 0;  // so that a being left with no energy cannot eat its way back
      }
      if (listening) {
        control_listen(tick.get(), &tick_listener);
        control_listen(turn.get(), &turn_listener);
      }
      const uint32_t start = tick->sim.number_beings;
      for (uint32_t t = 0; t < 12; t++) {
        const uint32_t dying = (7 * t) % tick->sim.number_beings;  // left no energy: dies in this cycle
        tick->sim.beings[dying].energy = 0;
        turn->sim.beings[dying].energy = 0;
        const uint32_t ticks = 305419896u * 60u + 60 * t;
        control_simulate(tick.get(), 1, 0, ticks);
        control_advance(turn.get(), 0, ticks);
        control_draw(turn.get(), 1);
        ASSERT_EQ(frame(tick.get()), frame(turn.get())) << "tick " << t;
        ASSERT_EQ(tick->sim.selected_being, turn->sim.selected_being);
      }
      EXPECT_EQ(tick->sim.number_beings, start - 12);
      EXPECT_EQ(file(tick.get()), file(turn.get()));
      EXPECT_EQ(tick_heard.events, turn_heard.events);
      if (listening) {
        EXPECT_GE(tick_heard.events.size(), 12u);
      }
    }
  }
}

}  // namespace
