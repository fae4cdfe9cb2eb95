// The two pictures of the land: the map view (height map, being marks, weather marks)
// and the terrain view cast column by column from the selected being over the marked
// map, its columns shared out over the world's pool. The overlay drawn on top of the
// terrain view lives in draw_overlay.cpp.
#include <atomic>

#include "being/being.h"
#include "brain/brain.h"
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

static int32_t draw_octant_offset(int8_t value, int32_t size) { return value == S ? size : value == T ? -size : value; }

void draw_apes(world* w) {
  sim_record* s = &w->sim;
  uint8_t* map = w->offbuffer + SIM_MAP_VIEW_OFFSET;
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

void draw_weather(world* w) {
  sim_record* s = &w->sim;
  draw_pen pen = {w->offbuffer + SIM_MAP_VIEW_OFFSET, DRAW_GREY};
  for (int32_t j = 0; j < 128; j++)
    for (int32_t i = 0; i < 128; i++) {
      const int32_t p = weather_pressure(s->weather, i, j);
      if (p > WEATHER_CLOUDY) pixel_color8(2 * i + 1, 2 * j + 1, &pen);  // cloudy: one grey pixel
      if (p > WEATHER_RAINY) pixel_color8(2 * i, 2 * j, &pen);           // rain: a second one
    }
}

// The terrain view. Rays run parallel to the facing, one per column, in fixed point of
// 1/2048 cell; each sample fills the column upward to the row where the ground stands,
// and the eye level sinks one row per quarter-cell step so farther ground stands higher
// on the screen. A column is done once its top row is filled.
//
// The columns are cast into a strip of DRAW_STRIP columns that is copied into the view
// when full, so the column's bytes stay close together. Each sample stores its colour
// four rows up from the column's lowest unfilled row before it knows how many rows it
// fills (almost always 0 to 3): the rows it does not own are filled again by a later
// sample of the same column, since every row is filled before the column ends. The
// three rows under row 0 of the strip take the stores that would fall above the top.
constexpr int32_t DRAW_STRIP = 32;
constexpr int32_t DRAW_STRIP_SPARE = 3;
// The columns a participant of the pool casts at a time: two strips, so that no two
// participants write the same cache line of a row of the view.
constexpr int32_t DRAW_CHUNK = 2 * DRAW_STRIP;
static_assert(DRAW_TERRAIN_SIZE % DRAW_CHUNK == 0, "the view is cut into whole chunks");

namespace {

// What every column of the terrain view is cast from, and the next chunk to cast. The
// columns depend on nothing but these and their own index, so the participants that
// share them out give the bytes one caster would.
struct draw_cast {
  uint8_t* view;
  const uint8_t* height;
  const uint8_t* marks;
  int32_t a, b, cx, cy, eye, skip;
  std::atomic<int32_t> next{0};
};

// Columns first .. first + DRAW_CHUNK - 1 of the view.
void draw_columns(const draw_cast* c, int32_t first) {
  const int32_t a = c->a, b = c->b;
  const uint8_t* height = c->height;
  const uint8_t* marks = c->marks;
  alignas(64) uint8_t strip[(DRAW_TERRAIN_SIZE + DRAW_STRIP_SPARE) * DRAW_STRIP];
  for (int32_t i = first; i < first + DRAW_CHUNK; i++) {
    // The being's cell is folded into the positions: bits 11 and up are then the map
    // cell itself, and the eighths are unchanged.
    int32_t X = b * 928 - a * 256 + 524288 + i * a - 2 * b * c->skip + c->cx * 2048;
    int32_t Y = a * 928 + b * 256 + 524288 - i * b - 2 * a * c->skip + c->cy * 2048;
    // The lowest unfilled row, and the level less one: the ground of height H fills the
    // rows down to level - H. Column 0 stops one row short of that (the fill compares
    // buffer offsets, and column 0's offset is a whole row), so it keeps the level.
    int32_t r = DRAW_TERRAIN_SIZE - 1;
    int32_t level = c->eye - c->skip - (i == 0 ? 0 : 1);
    uint8_t* column = strip + DRAW_STRIP_SPARE * DRAW_STRIP + (i & (DRAW_STRIP - 1));
    uint32_t cell = 0x10000;  // no cell read yet
    int32_t h00 = 0, dx = 0, dy = 0, dxy = 0, mark = 0;
    for (;;) {
      const uint32_t here = (static_cast<uint32_t>(X >> 11) & 255) | (static_cast<uint32_t>(Y >> 3) & 0xFF00);
      if (here != cell) {
        cell = here;
        const uint32_t right = (here & 0xFF00) | ((here + 1) & 255);
        const uint32_t down = (here + 256) & 0xFFFF;
        const uint32_t both = (down & 0xFF00) | ((here + 1) & 255);
        h00 = height[here];
        const int32_t h10 = height[right];
        const int32_t h01 = height[down];
        const int32_t h11 = height[both];
        dx = 8 * (h10 - h00);
        dy = 8 * (h01 - h00);
        dxy = h11 - h10 - h01 + h00;
        mark = marks[here];
        if (mark <= 251) {
          // The last mark among the three neighbours wins when the cell has none.
          if (marks[right] > 251) mark = marks[right];
          if (marks[down] > 251) mark = marks[down];
          if (marks[both] > 251) mark = marks[both];
        }
      }
      const int32_t fx = (X >> 8) & 7;
      const int32_t fy = (Y >> 8) & 7;
      const int32_t H = h00 + ((dx * fx + dy * fy + dxy * fx * fy) >> 6);
      const uint8_t color = static_cast<uint8_t>(mark > 251 ? mark : H);
      // Ground above the level fills the rest of the column.
      int32_t rows = r - level + H;
      rows = rows < 0 ? 0 : rows > r + 1 ? r + 1 : rows;
      uint8_t* out = column + r * DRAW_STRIP;
      out[0] = color;
      out[-DRAW_STRIP] = color;
      out[-2 * DRAW_STRIP] = color;
      out[-3 * DRAW_STRIP] = color;
      for (int32_t k = 4; k < rows; k++) out[-k * DRAW_STRIP] = color;
      r -= rows;
      if (r < 0) break;
      X -= 2 * b;
      Y -= 2 * a;
      level--;
    }
    if ((i & (DRAW_STRIP - 1)) == DRAW_STRIP - 1) {
      const uint8_t* from = strip + DRAW_STRIP_SPARE * DRAW_STRIP;
      for (int32_t row = 0; row < DRAW_TERRAIN_SIZE; row++)
        io_copy(from + row * DRAW_STRIP, c->view + row * DRAW_TERRAIN_SIZE + i - (DRAW_STRIP - 1), DRAW_STRIP);
    }
  }
}

// A participant casts chunks until none is left.
void draw_columns_task(void* context, uint32_t, uint64_t*) {
  draw_cast* c = static_cast<draw_cast*>(context);
  for (;;) {
    const int32_t first = c->next.fetch_add(DRAW_CHUNK, std::memory_order_relaxed);
    if (first >= DRAW_TERRAIN_SIZE) return;
    draw_columns(c, first);
  }
}

}  // namespace

void draw_terrain(world* w) {
  sim_record* s = &w->sim;
  uint8_t* view = w->offbuffer;
  const being_record* being = draw_selected(s);
  if (being == nullptr) {
    draw_erase(reinterpret_cast<uint32_t*>(view), DRAW_TERRAIN_SIZE * DRAW_TERRAIN_SIZE);
    return;
  }
  draw_cast c;
  c.view = view;
  c.height = land_map(s->land);
  c.marks = w->offbuffer + SIM_MAP_VIEW_OFFSET;
  c.cx = being->x >> 6;
  c.cy = being->y >> 6;
  c.a = new_sd[(being->facing + 128) & 255] / 105;  // -256 sin f
  c.b = new_sd[(being->facing + 192) & 255] / 105;  // -256 cos f
  // The eye stands 720 above the being's own cell, water counting as its surface (128):
  // level ground at the being's height then lands on row 256, the middle of the view.
  const int32_t ground = land_height(s->land, c.cx, c.cy);
  c.eye = (ground < 128 ? 128 : ground) + 720;
  // Samples whose level stands more than the highest ground above the bottom row fill
  // nothing, so every column starts after them.
  int32_t highest = 0;
  for (uint32_t k = 0; k < 65536; k++) highest = c.height[k] > highest ? c.height[k] : highest;
  c.skip = c.eye - highest - 511 > 0 ? c.eye - highest - 511 : 0;
  brain_spread(w, draw_columns_task, &c, nullptr);
}
