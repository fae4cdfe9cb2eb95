// The error list of a world: up to 18 short messages of the running world, shown on
// the terrain view. draw_error records a message in the world's list and returns -1;
// draw_error(w, nullptr) empties the list. The list itself is in record/world.h.
// draw_error keeps its given name, the renderer's prefix, though it lives here.
#pragma once
#include <cstdint>

#include "record/world.h"

// Records `message` (cut at 30 characters) in w's list, the overflow line once 18 are
// held. A null world records nothing; the result is -1 either way (0 when emptying).
int32_t draw_error(world* w, const char* message);
