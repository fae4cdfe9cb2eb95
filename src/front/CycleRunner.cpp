// The cycles of the desktop app's ticks: speeds, what a late tick owes, the fastest
// speed's own frame rate, the targets of Step N and Run Until, and the background
// thread with the event filter that stops it whenever the window's thread has work.
#include "front/CycleRunner.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "control/control.h"

namespace {
constexpr uint64_t CENTURY_DAYS = 36400;  // days 0 .. 36399 make a century of the world's clock

uint64_t front_day_of(const world* w) {
  const control_clock clock = control_time(w);
  return uint64_t{clock.century} * CENTURY_DAYS + clock.day;
}

// Whether the window's thread is in the application's own event loop, not a dialog's
// nested one (nor a test's hand-made ticks, at level 0).
bool front_top_loop() { return QThread::currentThread()->loopLevel() == 1; }

// Sees every event of the window's thread before it is handled, and stops the
// background cycles for it; when the top event loop is about to wait, lets them go on.
// A window's request to repaint and the paint events of the painters named stop
// nothing: what repaints there reads only pictures already made.
class CycleGuard : public QObject {
 public:
  CycleGuard(std::function<void()> on_event, std::function<void()> on_wait, std::vector<const QObject*> painters)
      : held(std::move(on_event)), waiting(std::move(on_wait)), harmless(std::move(painters)) {
    QCoreApplication::instance()->installEventFilter(this);
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, [this] {
      if (front_top_loop()) waiting();
    });
  }
  bool eventFilter(QObject* receiver, QEvent* event) override {
    const QEvent::Type type = event->type();
    const bool painting =
        type == QEvent::UpdateRequest ||
        (type == QEvent::Paint && std::find(harmless.begin(), harmless.end(), receiver) != harmless.end());
    if (!painting) held();
    return false;
  }

 private:
  std::function<void()> held;
  std::function<void()> waiting;
  std::vector<const QObject*> harmless;
};
}  // namespace

// The thread and its handshake. The window's thread owns the world except while `go`
// is set; the thread runs a cycle only with `busy` set, which it clears under the lock
// before it looks at `go` again, so that hold() returns between two cycles. Everything
// the thread changes (the world, the count, a target reached) is read by the window's
// thread only after the lock has passed from one to the other.
struct CycleRunner::background {
  std::mutex lock;
  std::condition_variable wake;    // the thread waits here for go or quit
  std::condition_variable parked;  // hold() waits here for the cycle under way
  bool go = false;
  bool busy = false;
  bool quit = false;
  uint32_t ticks = 0;  // the views' clock of the last tick, for every cycle until the next
  std::function<uint8_t()> paused;
  std::unique_ptr<CycleGuard> guard;
  std::thread thread;
};

CycleRunner::CycleRunner(world* w) : fWorld(w) { setClock({}); }

CycleRunner::~CycleRunner() { stopBackground(); }

void CycleRunner::runInBackground(std::function<uint8_t()> paused, std::vector<const QObject*> painters) {
  if (bg != nullptr) return;
  bg = std::make_unique<background>();
  bg->paused = std::move(paused);
  bg->guard = std::make_unique<CycleGuard>([this] { hold(); }, [this] { release(); }, std::move(painters));
}

void CycleRunner::hold() {
  if (bg == nullptr || !bg->thread.joinable()) return;
  std::unique_lock<std::mutex> lock(bg->lock);
  bg->go = false;
  bg->parked.wait(lock, [this] { return !bg->busy; });
}

// The loop may wait twice with no event between: the thread, already running, owns
// the world then, and nothing of it is read here. Else it is parked and stays so until
// `go` is set below.
void CycleRunner::release() {
  if (bg->thread.joinable()) {
    const std::lock_guard<std::mutex> lock(bg->lock);
    if (bg->go) return;
  }
  if (reached || !control_started(fWorld) || !fast(bg->paused())) return;
  if (!bg->thread.joinable()) bg->thread = std::thread([this] { backgroundLoop(); });
  {
    const std::lock_guard<std::mutex> lock(bg->lock);
    bg->go = true;
  }
  bg->wake.notify_one();
}

