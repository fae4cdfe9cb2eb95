// Recording the views: the control layer's movie, a frame after each due tick, and
// the notes of its start, end and failures.
#include "front/MovieRecorder.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QObject>

#include "control/control.h"

// Keeps at most one movie open and adds frames to it as the world's cycle count advances. After
// start, the owner calls frame with the current count, and stop closes the file; a null movie
// means nothing is being recorded, and frame and stop then do nothing. The note and changed
// callbacks are optional and tested before use.
MovieRecorder::MovieRecorder(world* w) : fWorld(w) {}

MovieRecorder::~MovieRecorder() {
  note = nullptr;  // the window that listened is going too
  changed = nullptr;
  stop();
}

uint64_t MovieRecorder::frames() const { return movie != nullptr ? control_movie_frames(movie) : 0; }

bool MovieRecorder::start(const QString& file, int spacing, uint64_t cycles) {
  stop();
  char error[CONTROL_MOVIE_ERROR];
  movie = control_movie_open(QFile::encodeName(file).constData(), control_movie_view::both, CONTROL_MOVIE_FPS, error);
  if (movie == nullptr) {
    QApplication::beep();
    if (note)
      note(QObject::tr("Cannot record %1: %2").arg(QFileInfo(file).fileName(), QString::fromLocal8Bit(error)), true);
    if (changed) changed(false, QString());
    return false;
  }
  path = file;
  // Zero or a negative spacing turns the spacing test off, so each call to frame captures.
  every = spacing > 0 ? static_cast<uint64_t>(spacing) : 0;
  // Makes the call just below due at once.
  next = cycles;
  frame(cycles);
  if (note) note(QObject::tr("Recording %1").arg(QFileInfo(file).fileName()), false);
  return true;
}

void MovieRecorder::frame(uint64_t cycles) {
  if (movie == nullptr || !control_started(fWorld)) return;
  // Missed frames are not made up: with every 10 and next 100, a call at 125 captures once and
  // moves next to 130.
  if (every != 0) {
    if (cycles < next) return;
    while (next <= cycles) next += every;
  }
  char error[CONTROL_MOVIE_ERROR];
  if (control_movie_capture(fWorld, movie, error) != 0) {
    // A failed capture ends the recording, and later calls return early.
    control_movie_abort(movie);
    movie = nullptr;
    if (changed) changed(false, QString());
    if (note) {
      note(QObject::tr("Recording %1 stopped: %2").arg(QFileInfo(path).fileName(), QString::fromLocal8Bit(error)),
           true);
    }
    return;
  }
  if (changed) changed(true, QObject::tr("\u25CF REC %1 frames").arg(control_movie_frames(movie)));
}

void MovieRecorder::stop() {
  if (movie == nullptr) return;
  // Read before the close, after which the movie may no longer be used.
  const uint64_t count = control_movie_frames(movie);
  char error[CONTROL_MOVIE_ERROR];
  const int32_t closed = control_movie_close(movie, error);
  movie = nullptr;
  if (changed) changed(false, QString());
  if (!note) return;
  const QString name = QFileInfo(path).fileName();
  if (closed == 0) {
    note(QObject::tr("Recorded %1: %2 frames").arg(name).arg(count), false);
  } else {
    note(QObject::tr("Cannot finish %1: %2").arg(name, QString::fromLocal8Bit(error)), true);
  }
}
