// PNG output of a view buffer with libpng's simplified writer: the buffer's indices go
// through the palette's upper bytes into 8-bit RGB rows, top row first, encoded in
// memory and replaced on disk atomically. Also the snapshot of both views.
#include "output/png.h"

#include <png.h>

#include <cerrno>
#include <cstring>

#include "draw/draw.h"
#include "files/atomic.h"
#include "util/error.h"
#include "util/io.h"

int32_t png_write(const char* path, const uint8_t* buffer, uint32_t width, uint32_t height, const uint16_t* palette) {
  if (path == nullptr || buffer == nullptr || palette == nullptr || width == 0 || height == 0) return -1;
  const size_t pixels = static_cast<size_t>(width) * height;
  uint8_t* rgb = static_cast<uint8_t*>(io_new(nullptr, pixels * 3));
  if (rgb == nullptr) return -1;
  for (size_t i = 0; i < pixels; i++)
    for (int c = 0; c < 3; c++) rgb[3 * i + c] = static_cast<uint8_t>(palette[3 * buffer[i] + c] >> 8);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  // The picture is made in memory and put on disk by the atomic writer, so a failed
  // write (a full disk) leaves the old picture whole.
  // One encoding into a block of the largest size a picture of this size can take.
  const png_int_32 stride = static_cast<png_int_32>(width * 3);
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  int32_t result = -1;
  uint8_t* encoded = static_cast<uint8_t*>(io_new(nullptr, size));
  if (encoded != nullptr && png_image_write_to_memory(&image, encoded, &size, 0, rgb, stride, nullptr))
    result = file_write_atomic(path, encoded, size);
  const int saved = errno;
  io_free(encoded);
  errno = saved;
  png_image_free(&image);
  io_free(rgb);
  return result;
}

int32_t png_snapshot(world* w, uint8_t weather, const char* terrain_path, const char* map_path, int* reasons) {
  int ignored[2];
  if (reasons == nullptr) reasons = ignored;
  reasons[0] = reasons[1] = 0;
  if (w->offbuffer == nullptr) return -1;
  draw_cycle(w, weather);
  uint16_t palette[768];
  draw_init(palette);
  int32_t result = 0;
  if (terrain_path != nullptr &&
      png_write(terrain_path, w->offbuffer, DRAW_TERRAIN_SIZE, DRAW_TERRAIN_SIZE, palette) != 0) {
    reasons[0] = errno != 0 ? errno : EIO;  // a refusal of the encoder's own has no errno
    result = draw_error(w, "Terrain picture not written");
  }
  if (map_path != nullptr &&
      png_write(map_path, w->offbuffer + SIM_MAP_VIEW_OFFSET, DRAW_MAP_SIZE, DRAW_MAP_SIZE, palette) != 0) {
    reasons[1] = errno != 0 ? errno : EIO;
    result = draw_error(w, "Map picture not written");
  }
  return result;
}
