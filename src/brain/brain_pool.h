// Inside the brain module: the thread pool of the brain batch is made ahead of the
// first cycle, so that a running world never allocates.
#pragma once

// Makes the pool (threads and working space) unless it is made already.
void brain_pool_prepare();
