// Movies of 8-bit palette pictures: a writer that appends frames to a GIF, FFV1,
// H.264 or VP9 file chosen by the file's extension, and the side-by-side frame of the
// two views. Knows nothing of worlds or drawing: callers hand it indices and a palette.
#pragma once
#include <cstddef>
#include <cstdint>

// The kinds of movie, each named by the extension of its file.
enum movie_kind : int32_t {
  MOVIE_UNKNOWN = -1,
  MOVIE_GIF = 0,   // .gif: the palette itself, every pixel exact
  MOVIE_FFV1 = 1,  // .mkv: lossless FFV1 in Matroska, every pixel exact
  MOVIE_H264 = 2,  // .mp4: H.264, 4:2:0, small and widely played, not exact
  MOVIE_VP9 = 3,   // .webm: VP9, 4:2:0, for the web, not exact
};

// Frames per second that a movie may have. A GIF keeps each frame's delay in whole
// hundredths of a second, so its frames are shown at the nearest hundredth (at 30 a
// second: 3, 3 and 4 hundredths in turn), and players show a delay under two
// hundredths as a tenth of a second: a GIF has at most 50 frames a second.
constexpr int32_t MOVIE_FPS_MIN = 1;
constexpr int32_t MOVIE_FPS_MAX = 60;
constexpr int32_t MOVIE_GIF_FPS_MAX = 50;
constexpr int32_t MOVIE_FPS_DEFAULT = 25;

// Width and height of a frame. FFV1 in this FFmpeg loses frames narrower or lower
// than a few pixels, so every kind starts at 16.
constexpr int32_t MOVIE_SIZE_MIN = 16;
constexpr int32_t MOVIE_SIZE_MAX = 8192;

// Bytes a message buffer needs to hold any message of this module without cutting it
// short (a long path is still cut).
constexpr size_t MOVIE_ERROR_SIZE = 512;

// The side-by-side frame of both views: the terrain view at the left, the map view at
// the top right and the rest filled.
constexpr int32_t MOVIE_BOTH_WIDTH = 768;
constexpr int32_t MOVIE_BOTH_HEIGHT = 512;

struct movie_writer;

// The kind of movie that a path's extension asks for (letter case ignored), or
// MOVIE_UNKNOWN.
movie_kind movie_kind_of(const char* path);

// Starts a movie of width x height frames at `fps` frames a second in a hidden
// temporary file beside `path`, made and named as the other writers' temporaries are
// (files/atomic.h): a signal removes it, and a later movie of the same target removes
// one that a killed run left. Fails at once,
// with a sentence in `error` and *writer null, when the extension is none of .gif,
// .mkv, .mp4 and .webm, when the path is a folder or its folder is missing or cannot
// be written, when the size or rate is out of range or, for H.264 and VP9, odd, or when
// the encoder cannot start. A file already at `path` is replaced only by movie_close.
// Returns 0 or -1.
int32_t movie_open(movie_writer** writer, const char* path, int32_t width, int32_t height, int32_t fps, char* error,
                   size_t error_size);

// Appends one frame: width x height palette indices, row 0 at the top, and the palette
// as 256 red, green, blue byte triples. The palette may change from frame to frame.
// Returns 0, or -1 with a sentence in `error` when encoding or writing failed; the
// writer must then be given to movie_abort.
int32_t movie_frame(movie_writer* writer, const uint8_t* pixels, const uint8_t* palette_rgb, char* error,
                    size_t error_size);

// Frames appended so far.
int64_t movie_frames(const movie_writer* writer);

// The temporary file the movie is written to until movie_close.
const char* movie_temporary(const movie_writer* writer);

// Flushes the encoder, finishes the file and renames it to the path given to
// movie_open, replacing a file there. A movie of no frames is not made: that fails as
// any other failure does. Frees the writer in every case; on failure the temporary is
// removed and `error` holds the reason. Returns 0 or -1.
int32_t movie_close(movie_writer* writer, char* error, size_t error_size);

// Stops without making a movie: frees the writer and removes the temporary file, so
// that nothing is left under either name. A null writer is ignored.
void movie_abort(movie_writer* writer);

// The 8-bit palette of a 16-bit one (768 values): the upper byte of each channel, as
// the PNG pictures of the views take it.
void movie_palette(const uint16_t* palette16, uint8_t* palette_rgb);

// The first index whose colour is black, else the darkest (least red + green + blue).
uint8_t movie_black(const uint8_t* palette_rgb);

// Fills `both` (MOVIE_BOTH_WIDTH x MOVIE_BOTH_HEIGHT indices) with the 512 x 512
// terrain view at the left, the 256 x 256 map view at the top right, rows copied as
// they are, and `fill` in the rest.
void movie_both(const uint8_t* terrain, const uint8_t* map, uint8_t fill, uint8_t* both);
