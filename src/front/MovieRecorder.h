// Recording the views as a movie: the file, the frame spacing, one frame appended
// after each tick that is due, and the note that names the file when it is finished.
// The window asks for the file and the spacing; this class only records.
#pragma once
#include <QString>
#include <cstdint>
#include <functional>

struct control_movie;
struct world;

class MovieRecorder {
 public:
  explicit MovieRecorder(world* w);
  ~MovieRecorder();
  MovieRecorder(const MovieRecorder&) = delete;
  MovieRecorder& operator=(const MovieRecorder&) = delete;

  // Told of every notice or failure (the message log), and of the recording's state
  // (the menu's check mark and the status bar's field, empty when none records).
  std::function<void(const QString& text, bool failure)> note;
  std::function<void(bool recording, const QString& field)> changed;

  // Starts recording the views to `path` (its extension gives the kind): one frame a
  // tick when `every` is 0, else a frame whenever `every` more cycles have run, the
  // first one now at `cycles`. False, with the reason noted, when the file cannot be made.
  bool start(const QString& path, int every, uint64_t cycles);
  // Finishes the movie with its frames so far and names it; nothing when none records.
  void stop();
  // The frame of a tick after which the world has run `cycles` cycles, as the views
  // show it: every tick, or the first tick at or past the next multiple of the spacing.
  void frame(uint64_t cycles);

  bool recording() const { return movie != nullptr; }
  uint64_t frames() const;

 private:
  world* fWorld;
  control_movie* movie = nullptr;  // the movie being recorded, or null
  QString path;
  uint64_t every = 0;  // cycles between frames; 0 a frame a tick
  uint64_t next = 0;   // the cycle count of the next frame
};
