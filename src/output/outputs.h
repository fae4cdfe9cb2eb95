// The outputs this layer was built with, by name, for the control layer to publish:
// the native build has them all; the web edition's stand-in (src/output/web) has none.
// Nothing else lives here.
#pragma once

#include <cstdint>

// "png", "checkpoint" and "movie" as they were built; `count` receives how many.
const char* const* output_names(uint32_t* count);
