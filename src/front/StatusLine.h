// The status bar of the desktop app: the latest message on a line of its own, wrapped
// rather than cut so that it reads in full at any window width, and under it the
// script in use, the clock, the apes by sex, the movie being recorded and the rate
// with the tick times, measured over the last whole second.
#pragma once
#include <QElapsedTimer>
#include <QString>
#include <cstdint>

class MessageLine;
class QLabel;
class QStatusBar;
struct world;

class StatusLine {
 public:
  StatusLine(world* w, QStatusBar* bar);

  // Starts the rate's clock (the window does so once its world stands).
  void startClock();
  // A tick's own time and the cycles it ran, for the rate.
  void tickTook(int64_t nanoseconds, uint64_t cycles);
  // Whether the fields are due for a refresh (a few times a second).
  bool due() const;
  // Refreshes the fields: the rate and tick times when a whole second has passed,
  // the clock and population always.
  void update(uint8_t paused, int speed);

  // The clock, the population, and the rate with the tick times, joined by " | ".
  QString text(uint8_t paused, int speed) const;
  QString clockText() const;
  QString populationText() const;
  QString rateText(uint8_t paused, int speed) const;
  double cyclesPerSecond() const { return cycles_per_second; }

  // The latest message in full (red for a failure); the log keeps them all.
  void setMessage(const QString& text, bool failure);
  QString message() const;
  MessageLine* messageLabel() const { return message_label; }

  // The script in use (empty: none), and the movie's field (empty: hidden).
  void setScript(const QString& name);
  void setMovie(const QString& text);

 private:
  world* fWorld;
  QElapsedTimer rate_clock;
  uint64_t rate_cycles = 0;
  int64_t rate_tick_ns = 0;
  int64_t rate_worst_ns = 0;
  int rate_ticks = 0;
  double cycles_per_second = 0;
  double tick_milliseconds = 0;
  double worst_tick_milliseconds = 0;
  int64_t last_status_ns = 0;
  int64_t rate_window_ns = 0;

  MessageLine* message_label;
  QLabel* script_label;
  QLabel* clock_label;
  QLabel* population_label;
  QLabel* movie_label;
  QLabel* rate_label;
};
