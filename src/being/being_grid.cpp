// The partner search: the nearest visible being of the other sex, the lower slot among
// equals, found through the grid of the beings (nearest cells first) while a behaviour
// pass runs, and by looking at every being otherwise. The behaviour that uses the
// partner is in being.cpp; the grid's record and its memory are the world's.
#include <algorithm>
#include <cstring>

#include "being/being.h"

namespace {

static_assert(SIM_CAPACITY_MOST <= 65536, "a slot fits the 16 bits of an entry and of a key");

constexpr uint32_t BEING_GRID_LEAST = 16;
constexpr uint32_t BEING_GRID_MOST = 128;

// A coordinate's column or row; those above 16383 go to the last one.
inline uint32_t being_grid_cell(const being_grid* g, uint16_t value) {
  return std::min<uint32_t>(value >> g->shift, g->side - 1);
}

inline uint32_t being_grid_cell_of(const being_grid* g, const being_record* b) {
  return being_grid_cell(g, b->y) * g->side + being_grid_cell(g, b->x);
}

}  // namespace

// About one cell for every four slots, between 16 x 16 and 128 x 128 cells: the
// fewest cells to step over where beings are few, a handful of beings a cell where
// the island is crowded (measured best of one, two, four and eight a cell).
uint32_t being_grid_side(uint32_t max_beings) {
  uint32_t side = BEING_GRID_LEAST;
  while (side < BEING_GRID_MOST && side * side < max_beings / 4) side *= 2;
  return side;
}

// A counting sort of the beings by cell: the counts go to starts[c + 1], their sums
// make starts[c] the first entry of cell c, and the placing advances each start to
// the next cell's, which the shift by one puts back.
void being_grid_build(world* w) {
  being_grid* g = &w->space.grid;
  if (g->starts == nullptr) return;  // a world without its working space searches the plain way
  const sim_record* s = &w->sim;
  const uint32_t cells = g->side * g->side;
  std::memset(g->starts, 0, sizeof(uint32_t) * (cells + 1));
  for (uint32_t i = 0; i < s->number_beings; i++) g->starts[being_grid_cell_of(g, &s->beings[i]) + 1]++;
  for (uint32_t c = 0; c < cells; c++) g->starts[c + 1] += g->starts[c];
  for (uint32_t i = 0; i < s->number_beings; i++) {
    const being_record* b = &s->beings[i];
    g->entries[g->starts[being_grid_cell_of(g, b)]++] =
        being_grid_entry{b->x, b->y, static_cast<uint16_t>(i), static_cast<uint16_t>(b->id_number & 3)};
  }
  for (uint32_t c = cells; c > 0; c--) g->starts[c] = g->starts[c - 1];
  g->starts[0] = 0;
  g->filed = s->number_beings;
  g->live = true;
}

uint32_t being_partner_plain(const sim_record* s, uint32_t index, uint64_t* distance) {
  const being_record* b = &s->beings[index];
  const uint32_t number = s->number_beings;
  uint64_t best = UINT64_MAX;
  for (uint32_t i = 0; i < number; i++) {
    const being_record* other = &s->beings[i];
    if (i == index || (other->id_number & 3) == (b->id_number & 3)) continue;
    const uint64_t key = being_partner_key(other->x - b->x, other->y - b->y, i);
    if (key < best && being_los(s, index, other->x, other->y)) best = key;
  }
  if (best == UINT64_MAX) return number;
  *distance = best >> 16;
  return static_cast<uint32_t>(best & 0xFFFF);
}

