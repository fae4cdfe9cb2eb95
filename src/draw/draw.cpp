// The shared pieces of the renderer: palette, the two pixel plotters, the 14-segment
// font, the error list and the about screen. The views themselves live in
// draw_view.cpp (map and terrain) and draw_overlay.cpp (instruments, brain, frame).
#include "draw/draw.h"

#include "util/error.h"

// Palette ramp key points: index, then red, green, blue as bytes.
static const uint8_t draw_keys[8][4] = {
    {0, 0, 0, 0},       {110, 43, 70, 120}, {125, 107, 201, 202}, {128, 255, 255, 239},
    {136, 88, 169, 79}, {190, 8, 15, 7},    {208, 208, 216, 206}, {255, 255, 255, 255},
};

// The reserved entries 252 .. 255 as 16-bit channels; they replace the ramp's end.
static const uint16_t draw_reserved[4][3] = {
    {0xCCCC, 0xCCCC, 0xCCCC},  // 252 grey
    {0xEEFF, 0xEEFF, 0},       // 253 overlay ink
    {0xB33F, 0, 0},            // 254 unseen being
    {0xEEFF, 0, 0},            // 255 seen being
};

void draw_init(uint16_t* palette) {
  int segment = 0;
  for (uint32_t i = 0; i < 255; i++) {
    while (i >= draw_keys[segment + 1][0]) segment++;
    const uint32_t k = draw_keys[segment][0];
    const uint32_t k2 = draw_keys[segment + 1][0];
    for (int c = 0; c < 3; c++) {
      const uint32_t v = draw_keys[segment][c + 1] * 257u;
      const uint32_t w = draw_keys[segment + 1][c + 1] * 257u;
      palette[3 * i + c] = static_cast<uint16_t>((w * (i - k) + v * (k2 - i)) / (k2 - k));
    }
  }
  for (int c = 0; c < 3; c++) palette[3 * 255 + c] = static_cast<uint16_t>(draw_keys[7][c + 1] * 257u);
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 3; c++) palette[3 * (252 + r) + c] = draw_reserved[r][c];
}

int32_t pixel_color8(int32_t x, int32_t y, void* pen) {
  const draw_pen* p = static_cast<const draw_pen*>(pen);
  if (static_cast<uint32_t>(x) < 256 && static_cast<uint32_t>(y) < 256)
    p->buffer[(static_cast<uint32_t>(y) << 8) | static_cast<uint32_t>(x)] = p->color;
  return 0;
}

int32_t pixel_overlay(int32_t x, int32_t y, void* buffer) {
  if (static_cast<uint32_t>(x) < 512 && static_cast<uint32_t>(y) < 512)
    static_cast<uint8_t*>(buffer)[(static_cast<uint32_t>(y) << 9) | static_cast<uint32_t>(x)] = DRAW_INK;
  return 0;
}

// Glyph of each character code 32 .. 127; lower case shares the capitals' glyphs and
// every character without a glyph of its own is the blank glyph 0.
const uint8_t conv[96] = {
    0,  40, 41, 0,  0,  0,  0,  42, 43, 44, 38, 39, 45, 11, 46, 47,  //   ! " # $ % & ' ( ) * + , - . /
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 48, 49, 0,  50, 0,  51,  // 0 .. 9 : ; < = > ?
    0,  12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,  // @ A .. O
    27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 52, 53, 54, 0,  55,  // P .. Z [ \ ] ^ _
    56, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,  // ` a .. o
    27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 57, 58, 59, 0,  0,   // p .. z { | } ~ DEL
};

// Segment masks of the glyphs; the bits are laid out as in draw_segments below.
const uint16_t seg14[60] = {
    0x0000, 0x3F00, 0x1800, 0x36C0, 0x3CC0, 0x19C0, 0x2DC0, 0x2FC0, 0x3800, 0x3FC0,  // blank 0 .. 8
    0x3DC0, 0x00C0, 0x3BC0, 0x3CA1, 0x2700, 0x3C21, 0x27C0, 0x23C0, 0x2F80, 0x1BC0,  // 9 - A .. H
    0x2421, 0x1E00, 0x0354, 0x0700, 0x1B06, 0x1B12, 0x3F00, 0x33C0, 0x3F10, 0x33D0,  // I .. R
    0x2DC0, 0x2021, 0x1F00, 0x030C, 0x1B18, 0x001E, 0x11E0, 0x240C, 0x00FF, 0x00E1,  // S .. Z * +
    0x8001, 0x0101, 0x0001, 0x0014, 0x000A, 0x0008, 0x8000, 0x000C, 0xC000, 0x4008,  // ! " ' ( ) , . / : ;
    0x04C0, 0xA004, 0x2700, 0x0012, 0x3402, 0x0400, 0x0002, 0x244A, 0x0021, 0x2494,  // = ? [ \ ] _ ` { | }
};

