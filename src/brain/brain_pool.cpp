// The brain pass across beings: a batch of brains cut into groups, each group stepped
// in lockstep lanes (or one by one where the processor lacks them) on the world's lane
// path, the groups shared out over a pool of threads that each world makes once for
// itself. Groups touch only their own brains, so the bytes never depend on the number of
// threads, on how the batch was cut or on which thread ran a group; worlds share no
// pool, so they may run at once.
//
// Cutting: groups of the path's size first, then, to fill out the last round of a
// batch on several threads, groups of four on the four-lane form (brain_plan). What a
// small group costs against a big one differs by processor, so the pool measures it as
// it goes; only the speed depends on that measure.
//
// The same threads also run other passes of the cycle whole (brain_spread): each
// participant runs the task once, with a working space of its own for it.
#include <sched.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "brain/brain.h"
#include "brain/brain_lanes.h"
#include "brain/brain_pool.h"
#include "util/io.h"

namespace {

constexpr uint32_t BRAIN_POOL_MOST = 64;
constexpr uint32_t BRAIN_RATIO_ONE = 1024;  // the cost of a big group, the unit of ratios

// One participant's working space; null scratch (refused by the allocator) or the
// plain path means the plain step.
void brain_group(brain_path path, uint8_t* const* current, uint8_t* const* previous, const uint16_t (*coefficients)[3],
                 uint32_t count, uint8_t* scratch) {
  if (scratch != nullptr) {
    brain_lanes_cycle(path, current, previous, coefficients, count, scratch);
    return;
  }
  for (uint32_t k = 0; k < count; k++) brain_cycle(current[k], previous[k], coefficients[k]);
}

uint64_t brain_clock_ns() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// The fastest big and small group one participant ran in a batch, in nanoseconds (0:
// none ran).
struct brain_timing {
  uint64_t big = 0, small = 0;
};

}  // namespace

// Greedy share-out: every group goes to the participant that is free first, which is
// what round-robin ownership gives while all go at one pace. Loads are in 1/1024 of a
// big group.
uint32_t brain_plan(uint32_t count, uint32_t threads, uint32_t size, uint32_t small, uint32_t ratio) {
  const uint32_t groups = (count + size - 1) / size;
  if (threads <= 1 || small >= size || groups <= 1) return groups;
  threads = std::min(threads, BRAIN_POOL_MOST);
  uint32_t best = groups;
  uint64_t best_end = UINT64_MAX;
  // Splitting more than one round of big groups only adds work.
  for (uint32_t big = groups + 1; big-- > (groups > threads ? groups - threads : 0);) {
    uint64_t load[BRAIN_POOL_MOST];
    for (uint32_t t = 0; t < threads; t++)
      load[t] = static_cast<uint64_t>(big / threads + (t < big % threads)) * BRAIN_RATIO_ONE;
    const uint32_t rest = count > big * size ? count - big * size : 0;
    for (uint32_t k = 0; k < (rest + small - 1) / small; k++) *std::min_element(load, load + threads) += ratio;
    const uint64_t end = *std::max_element(load, load + threads);
    if (end < best_end) {
      best_end = end;
      best = big;
    }
  }
  return best;
}

struct brain_pool {
  uint32_t size = 0;  // participants of the pool made, the caller included; 0 before
  std::vector<std::thread> workers;
  std::vector<uint8_t*> scratch;  // one per participant, the caller's first

  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable finished;
  uint64_t round = 0;    // advanced once per batch handed to the workers
  uint32_t running = 0;  // workers still busy with the current round
  bool stop = false;

