// The cycles of the desktop app's ticks: speeds, what a late tick owes, the fastest
// speed's own frame rate, and the targets of Step N and Run Until.
#include "front/CycleRunner.h"

#include <algorithm>

#include "control/control.h"

namespace {
constexpr uint64_t CENTURY_DAYS = 36400;  // days 0 .. 36399 make a century of the world's clock

uint64_t front_day_of(const world* w) {
  const control_clock clock = control_time(w);
  return uint64_t{clock.century} * CENTURY_DAYS + clock.day;
}
}  // namespace

CycleRunner::CycleRunner(world* w) : fWorld(w) {
  setClock({});
}

void CycleRunner::setClock(std::function<int64_t()> now) {
  if (now) {
    clock = std::move(now);
    return;
  }
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  clock = [started] { return started->nsecsElapsed(); };
}

void CycleRunner::setSpeed(int cycles) {
  cycles_per_tick = cycles;
  owed_cycles = 0;
}

void CycleRunner::restart(uint64_t cycles) {
  world_cycles = cycles;
  owed_cycles = 0;
  target = target_kind::none;
  reached = false;
}

void CycleRunner::step(uint8_t weather, uint32_t ticks) {
  control_simulate(fWorld, weather, 0, ticks);
  world_cycles++;
}


void CycleRunner::runFor(uint64_t count) {
  target = count == 0 ? target_kind::none : target_kind::cycles;
  target_cycle = world_cycles + count;
  reached = false;
}

bool CycleRunner::runUntilCycle(uint64_t cycle) {
  if (cycle <= world_cycles) return false;
  runFor(cycle - world_cycles);
  return true;
}

bool CycleRunner::runUntilDay(uint32_t day) {
  const control_clock now = control_time(fWorld);
  if (day <= now.day) return false;
  target = target_kind::day;
  target_day = uint64_t{now.century} * CENTURY_DAYS + day;
  reached = false;
  return true;
}

uint64_t CycleRunner::targetLeft() const {
  return target == target_kind::cycles && target_cycle > world_cycles ? target_cycle - world_cycles : 0;
}

bool CycleRunner::targetMet() const {
  if (target == target_kind::cycles) return world_cycles >= target_cycle;
  if (target == target_kind::day) return front_day_of(fWorld) >= target_day;
  return false;
}

// Each gives the clock after it; `before` is the clock read last, so that a tick reads
// the clock once a cycle.
int64_t CycleRunner::cycle(uint32_t ticks, int64_t before) {
  control_advance(fWorld, 0, ticks);
  const int64_t after = clock();
  cycle_ns = after - before;
  world_cycles++;
  return after;
}

int64_t CycleRunner::frame(uint8_t weather, int64_t before) {
  control_draw(fWorld, weather);
  last_frame_ns = clock();
  frame_ns = last_frame_ns - before;
  return last_frame_ns;
}

// Only the last cycle of a tick is drawn, since a frame costs about a cycle's time.
// A whole speed that does not fit in the tick budget stops early and owes the rest
// to the next tick (at most one tick's worth), so the window stays responsive and the
// speed falls back to what the machine can run. The fastest speed skips the frame of
// most ticks instead, and its ticks follow each other without waiting for the
// schedule: drawing 40 frames a second in place of 120 leaves the time of the others
// to cycles, which makes it the fastest of the speeds on any machine.
uint64_t CycleRunner::tick(uint8_t pause, uint8_t weather, uint32_t ticks, bool* drawn) {
  *drawn = false;
  if (!control_started(fWorld)) return 0;
  if (target != target_kind::none) return fastTick(weather, ticks, true, drawn);
  if (pause == 1) {
    owed_cycles = 0;
    control_simulate(fWorld, weather, 1, ticks);
    *drawn = true;
    return 0;
  }
  if (cycles_per_tick == FASTEST) return fastTick(weather, ticks, false, drawn);
  const int64_t start = clock();
  int64_t now = start;
  uint64_t cycles = 0;
  const uint64_t wanted = static_cast<uint64_t>(cycles_per_tick) + owed_cycles;
  while (cycles + 1 < wanted) {
    now = cycle(ticks, now);
    cycles++;
    if (tick_budget_ns > 0 && now - start >= tick_budget_ns) break;
  }
  const uint64_t left = wanted - cycles - 1;
  owed_cycles = left < static_cast<uint64_t>(cycles_per_tick) ? left : static_cast<uint64_t>(cycles_per_tick);
  now = cycle(ticks, now);
  frame(weather, now);
  *drawn = true;
  return cycles + 1;
}

uint64_t CycleRunner::fastTick(uint8_t weather, uint32_t ticks, bool targeting, bool* drawn) {
  const int64_t start = clock();
  // Due when the frame drawn at the end of this tick, not the next, keeps the spacing:
  // a tick lasts its budget, or one cycle when a cycle takes longer.
  const int64_t tick_ns = std::max(FASTEST_BUDGET_NS, cycle_ns) + frame_ns;
  const bool frame_due = start - last_frame_ns + tick_ns >= FASTEST_FRAME_NS;
  const int64_t keep = frame_due ? frame_ns : 0;  // room kept for the frame
  int64_t now = start;
  uint64_t cycles = 0;
  do {
    if (targeting && targetMet()) break;
    now = cycle(ticks, now);
    cycles++;
  } while (now - start + cycle_ns + keep <= FASTEST_BUDGET_NS);
  if (targeting && targetMet()) {
    target = target_kind::none;
    reached = true;
  }
  if (frame_due || reached) {
    frame(weather, now);
    *drawn = true;
  }
  return cycles;
}
