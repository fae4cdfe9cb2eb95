// The web edition's output layer, built in place of the rest of src/output: no PNG
// pictures, checkpoints or movies. The control layer's calls into that layer refuse
// here as their contracts say a failure does; the page reaches only checkpoint_is,
// telling a checkpoint by its magic word so as to refuse it first.
#include <cerrno>
#include <cstring>

#include "output/checkpoint.h"
#include "output/outputs.h"
#include "output/png.h"
#include "util/error.h"

// None of the outputs is built here: the list is empty.
const char* const* output_names(uint32_t* count) {
  static constexpr const char* names[] = {nullptr};
  *count = 0;
  return names;
}

bool checkpoint_is(const uint8_t* contents, size_t length) {
  return contents != nullptr && length >= sizeof CHECKPOINT_MAGIC &&
         std::memcmp(contents, CHECKPOINT_MAGIC, sizeof CHECKPOINT_MAGIC) == 0;
}

uint8_t* checkpoint_out(world* w, const checkpoint_position*, size_t* length) {
  *length = 0;
  draw_error(w, "Checkpoint not written");
  return nullptr;
}

// Every checkpoint is refused as one of a compression this build cannot unpack; the
// world is left as it was.
checkpoint_fault checkpoint_in(world*, const uint8_t* contents, size_t length, checkpoint_position*,
                               checkpoint_space_maker) {
  if (length == 0) return checkpoint_fault::empty;
  return checkpoint_is(contents, length) ? checkpoint_fault::compression : checkpoint_fault::magic;
}

const char* checkpoint_fault_text(checkpoint_fault fault) {
  switch (fault) {
    case checkpoint_fault::none: return "";
    case checkpoint_fault::empty: return "the file is empty";
    case checkpoint_fault::magic: return "not a checkpoint (no checkpoint magic word)";
    default: return "the web edition cannot read checkpoints";
  }
}

// The pictures are refused as the encoder's own refusal would be (EIO), each asked for
// with its message; the page draws the views on its canvases instead.
int32_t png_snapshot(world* w, uint8_t, const char* terrain_path, const char* map_path, int* reasons) {
  int ignored[2];
  if (reasons == nullptr) reasons = ignored;
  reasons[0] = reasons[1] = 0;
  if (w->offbuffer == nullptr) return -1;
  int32_t result = 0;
  if (terrain_path != nullptr) {
    reasons[0] = EIO;
    result = draw_error(w, "Terrain picture not written");
  }
  if (map_path != nullptr) {
    reasons[1] = EIO;
    result = draw_error(w, "Map picture not written");
  }
  return result;
}