  uint8_t* const* current = nullptr;
  uint8_t* const* previous = nullptr;
  const uint16_t (*coefficients)[3] = nullptr;
  const brain_stimulus* stimuli = nullptr;  // or null: none
  uint32_t count = 0;
  brain_path path = brain_path::plain;            // the world's lane path when the pool was made
  uint32_t group = BRAIN_LANES;                   // brains of a big group: what one call of the path steps best
  uint32_t small = BRAIN_LANES;                   // brains of a small group; equal to `group` where there are none
  uint32_t guess = BRAIN_RATIO_ONE;               // what a small group is taken to cost before it is measured
  uint32_t ratio = BRAIN_RATIO_ONE;               // the measured cost of a small group, in 1/1024 of a big one
  uint32_t bigs = 0;                              // big groups of the current batch; the small ones follow
  uint32_t planned_count = 0, planned_ratio = 0;  // what `bigs` was planned for
  std::vector<brain_timing> timings;              // one per participant, the caller's first
  brain_task task = nullptr;                      // the task of the current round, or null for a batch of brains
  void* task_context = nullptr;
  std::vector<uint64_t*> words;  // brain_spread's working space, one per worker (the caller has the world's)
  uint32_t word_count = 0;       // 64-bit words in each: the world's max_beings when the pool was made
  uint32_t total = 0;            // groups of the current batch
  bool in_flight = false;        // a batch was started and not yet finished (the caller's thread only)
  bool handed = false;           // the batch in flight went to the workers
  // Participant p owns groups p, p + size, p + 2 size ...; it takes them in order, and
  // once done with its own it takes, in the same order, what the others have not yet
  // taken. While all go at one pace a group thus stays with one thread from cycle to
  // cycle, and its cubes with that core's caches: when every group went to whichever
  // thread asked next, the pass on three threads took half again as long, reading cubes
  // that other cores had just written. A thread that waits for its processor or runs
  // slowly is relieved of its work as under one shared counter. One line a counter.
  struct alignas(64) brain_counter {
    std::atomic<uint32_t> taken{0};
  };
  brain_counter counters[BRAIN_POOL_MOST];

  // The next group of owner's sequence, or false when it has none left.
  bool take(uint32_t owner, uint32_t* k) {
    *k = owner + counters[owner].taken.fetch_add(1, std::memory_order_relaxed) * size;
    return *k < total;
  }

  ~brain_pool() { unmake(); }

  // Takes its own groups, then those the others have not yet taken, noting the fastest
  // of each kind.
  void work(uint32_t index) {
    brain_timing& best = timings[index];
    for (uint32_t n = 0; n < size; n++) {
      const uint32_t owner = (index + n) % size;
      uint32_t k = 0;
      while (take(owner, &k)) {
        const bool big = k < bigs;
        const uint32_t first = big ? k * group : bigs * group + (k - bigs) * small;
        const uint32_t brains = std::min(big ? group : small, count - first);
        const uint64_t start = brain_clock_ns();
        if (stimuli != nullptr)
          for (uint32_t b = first; b < first + brains; b++) current[b][stimuli[b].cell] = stimuli[b].value;
        brain_group(big ? path : brain_path::quad_128, current + first, previous + first, coefficients + first, brains,
                    scratch[index]);
        const uint64_t spent = brain_clock_ns() - start;
        uint64_t& kind = big ? best.big : best.small;
        if (kind == 0 || spent < kind) kind = spent;
      }
    }
  }