void CycleRunner::stopBackground() {
  if (bg == nullptr) return;
  bg->guard.reset();  // no more events are held, nor waits released
  if (bg->thread.joinable()) {
    {
      const std::lock_guard<std::mutex> lock(bg->lock);
      bg->quit = true;
      bg->go = false;
    }
    bg->wake.notify_one();
    bg->thread.join();
  }
  bg.reset();
}

// Stops before a cycle when the target is met, so that it ends exactly there; the
// window's next tick draws that frame and pauses.
void CycleRunner::backgroundLoop() {
  std::unique_lock<std::mutex> lock(bg->lock);
  for (;;) {
    bg->wake.wait(lock, [this] { return bg->go || bg->quit; });
    if (bg->quit) return;
    if (target != target_kind::none && targetMet()) {
      target = target_kind::none;
      reached = true;
      bg->go = false;
      continue;
    }
    bg->busy = true;
    lock.unlock();
    control_advance(fWorld, 0, bg->ticks);
    world_cycles++;
    background_cycles++;
    lock.lock();
    bg->busy = false;
    if (!bg->go) bg->parked.notify_all();
  }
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
  counted_cycles = cycles;
  owed_cycles = 0;
  target = target_kind::none;
  reached = false;
}

void CycleRunner::step(uint8_t weather, uint32_t ticks) {
  control_simulate(fWorld, weather, 0, ticks);
  world_cycles++;
  counted_cycles = world_cycles;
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
// to cycles. With the background thread its cycles leave the window's thread
// altogether, and a tick only draws. A target found reached as a tick begins was
// reached by the thread, whose frame this tick draws wherever it runs.
uint64_t CycleRunner::tick(uint8_t pause, uint8_t weather, uint32_t ticks, bool* drawn) {
  hold();
  *drawn = false;
  if (control_started(fWorld)) {
    if (bg != nullptr && (reached || (fast(pause) && front_top_loop()))) {
      backgroundTick(weather, ticks, drawn);
    } else {
      tickCycles(pause, weather, ticks, drawn);
    }
  }
  const uint64_t ran = world_cycles - counted_cycles;
  counted_cycles = world_cycles;
  return ran;
}

// The frame of the fastest speed when the next tick would come too late for it (every
// tick, at the window's pace), and the one that reached a target.
void CycleRunner::backgroundTick(uint8_t weather, uint32_t ticks, bool* drawn) {
  bg->ticks = ticks;
  const int64_t now = clock();
  if (reached || now - last_frame_ns + TICK_NS > FASTEST_FRAME_NS) {
    frame(weather, now);
    *drawn = true;
  }
}

void CycleRunner::tickCycles(uint8_t pause, uint8_t weather, uint32_t ticks, bool* drawn) {
  if (target != target_kind::none) {
    fastTick(weather, ticks, true, drawn);
    return;
  }
  if (pause == 1) {
    owed_cycles = 0;
    control_simulate(fWorld, weather, 1, ticks);
    *drawn = true;
    return;
  }
  if (cycles_per_tick == FASTEST) {
    fastTick(weather, ticks, false, drawn);
    return;
  }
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
}

void CycleRunner::fastTick(uint8_t weather, uint32_t ticks, bool targeting, bool* drawn) {
  const int64_t start = clock();
  // Due when the frame drawn at the end of this tick, not the next, keeps the spacing:
  // a tick lasts its budget, or one cycle when a cycle takes longer.
  const int64_t tick_ns = std::max(FASTEST_BUDGET_NS, cycle_ns) + frame_ns;
  const bool frame_due = start - last_frame_ns + tick_ns >= FASTEST_FRAME_NS;
  const int64_t keep = frame_due ? frame_ns : 0;  // room kept for the frame
  int64_t now = start;
  do {
    if (targeting && targetMet()) break;
    now = cycle(ticks, now);
  } while (now - start + cycle_ns + keep <= FASTEST_BUDGET_NS);
  if (targeting && targetMet()) {
    target = target_kind::none;
    reached = true;
  }
  if (frame_due || reached) {
    frame(weather, now);
    *drawn = true;
  }
}
