// Writing a view buffer to a PNG file through the palette, for the headless runner
// and for looking at frames without a window. The drawing itself is in draw.h.
#pragma once
#include <cstdint>

#include "record/world.h"

// Writes the width x height palette indices of `buffer` (row 0 at the top) as an RGB
// PNG, each channel the upper byte of the palette's 16-bit value (768 values, as
// draw_init fills them). Returns 0, or -1 when the file cannot be written.
int32_t png_write(const char* path, const uint8_t* buffer, uint32_t width, uint32_t height, const uint16_t* palette);

// Draws one frame of both views with draw_cycle (weather: the frame's weather flag)
// and writes each view whose path is not null. Returns 0, or -1 when there is no
// world, or when a file cannot be written: that records "Terrain picture not written"
// or "Map picture not written" in the error list, and the other file is still tried.
// With `reasons`, reasons[0] and reasons[1] receive the errno of the terrain's and the
// map's failed write (EIO when the encoder failed; 0 for one written or not asked for).
int32_t png_snapshot(world* w, uint8_t weather, const char* terrain_path, const char* map_path, int* reasons = nullptr);