// The cells are visited in square rings about the being's cell. After ring r every
// being nearer than the unvisited cells' least distance is among the candidates, so
// those are tried, nearest first, before the next ring: the same order as the plain
// search's, which is what makes the partner the same. Cells wholly behind the being
// are passed over, and so is every candidate behind it, which the sight would refuse.
uint32_t being_partner_indexed(world* w, uint32_t index, uint64_t* distance, uint64_t* keys) {
  const sim_record* s = &w->sim;
  const being_grid* g = &w->space.grid;
  const uint32_t number = s->number_beings;
  const being_record* beings = s->beings;
  const being_record* b = &beings[index];
  const int32_t x = b->x;
  const int32_t y = b->y;
  const uint8_t facing = b->facing;
  const uint16_t sex = b->id_number & 3;
  const int32_t side = static_cast<int32_t>(g->side);
  const int32_t shift = static_cast<int32_t>(g->shift);
  const int32_t qx = static_cast<int32_t>(being_grid_cell(g, b->x));
  const int32_t qy = static_cast<int32_t>(being_grid_cell(g, b->y));
  if (keys == nullptr) keys = g->keys;  // at most number - 1 candidates are kept, and one more written
  uint32_t tried = 0;                   // keys[0 .. tried - 1] were refused by the sight
  uint32_t count = 0;
  auto offer = [&](int32_t ox, int32_t oy, uint32_t slot) {
    const int32_t dx = ox - x;
    const int32_t dy = oy - y;
    if (!being_ahead(facing, dx, dy)) return;
    keys[count++] = being_partner_key(dx, dy, slot);
  };
  for (uint32_t i = g->filed; i < number; i++) {  // the children born in this pass so far
    const being_record* other = &beings[i];
    if (i != index && (other->id_number & 3) != sex) offer(other->x, other->y, i);
  }

  // The far corner of a cell, in the heading's direction, is its least-behind point.
  auto visit = [&](int32_t cx, int32_t cy) {
    const uint32_t cell = static_cast<uint32_t>(cy * side + cx);
    const uint32_t first = g->starts[cell];
    const uint32_t end = g->starts[cell + 1];
    if (first == end) return;
    const int32_t right = cx == side - 1 ? UINT16_MAX : ((cx + 1) << shift) - 1;
    const int32_t bottom = cy == side - 1 ? UINT16_MAX : ((cy + 1) << shift) - 1;
    const int32_t corner_x = (being_cos(facing) >= 0 ? right : cx << shift) - x;
    const int32_t corner_y = (being_sin(facing) >= 0 ? bottom : cy << shift) - y;
    if (!being_ahead(facing, corner_x, corner_y)) return;
    // Written whether taken or not, kept by advancing the count: no branch to mispredict.
    for (uint32_t e = first; e < end; e++) {
      const being_grid_entry& other = g->entries[e];
      const int32_t dx = other.x - x;
      const int32_t dy = other.y - y;
      keys[count] = being_partner_key(dx, dy, other.slot);
      count += (other.sex != sex) & (other.slot != index) & being_ahead(facing, dx, dy);
    }
  };

  for (int32_t r = 0;; r++) {
    const int32_t x0 = qx - r, x1 = qx + r, y0 = qy - r, y1 = qy + r;
    for (int32_t cy = std::max(y0, 0); cy <= std::min(y1, side - 1); cy++) {
      if (cy == y0 || cy == y1) {
        for (int32_t cx = std::max(x0, 0); cx <= std::min(x1, side - 1); cx++) visit(cx, cy);
      } else {
        if (x0 >= 0) visit(x0, cy);
        if (x1 < side) visit(x1, cy);
      }
    }
    // The least distance from (x, y) to a cell outside the ring, on the sides that
    // have any; none left means every cell is visited.
    int64_t near = INT64_MAX;
    if (x0 > 0) near = std::min<int64_t>(near, x - (x0 << shift) + 1);
    if (x1 < side - 1) near = std::min<int64_t>(near, ((x1 + 1) << shift) - x);
    if (y0 > 0) near = std::min<int64_t>(near, y - (y0 << shift) + 1);
    if (y1 < side - 1) near = std::min<int64_t>(near, ((y1 + 1) << shift) - y);
    // Every candidate still waiting that is nearer than the bound is tried now, in
    // order; all of them lie beyond the bound of the ring before.
    const uint64_t bound = near == INT64_MAX ? UINT64_MAX : static_cast<uint64_t>(near * near) << 16;
    uint64_t* ready = std::partition(keys + tried, keys + count, [bound](uint64_t key) { return key < bound; });
    std::sort(keys + tried, ready);
    for (; keys + tried < ready; tried++) {
      const uint32_t slot = static_cast<uint32_t>(keys[tried] & 0xFFFF);
      if (being_los(s, index, beings[slot].x, beings[slot].y)) {
        *distance = keys[tried] >> 16;
        return slot;
      }
    }
    if (near == INT64_MAX) return number;
  }
}

uint32_t being_partner(world* w, uint32_t index, uint64_t* distance, uint64_t* keys) {
  if (w->space.grid.live) return being_partner_indexed(w, index, distance, keys);
  return being_partner_plain(&w->sim, index, distance);
}
