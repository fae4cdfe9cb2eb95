// The names of the outputs of the native build: PNG pictures, checkpoints and movies,
// each of them here in full. The web edition builds src/output/web in place of this.
#include "output/outputs.h"

#include <iterator>

const char* const* output_names(uint32_t* count) {
  static constexpr const char* names[] = {"png", "checkpoint", "movie"};
  *count = static_cast<uint32_t>(std::size(names));
  return names;
}
