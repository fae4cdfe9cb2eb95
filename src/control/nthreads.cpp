// Thread hooks: a quit flag and a synchronous run; nothing is locked or started.
#include "control/nthreads.h"

uint8_t quitFunctionLoop;

void nthread_init() {}
void nthread_close() {}
void nthread_quit() { quitFunctionLoop = 1; }
uint8_t nthread_get_quit() { return quitFunctionLoop; }
int32_t nthread_run(int32_t (*function)(void*), void* context) { return function(context); }
