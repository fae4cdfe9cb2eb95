// Pinned frames: a fixed seed run for a fixed number of cycles, then one frame of both
// views. Any change to the picture, or to the world it shows, changes these hashes;
// when a change is meant, look at the pictures (zelvo-cli --terrain-png, --map-png)
// and pin the new values.
#include <gtest/gtest.h>

#include <initializer_list>

#include "control/control.h"
#include "draw/draw.h"
#include "sim/sim.h"

// 64-bit FNV-1a: strong enough that a changed pixel always shows.
static uint64_t draw_fnv(const uint8_t* data, uint32_t length) {
  uint64_t h = 14695981039346656037ull;
  for (uint32_t i = 0; i < length; i++) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}

// One frame of a run: the selection to draw from (-2 keeps the one the run left), the
// weather flag, and the hashes of the two buffers.
struct draw_golden_frame {
  int32_t select;
  uint8_t weather;
  uint64_t terrain;
  uint64_t map;
};

// Starts the world from `seed` on `threads` threads (0: the usable CPUs), runs `cycles`
// ticks, then draws each frame from the same world with the brain view at its
// program-start turn and tilt.
static void draw_golden_run(uint32_t seed, uint32_t cycles, std::initializer_list<draw_golden_frame> frames,
                            uint32_t threads = 0) {
  world w;
  control_threads(&w, threads);
  control_init(&w, control_start::first, seed);
  ASSERT_NE(w.offbuffer, nullptr);
  for (uint32_t t = 1; t <= cycles; t++) control_advance(&w, 0, t);
  const int32_t left = w.sim.selected_being;
  for (const draw_golden_frame& f : frames) {
    w.sim.selected_being = f.select == -2 ? left : f.select;
    w.check_about = 0;
    w.tilt_y = 0;
    w.tilt_z = 118;
    draw_cycle(&w, f.weather);
    EXPECT_EQ(draw_fnv(draw_pointer(&w, 0), 512 * 512), f.terrain)
        << "selection " << f.select << ", " << threads << " threads";
    EXPECT_EQ(draw_fnv(draw_pointer(&w, 1), 256 * 256), f.map)
        << "selection " << f.select << ", " << threads << " threads";
  }
  sim_close(&w);
}

TEST(DrawGolden, TwentyCyclesFromTheRunnersSeed) {
  draw_golden_run(305419896, 20,
                  {{-2, 1, 12634654989571012222ull, 14348684593375160083ull},
                   {5, 0, 14978539274515771223ull, 4824288351471341605ull}});
}

// The terrain view's columns are shared out over the world's threads: the same frames
// from one thread as from several, with fewer columns than threads to take or more.
TEST(DrawGolden, TheSameFramesOnAnyNumberOfThreads) {
  for (const uint32_t threads : {1u, 2u, 3u, 8u, 13u})
    draw_golden_run(305419896, 20,
                    {{-2, 1, 12634654989571012222ull, 14348684593375160083ull},
                     {5, 0, 14978539274515771223ull, 4824288351471341605ull}},
                    threads);
}

TEST(DrawGolden, FreshWorldWithNobodySelected) {
  draw_golden_run(1, 0, {{-1, 1, 15834661040486449024ull, 12351441529453057022ull}});
}
