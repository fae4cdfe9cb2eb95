// The GIF writer: header, colour tables, the per-frame control block and the LZW
// coder of 8-bit pixels, with each frame cut to the rectangle whose colours changed.
// No FFmpeg here: a GIF of palette pictures needs no converter and no encoder library.
#include "output/movie_gif.h"

#include <cstdlib>
#include <cstring>

// Bytes of the format's fixed blocks.
static const uint8_t movie_gif_loop[19] = {0x21, 0xFF, 0x0B, 'N', 'E',  'T',  'S',  'C',  'A', 'P',
                                           'E',  '2',  '.',  '0', 0x03, 0x01, 0x00, 0x00, 0x00};
constexpr uint8_t MOVIE_GIF_IMAGE = 0x2C;
constexpr uint8_t MOVIE_GIF_TRAILER = 0x3B;
constexpr uint8_t MOVIE_GIF_TABLE = 0x87;   // a colour table of 256 entries follows
constexpr uint8_t MOVIE_GIF_DEPTH = 8;      // bits of a pixel, the coder's starting point
constexpr uint8_t MOVIE_GIF_KEEP = 1 << 2;  // leave the frame in place for the next
constexpr uint8_t MOVIE_GIF_CLEARED = 1;    // the control block names a transparent index

static void movie_gif_put16(FILE* file, uint32_t value) {
  std::fputc(static_cast<int>(value & 0xFF), file);
  std::fputc(static_cast<int>((value >> 8) & 0xFF), file);
}

movie_gif* movie_gif_open(FILE* file, int32_t width, int32_t height, int32_t fps) {
  if (file == nullptr || width < 1 || height < 1 || width > 65535 || height > 65535 || fps < 1 ||
      fps > MOVIE_GIF_FPS_MAX)
    return nullptr;
  movie_gif* gif = static_cast<movie_gif*>(std::calloc(1, sizeof(movie_gif)));
  if (gif == nullptr) return nullptr;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  gif->previous = static_cast<uint32_t*>(std::malloc(pixels * sizeof(uint32_t)));
  gif->rectangle = static_cast<uint8_t*>(std::malloc(pixels));
  if (gif->previous == nullptr || gif->rectangle == nullptr) {
    movie_gif_free(gif);
    return nullptr;
  }
  gif->file = file;
  gif->width = width;
  gif->height = height;
  gif->fps = fps;
  return gif;
}

void movie_gif_free(movie_gif* gif) {
  if (gif == nullptr) return;
  std::free(gif->previous);
  std::free(gif->rectangle);
  std::free(gif);
}

// The coder's output: codes packed lowest bit first into sub-blocks of up to 255 bytes.
static void movie_gif_byte(movie_gif* gif, uint8_t value) {
  gif->block[1 + gif->block[0]] = value;
  if (++gif->block[0] == 255) {
    std::fwrite(gif->block, 1, 256, gif->file);
    gif->block[0] = 0;
  }
}

// Writes one code at the present code size, then widens the codes when the next
// string's number no longer fits: the reader widens at the same point, one code later
// in its table but after the same count of codes.
static void movie_gif_code(movie_gif* gif, uint32_t code) {
  gif->bits |= code << gif->bit_count;
  gif->bit_count += gif->code_size;
  while (gif->bit_count >= 8) {
    movie_gif_byte(gif, static_cast<uint8_t>(gif->bits & 0xFF));
    gif->bits >>= 8;
    gif->bit_count -= 8;
  }
  if (gif->next_code >= (1u << gif->code_size) && gif->code_size < 12) gif->code_size++;
}

static void movie_gif_restart(movie_gif* gif) {
  std::memset(gif->keys, 0, sizeof gif->keys);
  gif->next_code = MOVIE_GIF_END + 1;
  gif->code_size = MOVIE_GIF_DEPTH + 1;
}

// The LZW data of `count` pixels, from the minimum code size to the closing empty
// sub-block. A full table is cleared rather than frozen, so every string is new again.
static void movie_gif_lzw(movie_gif* gif, const uint8_t* pixels, size_t count) {
  std::fputc(MOVIE_GIF_DEPTH, gif->file);
  gif->block[0] = 0;
  gif->bits = 0;
  gif->bit_count = 0;
  movie_gif_restart(gif);
  movie_gif_code(gif, MOVIE_GIF_CLEAR);
  uint32_t string = pixels[0];
  for (size_t i = 1; i < count; i++) {
    const uint32_t pixel = pixels[i];
    const uint32_t key = (string << 8 | pixel) + 1;
    uint32_t slot = (key * 2654435761u) >> 19;  // the top 13 bits: one of 8192 slots
    while (gif->keys[slot] != 0 && gif->keys[slot] != key) slot = (slot + 1) & (MOVIE_GIF_SLOTS - 1);
    if (gif->keys[slot] == key) {
      string = gif->codes[slot];
      continue;
    }
    movie_gif_code(gif, string);
    string = pixel;
    if (gif->next_code >= MOVIE_GIF_CODES - 1) {
      movie_gif_code(gif, MOVIE_GIF_CLEAR);
      movie_gif_restart(gif);
    } else {
      gif->keys[slot] = key;
      gif->codes[slot] = static_cast<uint16_t>(gif->next_code++);
    }
  }
  movie_gif_code(gif, string);
  movie_gif_code(gif, MOVIE_GIF_END);
  if (gif->bit_count > 0) movie_gif_byte(gif, static_cast<uint8_t>(gif->bits & 0xFF));
  if (gif->block[0] > 0) std::fwrite(gif->block, 1, 1 + gif->block[0], gif->file);
  std::fputc(0, gif->file);
}

