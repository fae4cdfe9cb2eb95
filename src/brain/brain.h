// The per-being cellular brain: one step of the 32 x 32 x 32 cube, clearing of the
// brain region, and the identity code of a being.
#pragma once
#include <cstdint>
#include "record/world.h"

// One step of a cube with (w, s, m): the new cube is written over `previous`, which
// thereby becomes the current cube, and `current` is left as it was, now the previous
// one (the caller turns the block's sides round). The two must not overlap.
void brain_cycle(const uint8_t* current, uint8_t* previous, const uint16_t* coefficients);
// Steps brains 0 .. count - 1, brain k from current[k] and previous[k] with the triple
// coefficients[k]: the same bytes as brain_cycle on each, stepped in lockstep lanes
// where the processor allows and spread over the brain threads. With stimuli, cell
// stimuli[k].cell of current[k] first takes stimuli[k].value, on the thread that then
// steps it (a cube's line far off in memory is fetched once, there). The cubes must be
// distinct. Nothing is allocated once the world's thread pool is made (by brain_init,
// or by the first batch after a change of brain_threads).
void brain_batch(world* w, uint8_t* const* current, uint8_t* const* previous, const uint16_t (*coefficients)[3],
                 const brain_stimulus* stimuli, uint32_t count);
// brain_batch in two halves, so that the calling thread can do other work while the
// pool's other threads step the brains: brain_batch_start hands the batch to them and
// returns at once; brain_batch_finish steps on the calling thread what they have not
// taken and returns, with every cube written visible, once all brains are stepped.
// In between, the caller must not touch the cubes or the four lists, and brain_spread
// runs its task on the caller alone (brain_participants says 1). A start finishes a
// batch still in flight first; a finish with no batch in flight does nothing.
void brain_batch_start(world* w, uint8_t* const* current, uint8_t* const* previous, const uint16_t (*coefficients)[3],
                       const brain_stimulus* stimuli, uint32_t count);
void brain_batch_finish(world* w);
// A task for every participant of the world's pool: participant 0 is the calling
// thread; `words` is the participant's own working space of max_beings 64-bit words.
using brain_task = void (*)(void* context, uint32_t participant, uint64_t* words);
// Runs the task once on each participant of the world's pool (the brain threads), the
// caller as participant 0 with `own`, and returns, with everything they wrote visible,
// once all are done; the number of participants. The task must not call back in.
// While a batch is in flight it runs on the caller alone.
uint32_t brain_spread(world* w, brain_task task, void* context, uint64_t* own);
// The participants brain_spread runs on (making the pool if need be), at least 1.
uint32_t brain_participants(world* w);
// Threads a world's batches run on, the caller's own included; 0 (the default) means
// the CPUs this process may use. The results do not depend on it.
void brain_threads(world* w, uint32_t count);
// The number of CPUs this process may run on (its affinity mask), at least 1.
uint32_t brain_usable_cpus();
// Clears the whole brain region (max_beings blocks right after the being slots) and
// puts every block's current cube first. Also makes the world's brain pool if it is
// not made yet.
void brain_init(world* w);
// Stops and frees a brain pool; null is accepted.
void brain_pool_free(brain_pool* pool);
// Writes the being's identity code into `text` (12 bytes).
void brain_hash(const world* w, const being_record* being, char* text, int32_t selection);
