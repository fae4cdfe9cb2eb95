// The cycles of the desktop app's ticks: how many cycles a tick runs at each speed,
// what a tick that ran out of time owes the next, the drawn frames of the fastest
// speed, Step N and running until a day or cycle, and the thread that runs the
// fastest speed's cycles while the window waits. It drives a world through the
// control layer and knows nothing of widgets; the window calls it once a tick.
#pragma once
#include <QElapsedTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "front/front_logic.h"

class QObject;

struct world;

class CycleRunner {
 public:
  // Cycles per tick of the speed settings; FASTEST is as many as fit in the tick.
  static constexpr int FASTEST = 0;
  static constexpr int64_t TICK_NS = FRONT_TICK_NS;  // one tick of the 1/120 s schedule
  // The fastest speed draws a frame in the tick after which the next would end this
  // long after the last frame (by the budget and the last cycle's and frame's times):
  // frames are 25 ms apart or less, at least 30 a second even on a machine where one
  // cycle takes longer than a tick's budget (every tick draws then).
  static constexpr int64_t FASTEST_FRAME_NS = 1000000000 / 40;
  // A tick of the fastest speed (and of a run toward a target) ends within three
  // quarters of a tick: it stops before a cycle (and the frame, when one is due) that
  // the last ones' times say would pass it. Such ticks follow each other without
  // waiting for the schedule, with the window's events handled between them.
  static constexpr int64_t FASTEST_BUDGET_NS = TICK_NS * 3 / 4;

  explicit CycleRunner(world* w);
  ~CycleRunner();
  CycleRunner(const CycleRunner&) = delete;
  CycleRunner& operator=(const CycleRunner&) = delete;

  void setSpeed(int cycles_per_tick);
  int speed() const { return cycles_per_tick; }
  // The time a tick of 2x .. 16x may spend on cycles before it owes the rest to the
  // next tick; 0 runs every cycle of the speed however long it takes (tests pin the
  // exact speeds so).
  void setTickBudget(int64_t nanoseconds) { tick_budget_ns = nanoseconds; }
  // The clock the budgets are read on (nanoseconds, any origin); tests give their own.
  void setClock(std::function<int64_t()> now);

  // One tick's cycles. Paused: no cycle and the frame. At a whole speed: that many
  // cycles and a frame after the last; at FASTEST: cycles without frames until the
  // budget is spent, a frame when FASTEST_FRAME_NS passed since the last. A target
  // (Step N, Run Until) runs toward it as the fastest speed runs, whatever the speed or
  // pause, and draws the frame that reaches it; reachedTarget() then says so once.
  // With the background thread running those two, the tick draws the frame when due
  // (or the one that reached the target). Gives the cycles run since the last tick
  // ended; *drawn tells whether a frame was drawn.
  uint64_t tick(uint8_t pause, uint8_t weather, uint32_t ticks, bool* drawn);

  // Exactly `count` more cycles from the next tick on; 0 cancels any target.
  void runFor(uint64_t count);
  // Cycles until the world's clock shows day `day` of its present century; false (and
  // nothing set) when that day has come already.
  bool runUntilDay(uint32_t day);
  // Cycles until worldCycles() reaches `cycle`; false when it has already.
  bool runUntilCycle(uint64_t cycle);
  // Whether a target is being run toward, and the cycles still to run (0 for a day).
  bool targeted() const { return target != target_kind::none; }
  uint64_t targetLeft() const;
  // Set when a target was reached in the last tick (the window pauses and says so).
  bool reachedTarget() {
    const bool r = reached;
    reached = false;
    return r;
  }

  // Whether ticks now follow each other at once (the fastest speed or a target, not
  // paused, without the background thread) rather than the 1/120 s schedule.
  bool unscheduled(uint8_t pause) const { return bg == nullptr && fast(pause); }
  // Whether the background thread runs the cycles now; the window then ticks once a
  // frame, BACKGROUND_TICK_MS apart, so that the thread is stopped as seldom as may be.
  bool inBackground(uint8_t pause) const { return bg != nullptr && fast(pause); }
  static constexpr int BACKGROUND_TICK_MS = static_cast<int>(FASTEST_FRAME_NS / 1000000);

  // The background thread (the app's window asks for it; tests that tick by hand run
  // without). From then on the cycles of the fastest speed and of a target run on a
  // thread of their own (the brain pass on the world's pool as ever) whenever the
  // application's top event loop waits, and stop between two cycles at every event
  // the window's thread is about to handle: the window's code, whatever it does, meets
  // a world that stands still, and its ticks draw the frames and count the cycles run
  // since the last. Within a dialog's own
  // event loop the thread stays stopped and ticks run their cycles themselves, as
  // without it. `paused` reads the window's pause flag, which the thread obeys from
  // the next event on. The paint events of `painters` (widgets whose painting reads
  // nothing of the world, such as the views' pictures) leave the thread running.
  void runInBackground(std::function<uint8_t()> paused, std::vector<const QObject*> painters);
  // Stops the background thread between two cycles (waiting for the cycle under way);
  // it goes on when the top event loop next waits. Nothing without it.
  void hold();
  // Ends the background thread; the window does so before anything of it goes.
  void stopBackground();
  // The cycles the background thread has run since it began (of worldCycles()).
  uint64_t backgroundCycles() const { return background_cycles; }

  // Cycles since the world last started, and the restart that sets them (0, or the
  // count of a checkpoint) and drops any target.
  uint64_t worldCycles() const { return world_cycles; }
  void restart(uint64_t cycles);
  // One cycle and its frame, counted (Control > Step).
  void step(uint8_t weather, uint32_t ticks);

 private:
  enum class target_kind : uint8_t { none, cycles, day };
  struct background;
  bool fast(uint8_t pause) const { return targeted() || (pause != 1 && cycles_per_tick == FASTEST); }
  bool targetMet() const;
  // The tick's cycles and frame by the speed, as tick() describes; the background
  // thread's tick only draws.
  void tickCycles(uint8_t pause, uint8_t weather, uint32_t ticks, bool* drawn);
  void backgroundTick(uint8_t weather, uint32_t ticks, bool* drawn);
  // Lets the background thread run when the world and the settings call for it.
  void release();
  void backgroundLoop();
  // One cycle without a frame, and one frame, each timed for the budget's forecast.
  int64_t cycle(uint32_t ticks, int64_t before);
  int64_t frame(uint8_t weather, int64_t before);
  // The fastest speed's and a target's tick: cycles within the budget, a frame when due.
  void fastTick(uint8_t weather, uint32_t ticks, bool targeting, bool* drawn);

  world* fWorld;
  std::function<int64_t()> clock;
  int cycles_per_tick = 1;
  int64_t tick_budget_ns = 1000000000 / 160;  // three quarters of a tick
  uint64_t owed_cycles = 0;                   // cycles a tick could not fit
  uint64_t world_cycles = 0;
  uint64_t counted_cycles = 0;  // world_cycles when the last tick ended
  uint64_t background_cycles = 0;
  int64_t last_frame_ns = INT64_MIN / 2;  // when the fastest speed last drew
  int64_t cycle_ns = 0;                   // the time the last cycle took
  int64_t frame_ns = 0;                   // and the last frame
  target_kind target = target_kind::none;
  uint64_t target_cycle = 0;
  uint64_t target_day = 0;  // century * CYCLE_DAYS + day
  bool reached = false;
  std::unique_ptr<background> bg;  // null until runInBackground
};
