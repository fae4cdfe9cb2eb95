// The error list: up to 18 short messages of the running world, shown on the terrain
// view. draw_error(text) records and returns -1; draw_error(nullptr) empties the list.
#pragma once
#include <cstdint>

constexpr int ERROR_SLOTS = 19;        // 18 messages and the overflow slot
constexpr int ERROR_TEXT = 31;         // 30 characters and a terminator
constexpr uint8_t ERROR_MAXIMUM = 18;

extern char error_array[ERROR_SLOTS][ERROR_TEXT];
extern uint8_t number_errors;

int32_t draw_error(const char* message);
