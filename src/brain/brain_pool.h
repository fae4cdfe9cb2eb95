// Inside the brain module: the thread pool of the brain batch is made ahead of the
// first cycle, so that a running world never allocates.
#pragma once

#include "core/world.h"

// Makes the world's pool (threads and working space) unless it is made already.
void brain_pool_prepare(world* w);
