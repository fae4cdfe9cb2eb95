// Inside the brain module: the thread pool of the brain batch is made ahead of the
// first cycle, so that a running world never allocates.
#pragma once

#include "record/world.h"

// Makes the world's pool (threads and working space) unless it is made already.
void brain_pool_prepare(world* w);
// How a batch of `count` brains is cut for `threads` participants: the number of big
// groups of `size` brains that come first, the rest following in groups of `small`,
// where a small group costs `ratio` / 1024 of a big one (a short group costs what a
// full one of its kind does). The number chosen is the one whose greedy share-out
// (each group to the participant free first: what the pool's round-robin ownership of
// groups gives when its participants go at one pace)
// ends soonest, the most big groups among equals; one participant takes only big ones.
uint32_t brain_plan(uint32_t count, uint32_t threads, uint32_t size, uint32_t small, uint32_t ratio);
