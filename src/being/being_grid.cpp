// The partner search: the nearest visible being of the other sex, the lower slot among
// equals, found through the grid of the beings (nearest cells first) while a behaviour
// pass runs, and by looking at every being otherwise. The behaviour that uses the
// partner is in being.cpp; the grid's record and its memory are the world's.
#include <algorithm>
#include <cstring>
#include <functional>

#include "being/being.h"

namespace {

constexpr uint32_t BEING_GRID_LEAST = 16;
constexpr uint32_t BEING_GRID_MOST = 128;

// A coordinate's column or row; those above 16383 go to the last one.
inline int32_t being_grid_cell(const being_grid* g, uint16_t value) {
  return static_cast<int32_t>(std::min<uint32_t>(value >> g->shift, g->side - 1));
}

// Files slots filed .. number - 1 at their positions.
void being_grid_file(being_grid* g, const being_record* beings, uint32_t number) {
  for (; g->filed < number; g->filed++) {
    const being_record* b = &beings[g->filed];
    const uint32_t cell = static_cast<uint32_t>(being_grid_cell(g, b->y)) * g->side +
                          static_cast<uint32_t>(being_grid_cell(g, b->x));
    g->next[g->filed] = g->heads[cell];
    g->heads[cell] = g->filed;
  }
}

// The key that orders candidates as the rule does: squared distance (below 2^33 for
// any positions), then slot (below 2^16).
inline uint64_t being_partner_key(int32_t dx, int32_t dy, uint32_t slot) {
  return (static_cast<uint64_t>(int64_t{dx} * dx + int64_t{dy} * dy) << 16) | slot;
}

}  // namespace

// About one cell for every slot, between 16 x 16 and 128 x 128 cells.
uint32_t being_grid_side(uint32_t max_beings) {
  uint32_t side = BEING_GRID_LEAST;
  while (side < BEING_GRID_MOST && side * side < max_beings) side *= 2;
  return side;
}

void being_grid_build(world* w) {
  being_grid* g = &w->space.grid;
  if (g->heads == nullptr) return;  // a world without its working space searches the plain way
  std::memset(g->heads, 0xFF, sizeof(uint32_t) * g->side * g->side);  // every list BEING_GRID_NONE
  g->filed = 0;
  being_grid_file(g, w->sim.beings, w->sim.number_beings);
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
uint32_t being_partner_indexed(world* w, uint32_t index, uint64_t* distance) {
  const sim_record* s = &w->sim;
  being_grid* g = &w->space.grid;
  const uint32_t number = s->number_beings;
  being_grid_file(g, s->beings, number);  // the children born in this pass so far
  const being_record* beings = s->beings;
  const being_record* b = &beings[index];
  const int32_t x = b->x;
  const int32_t y = b->y;
  const uint8_t facing = b->facing;
  const uint16_t sex = b->id_number & 3;
  const int32_t side = static_cast<int32_t>(g->side);
  const int32_t shift = static_cast<int32_t>(g->shift);
  const int32_t qx = being_grid_cell(g, b->x);
  const int32_t qy = being_grid_cell(g, b->y);
  uint64_t* heap = g->keys;  // at most number - 1 candidates, fewer than max_beings
  uint32_t count = 0;

  // The far corner of a cell, in the heading's direction, is its least-behind point.
  auto visit = [&](int32_t cx, int32_t cy) {
    const int32_t right = cx == side - 1 ? UINT16_MAX : ((cx + 1) << shift) - 1;
    const int32_t bottom = cy == side - 1 ? UINT16_MAX : ((cy + 1) << shift) - 1;
    const int32_t corner_x = (being_cos(facing) >= 0 ? right : cx << shift) - x;
    const int32_t corner_y = (being_sin(facing) >= 0 ? bottom : cy << shift) - y;
    if (!being_ahead(facing, corner_x, corner_y)) return;
    for (uint32_t i = g->heads[cy * side + cx]; i != BEING_GRID_NONE; i = g->next[i]) {
      const being_record* other = &beings[i];
      if (i == index || (other->id_number & 3) == sex) continue;
      const int32_t dx = other->x - x;
      const int32_t dy = other->y - y;
      if (!being_ahead(facing, dx, dy)) continue;
      heap[count++] = being_partner_key(dx, dy, i);
      std::push_heap(heap, heap + count, std::greater<>());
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
    const uint64_t bound = near == INT64_MAX ? UINT64_MAX : static_cast<uint64_t>(near * near);
    while (count > 0 && (heap[0] >> 16) < bound) {
      std::pop_heap(heap, heap + count--, std::greater<>());
      const uint32_t slot = static_cast<uint32_t>(heap[count] & 0xFFFF);
      if (being_los(s, index, beings[slot].x, beings[slot].y)) {
        *distance = heap[count] >> 16;
        return slot;
      }
    }
    if (near == INT64_MAX) return number;
  }
}

uint32_t being_partner(world* w, uint32_t index, uint64_t* distance) {
  if (w->space.grid.live) return being_partner_indexed(w, index, distance);
  return being_partner_plain(&w->sim, index, distance);
}
