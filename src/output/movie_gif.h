// The GIF writer behind .gif movies: palette frames written as they are, each one
// only where its colours differ from the frame before. Writes to an open stdio file;
// naming, temporary files and the other kinds of movie are movie.h's.
#pragma once
#include <cstdint>
#include <cstdio>

#include "output/movie.h"

// LZW codes of 8-bit pixels: 256 literal codes, clear, end, then up to 4096 codes.
constexpr uint32_t MOVIE_GIF_CLEAR = 256;
constexpr uint32_t MOVIE_GIF_END = 257;
constexpr uint32_t MOVIE_GIF_CODES = 4096;
// Slots of the table of strings seen: a power of two well above the codes it holds.
constexpr uint32_t MOVIE_GIF_SLOTS = 8192;

struct movie_gif {
  FILE* file;
  int32_t width;
  int32_t height;
  int32_t fps;
  int64_t frames;
  uint8_t global[768];             // the colour table of the file, from the first frame
  uint32_t* previous;              // the colour shown at each pixel so far, 0xRRGGBB
  uint8_t* rectangle;              // the indices of the changed rectangle being written
  uint32_t keys[MOVIE_GIF_SLOTS];  // 0 for a free slot, else string << 8 | pixel, plus one
  uint16_t codes[MOVIE_GIF_SLOTS];
  uint8_t block[256];  // a data sub-block being filled: its length, then the bytes
  uint32_t bits;       // bits not yet in a whole byte, lowest first
  uint32_t bit_count;
  uint32_t next_code;
  uint32_t code_size;
};

// Starts a GIF of width x height pixels (each 1 .. 65535) at `fps` (1 ..
// MOVIE_GIF_FPS_MAX) that loops for ever, on `file` (left open). Returns a new writer,
// or null on a bad size or rate or no memory. The header is written with the first
// frame, whose palette becomes the file's colour table.
movie_gif* movie_gif_open(FILE* file, int32_t width, int32_t height, int32_t fps);

// Appends a frame of width x height indices (row 0 at the top) through a palette of
// 256 red, green, blue triples; a palette other than the first frame's travels with
// the frame. Shown exactly: only the rectangle of changed colours is written, with an
// index no changed pixel uses standing for "as before" when there is one. Returns 0,
// or -1 when the file reports an error.
int32_t movie_gif_frame(movie_gif* gif, const uint8_t* pixels, const uint8_t* palette_rgb);

// Writes the end of the file (the file stays open) and frees the writer. Returns 0,
// or -1 when there was no frame or the file reports an error.
int32_t movie_gif_close(movie_gif* gif);

// Frees the writer without finishing the file. A null writer is ignored.
void movie_gif_free(movie_gif* gif);
