// The two pictures of the land: the map view (height map, being marks, weather marks)
// and the terrain view cast column by column from the selected being over the marked
// map. The overlay drawn on top of the terrain view lives in draw_overlay.cpp.
#include "being/being.h"
#include "draw/draw.h"
#include "land/land.h"

being_record* draw_selected(sim_record* s) {
  if (s->beings == nullptr || s->selected_being < 0) return nullptr;
  if (static_cast<uint32_t>(s->selected_being) >= s->number_beings) return nullptr;
  return &s->beings[s->selected_being];
}

// The two facing marks of a speaking being, per octant: (x, y) offsets from its cell,
// where S stands for the mark size and T for minus the mark size.
enum : int8_t { S = 100, T = -100 };
static const int8_t draw_octant[8][4] = {
    {S, -2, S, 2},   // 0: along +x
    {S, 2, 2, S},    // 1
    {2, S, -2, S},   // 2: along +y, down the screen
    {-2, S, T, 2},   // 3
    {T, 2, T, -2},   // 4: along -x
    {T, -2, -2, T},  // 5
    {-2, T, 2, T},   // 6: along -y
    {2, T, S, -2},   // 7
};

static int32_t draw_octant_offset(int8_t value, int32_t size) {
  return value == S ? size : value == T ? -size : value;
}

void draw_apes(sim_record* s) {
  uint8_t* map = s->offscreen + SIM_MAP_VIEW_OFFSET;
  io_copy(land_map(s->land), map, 65536);
  if (draw_selected(s) == nullptr) return;
  draw_pen pen = {map, 0};
  const int32_t size = static_cast<int32_t>((s->real_time >> 4) & 3) + 3;
  for (uint32_t j = 0; j < s->number_beings; j++) {
    const being_record* being = &s->beings[j];
    pen.color = being_los(s, static_cast<uint32_t>(s->selected_being), being->x, being->y) ? DRAW_SEEN : DRAW_UNSEEN;
    const int32_t px = being->x >> 6;
    const int32_t py = being->y >> 6;
    int32_t mark = size;
    for (int32_t dy = -1; dy <= 1; dy++)
      for (int32_t dx = -1; dx <= 1; dx++) pixel_color8((px + dx) & 255, (py + dy) & 255, &pen);
    if (j == static_cast<uint32_t>(s->selected_being)) {
      for (int32_t d = -1; d <= 1; d++) {
        pixel_color8((px + d) & 255, (py - 2) & 255, &pen);
        pixel_color8((px + d) & 255, (py + 2) & 255, &pen);
        pixel_color8((px - 2) & 255, (py + d) & 255, &pen);
        pixel_color8((px + 2) & 255, (py + d) & 255, &pen);
      }
      mark++;
    }
    if (being_awake(s, j) != 0 && being->speak != 0) {
      // Octant o covers the facing values 32o - 16 .. 32o + 15.
      const int8_t* o = draw_octant[(((being->facing >> 2) + 4) & 63) >> 3];
      draw_pen grey = {map, DRAW_GREY};
      pixel_color8((px + draw_octant_offset(o[0], mark)) & 255, (py + draw_octant_offset(o[1], mark)) & 255, &grey);
      pixel_color8((px + draw_octant_offset(o[2], mark)) & 255, (py + draw_octant_offset(o[3], mark)) & 255, &grey);
    }
  }
}

void draw_weather(sim_record* s) {
  draw_pen pen = {s->offscreen + SIM_MAP_VIEW_OFFSET, DRAW_GREY};
  for (int32_t j = 0; j < 128; j++)
    for (int32_t i = 0; i < 128; i++) {
      const int32_t p = weather_pressure(s->weather, i, j);
      if (p > 32768) pixel_color8(2 * i + 1, 2 * j + 1, &pen);  // cloudy: one grey pixel
      if (p > 98304) pixel_color8(2 * i, 2 * j, &pen);          // rain: a second one
    }
}

// The terrain view. Rays run parallel to the facing, one per column, in fixed point of
// 1/2048 cell relative to the being's cell; each sample fills the column upward to
// the row where the ground stands, and the eye level L sinks one row per quarter-cell
// step so farther ground stands higher on the screen.
void draw_terrain(sim_record* s) {
  uint8_t* view = s->offscreen;
  const being_record* being = draw_selected(s);
  if (being == nullptr) {
    draw_erase(reinterpret_cast<uint32_t*>(view), DRAW_TERRAIN_SIZE * DRAW_TERRAIN_SIZE);
    return;
  }
  const uint8_t* height = land_map(s->land);
  const uint8_t* marks = s->offscreen + SIM_MAP_VIEW_OFFSET;
  const int32_t cx = being->x >> 6;
  const int32_t cy = being->y >> 6;
  const int32_t a = new_sd[(being->facing + 128) & 255] / 105;  // -256 sin f
  const int32_t b = new_sd[(being->facing + 192) & 255] / 105;  // -256 cos f
  // The eye stands 720 above the being's own cell, water counting as its surface (128):
  // level ground at the being's height then lands on row 256, the middle of the view.
  const int32_t ground = land_height(s->land, cx, cy);
  const int32_t eye = (ground < 128 ? 128 : ground) + 720;
  for (int32_t i = 0; i < DRAW_TERRAIN_SIZE; i++) {
    int32_t X = b * 928 - a * 256 + 524288 + i * a;
    int32_t Y = a * 928 + b * 256 + 524288 - i * b;
    int32_t p = 511 * 512 + i;
    int32_t level = eye;
    uint32_t cell = 0x10000;  // no cell read yet
    int32_t h00 = 0, h10 = 0, h01 = 0, h11 = 0, mark = 0;
    for (;;) {
      const uint32_t column = static_cast<uint32_t>(cx + (X >> 11)) & 255;
      const uint32_t row = static_cast<uint32_t>(cy + (Y >> 11)) & 255;
      if ((column | (row << 8)) != cell) {
        cell = column | (row << 8);
        const uint32_t right = (column + 1) & 255;
        const uint32_t down = ((row + 1) & 255) << 8;
        h00 = height[cell];
        h10 = height[right | (row << 8)];
        h01 = height[column | down];
        h11 = height[right | down];
        mark = marks[cell];
        if (mark <= 251) {
          // The last mark among the three neighbours wins when the cell has none.
          if (marks[right | (row << 8)] > 251) mark = marks[right | (row << 8)];
          if (marks[column | down] > 251) mark = marks[column | down];
          if (marks[right | down] > 251) mark = marks[right | down];
        }
      }
      const int32_t fx = (X >> 8) & 7;
      const int32_t fy = (Y >> 8) & 7;
      const int32_t H = h00 + ((8 * (h10 - h00) * fx + 8 * (h01 - h00) * fy + (h11 - h10 - h01 + h00) * fx * fy) >> 6);
      const uint8_t color = static_cast<uint8_t>(mark > 251 ? mark : H);
      // Offsets, not rows, are compared: column 0 fills one row less than the rest.
      const int32_t target = level >= H ? (level - H) * 512 : -1;
      while (p > target) {
        view[p] = color;
        p -= 512;
      }
      if (p < 0) break;
      X -= 2 * b;
      Y -= 2 * a;
      level--;
    }
  }
}