// The pixels of each segment as (column, row) from the cell's top-left corner, for the
// mask bits from 0x8000 down to 0x0001, in the order they are plotted.
struct draw_segment {
  uint8_t count;
  uint8_t pixel[5][2];
};
static const draw_segment draw_segments[16] = {
    {1, {{3, 8}}},                                  // 0x8000 bottom dot
    {1, {{3, 2}}},                                  // 0x4000 upper dot
    {5, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},  // 0x2000 top bar
    {3, {{6, 3}, {6, 2}, {6, 1}}},                  // 0x1000 upper right
    {3, {{6, 5}, {6, 6}, {6, 7}}},                  // 0x0800 lower right
    {5, {{5, 8}, {4, 8}, {3, 8}, {2, 8}, {1, 8}}},  // 0x0400 bottom bar
    {3, {{0, 7}, {0, 6}, {0, 5}}},                  // 0x0200 lower left
    {3, {{0, 1}, {0, 2}, {0, 3}}},                  // 0x0100 upper left
    {2, {{4, 4}, {5, 4}}},                          // 0x0080 middle right half
    {2, {{2, 4}, {1, 4}}},                          // 0x0040 middle left half
    {3, {{3, 7}, {3, 6}, {3, 5}}},                  // 0x0020 lower centre
    {2, {{5, 7}, {4, 6}}},                          // 0x0010 lower right diagonal
    {2, {{1, 7}, {2, 6}}},                          // 0x0008 lower left diagonal
    {2, {{5, 1}, {4, 2}}},                          // 0x0004 upper right diagonal
    {2, {{1, 1}, {2, 2}}},                          // 0x0002 upper left diagonal
    {3, {{3, 1}, {3, 2}, {3, 3}}},                  // 0x0001 upper centre
};

void draw_string(const char* text, int32_t x, int32_t y, const io_plot* plot) {
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c >= 32; c++, x += 8) {
    if (*c > 127) continue;  // no glyphs above 127: a blank cell
    const uint16_t mask = seg14[conv[*c - 32]];
    for (int bit = 0; bit < 16; bit++) {
      if ((mask & (0x8000u >> bit)) == 0) continue;
      const draw_segment& segment = draw_segments[bit];
      for (int k = 0; k < segment.count; k++)
        plot->callback(x + segment.pixel[k][0], y + segment.pixel[k][1], plot->context);
    }
  }
}

uint32_t draw_erase(uint32_t* words, uint32_t bytes) {
  const uint32_t count = bytes / 4;
  for (uint32_t i = 0; i < count; i++) words[i] = 0;
  return count;
}

void draw_errors(world* w) {
  const uint8_t number_errors = w->errors.number_errors;
  if (w->offbuffer == nullptr || number_errors == 0) return;
  const io_plot ink = {pixel_overlay, w->offbuffer};
  // A full list draws its overflow slot as a nineteenth line. A shorter one draws only
  // its messages: emptying the list leaves the old texts in their slots, so the slot
  // after the last message may still hold a line of an earlier list.
  const int lines = number_errors < ERROR_MAXIMUM ? number_errors : ERROR_SLOTS;
  for (int i = 0; i < lines; i++) draw_string(w->errors.error_array[i], 8, 74 + 12 * i, &ink);
  w->check_about = 0;
}

// The about screen: its texts and where they stand. Lines at x 136 hold at most 31
// characters and lines at x 168 at most 27 to stay inside the cleared square.
struct draw_about_line {
  const char* text;
  int16_t x;
  int16_t y;
};
// One line of the screen a row, as it reads.
// clang-format off
static const draw_about_line draw_notice[8] = {
    {"Zelvo Ape Simulation project", 136, 224},
    {"Copyright 2026 the Zelvo", 168, 236},
    {"developers. MIT licence.", 168, 248},
    {"Map: click to select an ape,", 136, 272},
    {"right-click to place it.", 136, 284},
    {"Terrain: arrows walk and turn.", 136, 296},
    {"Right-click top: tilt brain.", 136, 320},
    {"Click the terrain to close.", 136, 332},
};
// clang-format on

void draw_about(world* w, const char* one, const char* two) {
  uint8_t* terrain = w->offbuffer;
  if (w->check_about == 1 || terrain == nullptr) {
    w->check_about = 0;
    return;
  }
  for (int y = 128; y < 384; y++)
    for (int x = 128; x < 384; x++) terrain[y * DRAW_TERRAIN_SIZE + x] = 0;
  const io_plot ink = {pixel_overlay, terrain};
  draw_string(SIM_PRODUCT_LINE, 136, 152, &ink);
  draw_string(SIM_VERSION_LINE, 168, 164, &ink);
  if (one != nullptr) draw_string(one, 136, 188, &ink);
  if (two != nullptr) draw_string(two, 168, 200, &ink);
  for (const draw_about_line& line : draw_notice) draw_string(line.text, line.x, line.y, &ink);
  w->check_about = 1;
}