static uint32_t movie_gif_colour(const uint8_t* palette_rgb, uint8_t index) {
  const uint8_t* c = palette_rgb + 3 * index;
  return static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2];
}

// Hundredths of a second from the start to frame `frame`, rounded to the nearest: the
// delays add up to the true times, never drifting by more than half a hundredth.
static uint32_t movie_gif_time(const movie_gif* gif, int64_t frame) {
  return static_cast<uint32_t>((frame * 100 + gif->fps / 2) / gif->fps);
}

int32_t movie_gif_frame(movie_gif* gif, const uint8_t* pixels, const uint8_t* palette_rgb) {
  if (gif == nullptr || pixels == nullptr || palette_rgb == nullptr) return -1;
  const uint32_t width = static_cast<uint32_t>(gif->width), height = static_cast<uint32_t>(gif->height);
  if (gif->frames == 0) {
    std::fwrite("GIF89a", 1, 6, gif->file);
    movie_gif_put16(gif->file, width);
    movie_gif_put16(gif->file, height);
    const uint8_t screen[3] = {0xF7, 0, 0};  // a 256-colour table of 8-bit colours; background 0
    std::fwrite(screen, 1, 3, gif->file);
    std::memcpy(gif->global, palette_rgb, 768);
    std::fwrite(gif->global, 1, 768, gif->file);
    std::fwrite(movie_gif_loop, 1, sizeof movie_gif_loop, gif->file);
  }
  // The rectangle of pixels whose colour differs from what is shown; all of the first.
  uint32_t left = width, right = 0, top = height, bottom = 0;
  for (uint32_t y = 0; y < height; y++) {
    const uint8_t* row = pixels + static_cast<size_t>(y) * width;
    const uint32_t* shown = gif->previous + static_cast<size_t>(y) * width;
    for (uint32_t x = 0; x < width; x++) {
      if (gif->frames > 0 && movie_gif_colour(palette_rgb, row[x]) == shown[x]) continue;
      if (x < left) left = x;
      if (x > right) right = x;
      if (y < top) top = y;
      bottom = y;
    }
  }
  if (left > right) left = right = top = bottom = 0;  // nothing changed: one pixel, see below
  const uint32_t w = right - left + 1, h = bottom - top + 1;
  // An index that no changed pixel in the rectangle uses marks the unchanged ones.
  bool used[256] = {};
  for (uint32_t y = top; y <= bottom; y++)
    for (uint32_t x = left; x <= right; x++) {
      const size_t at = static_cast<size_t>(y) * width + x;
      if (gif->frames == 0 || movie_gif_colour(palette_rgb, pixels[at]) != gif->previous[at]) used[pixels[at]] = true;
    }
  int32_t clear = -1;
  for (int32_t i = 0; i < 256 && clear < 0 && gif->frames > 0; i++)
    if (!used[i]) clear = i;
  uint8_t* out = gif->rectangle;
  for (uint32_t y = top; y <= bottom; y++)
    for (uint32_t x = left; x <= right; x++) {
      const size_t at = static_cast<size_t>(y) * width + x;
      const uint32_t colour = movie_gif_colour(palette_rgb, pixels[at]);
      *out++ = (clear >= 0 && colour == gif->previous[at]) ? static_cast<uint8_t>(clear) : pixels[at];
      gif->previous[at] = colour;
    }
  const uint32_t delay = movie_gif_time(gif, gif->frames + 1) - movie_gif_time(gif, gif->frames);
  const uint8_t control[8] = {0x21,
                              0xF9,
                              0x04,
                              static_cast<uint8_t>(MOVIE_GIF_KEEP | (clear >= 0 ? MOVIE_GIF_CLEARED : 0)),
                              static_cast<uint8_t>(delay & 0xFF),
                              static_cast<uint8_t>(delay >> 8),
                              static_cast<uint8_t>(clear >= 0 ? clear : 0),
                              0};
  std::fwrite(control, 1, sizeof control, gif->file);
  std::fputc(MOVIE_GIF_IMAGE, gif->file);
  movie_gif_put16(gif->file, left);
  movie_gif_put16(gif->file, top);
  movie_gif_put16(gif->file, w);
  movie_gif_put16(gif->file, h);
  const bool local = std::memcmp(palette_rgb, gif->global, 768) != 0;
  std::fputc(local ? MOVIE_GIF_TABLE : 0, gif->file);
  if (local) std::fwrite(palette_rgb, 1, 768, gif->file);
  movie_gif_lzw(gif, gif->rectangle, static_cast<size_t>(w) * h);
  gif->frames++;
  return std::ferror(gif->file) ? -1 : 0;
}

int32_t movie_gif_close(movie_gif* gif) {
  if (gif == nullptr) return -1;
  const bool ok = gif->frames > 0 && std::fputc(MOVIE_GIF_TRAILER, gif->file) != EOF && !std::ferror(gif->file);
  movie_gif_free(gif);
  return ok ? 0 : -1;
}
