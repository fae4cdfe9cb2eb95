// The control layer: the one way the front ends start the world, advance it and hand
// it their input. The desktop app ticks with control_simulate (cycle and frame); the
// headless runner uses control_advance (the same cycle without drawing).
#pragma once
#include <cstdint>

// Empties the error list, then starts or resets the world (kind 2 first start,
// 1 new island, 0 after a file load).
void control_init(uint8_t kind, uint32_t seed);

// One tick without a frame: real_time = ticks, then one cycle unless pause is 1.
void control_advance(uint8_t pause, uint32_t ticks);
