// The brain pass across beings: a batch of brains cut into groups (eight, or sixteen on
// the paired lane paths), each group stepped in lockstep lanes (or one by one where the
// processor lacks them), the groups shared out over a pool of threads made once. Groups
// touch only their own brains, so the bytes never depend on the number of threads or on
// which thread ran a group.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "brain/brain.h"
#include "brain/brain_lanes.h"
#include "brain/brain_pool.h"
#include "util/io.h"

namespace {

constexpr uint32_t BRAIN_POOL_MOST = 64;

// One participant's working space; null scratch (refused by the allocator) or a
// processor without the lanes means the plain step.
void brain_group(uint8_t* const* brains, const uint16_t (*coefficients)[3], uint32_t count, uint8_t* scratch) {
  if (scratch != nullptr) {
    brain_lanes_cycle(brains, coefficients, count, scratch);
    return;
  }
  for (uint32_t k = 0; k < count; k++) brain_cycle(brains[k], coefficients[k]);
}

struct brain_pool {
  uint32_t wanted = 0;  // as set by brain_threads; 0 is the hardware's count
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
  uint32_t group = BRAIN_LANES;   // brains of one group: what one lanes call steps best
  std::atomic<uint32_t> next{0};  // next group to take

  ~brain_pool() { unmake(); }

  // Takes groups until none is left.
  void work(uint8_t* own) {
    for (;;) {
      const uint32_t first = next.fetch_add(1, std::memory_order_relaxed) * group;
      if (first >= count) return;
      brain_group(brains + first, coefficients + first, std::min(group, count - first), own);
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

  void make() {
    uint32_t n = wanted ? wanted : std::thread::hardware_concurrency();
    n = std::clamp<uint32_t>(n, 1, BRAIN_POOL_MOST);
    const bool lanes = brain_lanes_available();
    for (uint32_t k = 0; k < n; k++) {
      uint8_t* block = lanes ? static_cast<uint8_t*>(io_new(BRAIN_LANES_SCRATCH)) : nullptr;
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
    if (size == 0) make();
    brains = b;
    coefficients = c;
    count = n;
    group = brain_lanes_most();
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

brain_pool pool;

}  // namespace

void brain_batch(uint8_t* const* brains, const uint16_t (*coefficients)[3], uint32_t count) {
  if (count > 0) pool.run(brains, coefficients, count);
}

void brain_pool_prepare() {
  if (pool.size == 0) pool.make();
}

void brain_threads(uint32_t count) {
  if (count == pool.wanted) return;
  pool.unmake();
  pool.wanted = count;
}
