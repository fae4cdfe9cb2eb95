// Rendering into the two 8-bit palette buffers of the work allocation: the palette, the
// pixel plotters (pixel_color8 and pixel_overlay keep their given names), the segment
// font, the error and about screens, the map, terrain, instrument and brain views. A
// picture on a screen or in a file is the caller's business (see output/png.h).
#pragma once
#include <cstdint>

#include "record/world.h"
#include "util/io.h"

// Sizes of the two views; the terrain buffer starts the work allocation and the map
// buffer follows it at SIM_MAP_VIEW_OFFSET.
constexpr int32_t DRAW_TERRAIN_SIZE = 512;
constexpr int32_t DRAW_MAP_SIZE = 256;

// Reserved palette indices. Everything from 252 up in the map buffer counts as a mark.
enum : uint8_t {
  DRAW_GREY = 252,    // weather marks and the facing marks of speaking beings
  DRAW_INK = 253,     // everything drawn over the terrain view
  DRAW_UNSEEN = 254,  // a being the selected being cannot see
  DRAW_SEEN = 255,    // a being the selected being can see, and the selection's ring
};

// A world's renderer state lives in the world: check_about is 1 while the about
// screen stands in the terrain buffer (no frame is drawn meanwhile; the control layer
// clears it when the terrain view is clicked); tilt_y, the brain view's turn, advances
// by 2 per drawn brain view; tilt_z, its tilt, is stepped by the control layer. Both
// tilts hold a byte angle and start at 0 and 118.

// Glyph index of each character 32 .. 127, and the 14-segment mask of each glyph.
extern const uint8_t conv[96];
extern const uint16_t seg14[60];
// Seven 32 x 32 one-bit weather icons, one per weather class 0 .. 6; row r of icon n
// is the 4 bytes at n * 128 + 4r, most significant bit leftmost.
extern const uint8_t icns[7 * 128];

// Fills the caller's 768 values: 256 entries of (red, green, blue), 16 bits a channel.
void draw_init(uint16_t* palette);

// The pen of pixel_color8: a 256-wide buffer and the colour it stores.
struct draw_pen {
  uint8_t* buffer;
  uint8_t color;
};
// Plot callbacks; both return 0 so a line walk never stops. Points outside the
// buffer (256 x 256 for the pen, 512 x 512 for the overlay) are dropped.
int32_t pixel_color8(int32_t x, int32_t y, void* pen);
int32_t pixel_overlay(int32_t x, int32_t y, void* buffer);

// Draws text with the top-left of its first 8-pixel cell at (x, y), one callback per
// lit pixel. The text ends at its first byte below 32; bytes 128 .. 255 are blank cells.
void draw_string(const char* text, int32_t x, int32_t y, const io_plot* plot);
// Zeroes bytes / 4 words and returns that count.
uint32_t draw_erase(uint32_t* words, uint32_t bytes);

// The error list over the terrain view, line i at (8, 74 + 12i): the recorded messages,
// and the overflow line as the nineteenth when the list is full.
void draw_errors(world* w);
// Shows the about screen (line one and two come from the front end), or hides it
// when it is shown: the next frame then redraws the views.
void draw_about(world* w, const char* one, const char* two);

// The selected being, or null when nobody is selected or the selection names no
// living being (a file may load without beings while the selection stays).
being_record* draw_selected(sim_record* s);

// The map view: the height map with every being marked (draw_apes), and the weather
// marks laid over it (draw_weather).
void draw_apes(world* w);
void draw_weather(world* w);
// The terrain view cast from the selected being over the marked map, or a cleared
// buffer with nobody selected.
void draw_terrain(world* w);

// One frame of both views: map, terrain, weather (when weather is 1), clock, weather
// icon, instruments, error list, and the brain view with its rate counter.
void draw_cycle(world* w, uint8_t weather);
// draw_cycle in two halves: draw_scene draws everything up to the error list and reads
// no brain, so it may run while the brains are being stepped; draw_brain_view then draws
// the rate counter and the selected being's brain over it.
void draw_scene(world* w, uint8_t weather);
void draw_brain_view(world* w);

// The rate counter's 19 characters (and a terminator) for `cycles` being cycles per
// sample window: "     X.X BCPS      " with the digits filled in.
void draw_rate_text(uint32_t cycles, char* text);