  // A worker made after `seen` rounds waits for the next one.
  void worker(uint32_t index, uint64_t seen) {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return stop || round != seen; });
        if (stop) return;
        seen = round;
      }
      if (task != nullptr) {
        task(task_context, index, index <= words.size() ? words[index - 1] : nullptr);
      } else {
        work(index);
      }
      std::lock_guard<std::mutex> lock(mutex);
      if (--running == 0) finished.notify_one();
    }
  }

  // Threads and working space for `wanted` participants (0: the usable CPUs); the
  // world's allocation hook sees the working space. Without lanes every brain is a
  // group of its own, which shares out evenly by itself.
  void make(world* w, uint32_t wanted) {
    path = w->lanes;
    const bool lanes = path != brain_path::plain;
    group = lanes ? brain_lanes_most(path) : 1;
    // A build without the four-lane form (the web edition's) cuts no small groups.
    small = lanes && group > BRAIN_QUAD && brain_lanes_supports(brain_path::quad_128) ? BRAIN_QUAD : group;
    // About 1.4 times its share of lanes: what the four-lane form cost where measured.
    guess = std::min(BRAIN_RATIO_ONE, BRAIN_RATIO_ONE * small / group * 7 / 5);
    ratio = guess;
    planned_count = 0;
    uint32_t n = wanted ? wanted : brain_usable_cpus();
    n = std::clamp<uint32_t>(n, 1, BRAIN_POOL_MOST);
    // Every worker's working space for brain_spread (the caller's is the world's); a
    // refusal leaves the pool smaller.
    word_count = w->sim.max_beings;
    for (uint32_t k = 1; k < n && word_count != 0; k++) {
      uint64_t* block = static_cast<uint64_t*>(io_new(w, sizeof(uint64_t) * word_count));
      if (block == nullptr) {
        n = k;
        break;
      }
      words.push_back(block);
    }
    for (uint32_t k = 0; k < n; k++) {
      uint8_t* block = lanes ? static_cast<uint8_t*>(io_new(w, BRAIN_LANES_SCRATCH)) : nullptr;
      scratch.push_back(block);  // io_new gives zero-filled blocks
    }
    timings.resize(n);
    stop = false;
    // A thread the system refuses (its stack is memory too, and a limit on the address
    // space may leave none for it) leaves the pool smaller: only the speed depends on
    // the number of threads, never the bytes.
    uint32_t made = 1;
    try {
      for (; made < n; made++) workers.emplace_back(&brain_pool::worker, this, made, round);
    } catch (const std::system_error&) {
    }
    size = made;
  }

  void unmake() {
    finish();  // a batch in flight is stepped to its end first
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    wake.notify_all();
    for (std::thread& t : workers) t.join();
    workers.clear();
    for (uint8_t* block : scratch) io_free(block);
    scratch.clear();
    for (uint64_t* block : words) io_free(block);
    words.clear();
    word_count = 0;
    timings.clear();
    size = 0;
  }

  // The cut of a batch, planned again when the count or the measured ratio (to 1/32)
  // moves: at most 65 plans of at most 128 small groups on 64 participants.
  void plan() {
    const uint32_t rounded = ratio & ~31u;
    if (count == planned_count && rounded == planned_ratio) return;
    bigs = brain_plan(count, size, group, small, rounded);
    planned_count = count;
    planned_ratio = rounded;
  }

  // The fastest small group over the fastest big one, of a batch that ran both, is
  // taken into the ratio by an eighth; a batch without small groups draws the ratio
  // slowly back to the guess, so that one bad measure cannot keep the small groups out
  // for good.
  void learn() {
    uint64_t big = 0, little = 0;
    for (const brain_timing& t : timings) {
      if (t.big != 0 && (big == 0 || t.big < big)) big = t.big;
      if (t.small != 0 && (little == 0 || t.small < little)) little = t.small;
    }
    if (big != 0 && little != 0) {
      const uint64_t sample =
          std::clamp<uint64_t>(little * BRAIN_RATIO_ONE / big, BRAIN_RATIO_ONE / 4, BRAIN_RATIO_ONE * 5 / 4);
      ratio = static_cast<uint32_t>((7 * static_cast<uint64_t>(ratio) + sample) / 8);
    } else if (ratio != guess) {
      ratio = ratio > guess ? ratio - 1 - (ratio - guess) / 256 : ratio + 1 + (guess - ratio) / 256;
    }
  }

  // Runs the task on every participant, the caller as participant 0 with `own`.
  void spread(brain_task job, void* context, uint64_t* own) {
    if (workers.empty()) {
      job(context, 0, own);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      task = job;
      task_context = context;
      running = static_cast<uint32_t>(workers.size());
      round++;
    }
    wake.notify_all();
    job(context, 0, own);
    std::unique_lock<std::mutex> lock(mutex);
    finished.wait(lock, [&] { return running == 0; });
    task = nullptr;
  }

  // Hands a batch to the workers; the caller's part waits for finish(). A batch of one
  // group, or a pool without workers, is left whole to finish(); one still in flight is
  // finished first.
  void start(uint8_t* const* now, uint8_t* const* before, const uint16_t (*c)[3], const brain_stimulus* s, uint32_t n) {
    finish();
    current = now;
    previous = before;
    coefficients = c;
    stimuli = s;
    count = n;
    in_flight = true;
    for (uint32_t p = 0; p < size; p++) {
      counters[p].taken.store(0, std::memory_order_relaxed);
      timings[p] = {};
    }
    handed = !workers.empty() && n > group;  // one group: no hand-over is worth it
    if (!handed) {
      bigs = (n + group - 1) / group;
      total = bigs;
      return;
    }
    plan();
    const uint32_t rest = n - std::min(n, bigs * group);
    total = bigs + (rest + small - 1) / small;
    {
      std::lock_guard<std::mutex> lock(mutex);
      running = static_cast<uint32_t>(workers.size());
      round++;
    }
    wake.notify_all();
  }

  // Steps what the workers have not taken, waits for them, and ends the batch.
  void finish() {
    if (!in_flight) return;
    work(0);
    if (handed) {
      std::unique_lock<std::mutex> lock(mutex);
      finished.wait(lock, [&] { return running == 0; });
      if (small < group) learn();
    }
    in_flight = false;
  }
};

