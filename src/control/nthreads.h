// Thread hooks offered to front ends. No thread is ever made here: nthread_run calls
// its function at once on the calling thread.
#pragma once
#include <cstdint>

extern uint8_t quitFunctionLoop;

void nthread_init();
void nthread_close();
void nthread_quit();
uint8_t nthread_get_quit();
int32_t nthread_run(int32_t (*function)(void*), void* context);
