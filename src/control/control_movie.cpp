// The control layer's movies: the movie writer of output/movie.h fed with the world's
// view buffers through the palette. The encoding itself knows nothing of worlds; the
// drawing of a frame is the renderer's.
#include <cstdio>
#include <vector>

#include "control/control.h"
#include "draw/draw.h"
#include "output/movie.h"
#include "sim/sim.h"

// Records a world's view buffers into a movie file through one palette that is fixed when the
// movie opens. Opening prepares the palette, its black and, for the side-by-side view, a frame
// buffer that each capture reuses. A draw renders the world from a set camera and then captures; a
// capture on its own takes whatever the buffers already hold. Every movie that opened ends with
// one close or one abort, and both free it.
struct control_movie {
  movie_writer* writer;
  control_movie_view view;
  uint8_t palette[768];
  uint8_t black;
  std::vector<uint8_t> both;  // the side-by-side frame being composed
};

control_movie* control_movie_open(const char* path, control_movie_view view, int32_t fps, char* error) {
  static_assert(CONTROL_MOVIE_ERROR >= MOVIE_ERROR_SIZE, "room for every movie message");
  auto* movie = new control_movie{nullptr, view, {}, 0, {}};
  uint16_t wide[768];
  draw_init(wide);
  movie_palette(wide, movie->palette);
  movie->black = movie_black(movie->palette);
  // The map view is square at the map's size; the side-by-side view takes the terrain's size as
  // its height and only widens.
  const int32_t size = view == control_movie_view::map ? DRAW_MAP_SIZE : DRAW_TERRAIN_SIZE;
  const int32_t width = view == control_movie_view::both ? MOVIE_BOTH_WIDTH : size;
  if (view == control_movie_view::both) movie->both.resize(static_cast<size_t>(MOVIE_BOTH_WIDTH) * MOVIE_BOTH_HEIGHT);
  if (movie_open(&movie->writer, path, width, size, fps, error, CONTROL_MOVIE_ERROR) != 0) {
    delete movie;
    return nullptr;
  }
  return movie;
}

int32_t control_movie_capture(world* w, control_movie* movie, char* error) {
  const uint8_t* terrain = draw_pointer(w, 0);
  const uint8_t* map = draw_pointer(w, 1);
  if (terrain == nullptr) {
    snprintf(error, CONTROL_MOVIE_ERROR, "there is no world to record");
    return -1;
  }
  const uint8_t* pixels = movie->view == control_movie_view::terrain ? terrain : map;
  if (movie->view == control_movie_view::both) {
    movie_both(terrain, map, movie->black, movie->both.data());
    pixels = movie->both.data();
  }
  return movie_frame(movie->writer, pixels, movie->palette, error, CONTROL_MOVIE_ERROR);
}

int32_t control_movie_draw(world* w, control_movie* movie, uint8_t weather, char* error) {
  // The viewer's camera is put aside so that every frame is drawn from turn 0 and tilt 118, then
  // put back before the capture, which reads only the finished buffers.
  const int32_t turn = w->tilt_y;
  const int32_t tilt = w->tilt_z;
  w->tilt_y = 0;
  w->tilt_z = 118;
  draw_cycle(w, weather);
  w->tilt_y = turn;
  w->tilt_z = tilt;
  return control_movie_capture(w, movie, error);
}

uint64_t control_movie_frames(const control_movie* movie) { return static_cast<uint64_t>(movie_frames(movie->writer)); }

int32_t control_movie_close(control_movie* movie, char* error) {
  // The movie is freed even when closing fails, so the caller must not close or abort it again
  // after an error.
  const int32_t result = movie_close(movie->writer, error, CONTROL_MOVIE_ERROR);
  delete movie;
  return result;
}

void control_movie_abort(control_movie* movie) {
  if (movie == nullptr) return;
  movie_abort(movie->writer);
  delete movie;
}
