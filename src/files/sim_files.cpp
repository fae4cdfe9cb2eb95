// The file operations under the names the front ends know, and saving a world to
// disk through one of its writers. The work is done in file.cpp and xml.cpp; the
// atomic replacement of the file on disk is atomic.cpp's.
#include <cerrno>

#include "files/atomic.h"
#include "files/file.h"

uint8_t* sim_fileout(world* w, int32_t* length) { return file_out(w, length); }

int32_t sim_filein(world* w, uint8_t* contents, int32_t length) { return file_in(w, contents, length); }

uint8_t* sim_fileoutXML(world* w, int32_t* length) { return file_out_xml(w, length); }

int32_t file_save(world* w, const char* path, file_writer writer) { return file_save_with(w, path, writer, nullptr); }

int32_t file_save_with(world* w, const char* path, file_writer writer, const file_writer_ops* ops) {
  int32_t length = 0;
  uint8_t* block = writer(w, &length);
  if (block == nullptr) {
    errno = 0;
    return -1;
  }
  const int32_t result = file_write_atomic_with(path, block, static_cast<size_t>(length), ops);
  const int saved = errno;
  io_free(block);
  errno = saved;
  return result;
}