// Where the system has no affinity mask (a WebAssembly build), the hardware's count.
uint32_t brain_usable_cpus() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<uint32_t>(std::max(1, CPU_COUNT(&set)));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

// A pool made for fewer slots than the world has now (a later start or a resume with
// more) is made again, so that every worker's working space holds max_beings words.
void brain_pool_prepare(world* w) {
  if (w->pool == nullptr) w->pool = new brain_pool;
  if (w->pool->size != 0 && w->pool->word_count < w->sim.max_beings) w->pool->unmake();
  if (w->pool->size == 0) w->pool->make(w, w->threads);
}

uint32_t brain_spread(world* w, brain_task task, void* context, uint64_t* own) {
  if (w->pool != nullptr && w->pool->in_flight) {  // the workers are stepping brains
    task(context, 0, own);
    return 1;
  }
  brain_pool_prepare(w);
  w->pool->spread(task, context, own);
  return w->pool->size;
}

uint32_t brain_participants(world* w) {
  if (w->pool != nullptr && w->pool->in_flight) return 1;
  brain_pool_prepare(w);
  return w->pool->size;
}

void brain_batch_start(world* w, uint8_t* const* current, uint8_t* const* previous, const uint16_t (*coefficients)[3],
                       const brain_stimulus* stimuli, uint32_t count) {
  if (count == 0) return;
  brain_pool_prepare(w);
  w->pool->start(current, previous, coefficients, stimuli, count);
}

void brain_batch_finish(world* w) {
  if (w->pool != nullptr) w->pool->finish();
}

void brain_batch(world* w, uint8_t* const* current, uint8_t* const* previous, const uint16_t (*coefficients)[3],
                 const brain_stimulus* stimuli, uint32_t count) {
  brain_batch_start(w, current, previous, coefficients, stimuli, count);
  brain_batch_finish(w);
}

void brain_threads(world* w, uint32_t count) {
  if (count == w->threads) return;
  if (w->pool != nullptr) w->pool->unmake();
  w->threads = count;
}

void brain_pool_free(brain_pool* pool) { delete pool; }

bool brain_lanes_use(world* w, brain_path path) {
  if (!brain_lanes_supports(path)) return false;
  if (path == w->lanes) return true;
  if (w->pool != nullptr) w->pool->unmake();  // its working space follows the path
  w->lanes = path;
  return true;
}
