// The brain pass across beings: a batch of brains cut into groups (eight, or sixteen on
// the paired lane paths), each group stepped in lockstep lanes (or one by one where the
// processor lacks them) on the world's lane path, the groups shared out over a pool of
// threads that each world makes once for itself. Groups touch only their own brains, so
// the bytes never depend on the number of threads or on which thread ran a group;
// worlds share no pool, so they may run at once.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

#include "brain/brain.h"
#include "brain/brain_lanes.h"
#include "brain/brain_pool.h"
#include "util/io.h"

namespace {

constexpr uint32_t BRAIN_POOL_MOST = 64;

// One participant's working space; null scratch (refused by the allocator) or the
// plain path means the plain step.
void brain_group(brain_path path, uint8_t* const* brains, const uint16_t (*coefficients)[3], uint32_t count,
                 uint8_t* scratch) {
  if (scratch != nullptr) {
    brain_lanes_cycle(path, brains, coefficients, count, scratch);
    return;
  }
  for (uint32_t k = 0; k < count; k++) brain_cycle(brains[k], coefficients[k]);
}

}  // namespace

struct brain_pool {
  uint32_t size = 0;    // participants of the pool made, the caller included; 0 before
  std::vector<std::thread> workers;
  std::vector<uint8_t*> scratch;  // one per participant, the caller's first

  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable finished;
  uint64_t round = 0;    // advanced once per batch handed to the workers
  uint32_t running = 0;  // workers still busy with the current round
  bool stop = false;

  uint8_t* const* brains = nullptr;
  const uint16_t (*coefficients)[3] = nullptr;
  uint32_t count = 0;
  brain_path path = brain_path::plain;  // the world's lane path when the pool was made
  uint32_t group = BRAIN_LANES;   // brains of one group: what one lanes call steps best
  std::atomic<uint32_t> next{0};  // next group to take

  ~brain_pool() { unmake(); }

  // Takes groups until none is left.
  void work(uint8_t* own) {
    for (;;) {
      const uint32_t first = next.fetch_add(1, std::memory_order_relaxed) * group;
      if (first >= count) return;
      brain_group(path, brains + first, coefficients + first, std::min(group, count - first), own);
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
      work(scratch[index]);
      std::lock_guard<std::mutex> lock(mutex);
      if (--running == 0) finished.notify_one();
    }
  }

  // Threads and working space for `wanted` participants (0: the usable CPUs); the
  // world's allocation hook sees the working space.
  void make(world* w, uint32_t wanted) {
    path = w->lanes;
    group = brain_lanes_most(path);
    uint32_t n = wanted ? wanted : brain_usable_cpus();
    n = std::clamp<uint32_t>(n, 1, BRAIN_POOL_MOST);
    const bool lanes = path != brain_path::plain;
    for (uint32_t k = 0; k < n; k++) {
      uint8_t* block = lanes ? static_cast<uint8_t*>(io_new(w, BRAIN_LANES_SCRATCH)) : nullptr;
      scratch.push_back(block);  // io_new gives zero-filled blocks
    }
    stop = false;
    for (uint32_t k = 1; k < n; k++) workers.emplace_back(&brain_pool::worker, this, k, round);
    size = n;
  }

  void unmake() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    wake.notify_all();
    for (std::thread& t : workers) t.join();
    workers.clear();
    for (uint8_t* block : scratch) io_free(block);
    scratch.clear();
    size = 0;
  }

  void run(uint8_t* const* b, const uint16_t (*c)[3], uint32_t n) {
    brains = b;
    coefficients = c;
    count = n;
    next.store(0, std::memory_order_relaxed);
    if (workers.empty() || n <= group) {  // one group: no hand-over is worth it
      work(scratch[0]);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      running = static_cast<uint32_t>(workers.size());
      round++;
    }
    wake.notify_all();
    work(scratch[0]);
    std::unique_lock<std::mutex> lock(mutex);
    finished.wait(lock, [&] { return running == 0; });
  }
};

uint32_t brain_usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return std::max(1u, std::thread::hardware_concurrency());
  return static_cast<uint32_t>(std::max(1, CPU_COUNT(&set)));
}

void brain_pool_prepare(world* w) {
  if (w->pool == nullptr) w->pool = new brain_pool;
  if (w->pool->size == 0) w->pool->make(w, w->threads);
}

void brain_batch(world* w, uint8_t* const* brains, const uint16_t (*coefficients)[3], uint32_t count) {
  if (count == 0) return;
  brain_pool_prepare(w);
  w->pool->run(brains, coefficients, count);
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
