// The status bar: a message line over a row of fields, and the rate measured over
// whole seconds of ticks.
#include "front/StatusLine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStatusBar>
#include <QVBoxLayout>

#include "control/census.h"
#include "control/control.h"
#include "front/CycleRunner.h"
#include "front/MessageLog.h"

namespace {
// Shows the state of the world in the status bar and measures how fast it runs. Each tick is added
// to running sums by tickTook(), and update() turns the sums into a rate and tick times once a
// window of at least a second has passed, then starts the next window. The labels are rewritten at
// every update(), while due() tells the caller when the next one is worth making. Both time stamps
// are readings of the same rate_clock, so restarting it means resetting them too.
constexpr int64_t STATUS_EVERY_NS = 250000000;  // the fields' refresh
constexpr int64_t RATE_WINDOW_NS = 1000000000;  // the rate and tick times' window
constexpr double BEHIND_SHARE = 0.97;           // of the speed's cycles a second, below which the rate shows "behind"
const QString RED = QStringLiteral("color: #c00000");

// Behind: a fixed speed measured at fewer cycles a second than it asks for (the
// fastest setting asks for no number).
bool front_behind(uint8_t paused, int speed, double cycles_per_second) {
  // Zero is the rate before the first window closes, and says nothing yet about falling behind.
  if (paused == 1 || speed == CycleRunner::FASTEST || cycles_per_second <= 0) return false;
  // At 1x the limit is 0.97 * 120 = 116.4 cycles a second, at 16x it is 1862.4. The small margin
  // keeps ordinary jitter from raising the warning.
  return cycles_per_second < BEHIND_SHARE * 120.0 * speed;
}
}  // namespace

StatusLine::StatusLine(world* w, QStatusBar* bar)
    : fWorld(w),
      message_label(new MessageLine(bar)),
      script_label(new QLabel(bar)),
      clock_label(new QLabel(bar)),
      population_label(new QLabel(bar)),
      movie_label(new QLabel(bar)),
      rate_label(new QLabel(bar)) {
  script_label->hide();
  message_label->setToolTip(QObject::tr("The latest message (click for the message log)"));
  script_label->setToolTip(
      QObject::tr("The script that drives the awake apes (Control > Stop Script returns them to their own behaviour)"));
  clock_label->setToolTip(QObject::tr("The world's clock: day of the century, century, and the time of day"));
  population_label->setToolTip(QObject::tr("The living apes, by sex"));
  rate_label->setToolTip(
      QObject::tr("Cycles run per second, and the time a tick takes (average and worst over the last second). "
                  "At 1x a tick must stay under 8.3 ms to keep 120 cycles a second; \"behind\" means it does not."));
  movie_label->setStyleSheet(RED + QStringLiteral("; font-weight: bold"));
  movie_label->setToolTip(
      QObject::tr("Recording the views (Control > Record Movie... again stops it). Encoding takes "
                  "time from every tick: when the rate cannot be held, it turns red and says "
                  "\"behind\"."));
  movie_label->hide();

  // The message takes the whole width of its own line; the fields share the line
  // under it, so neither crowds the other out.
  auto* box = new QWidget(bar);
  auto* lines = new QVBoxLayout(box);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(1);
  lines->addWidget(message_label);
  auto* fields = new QHBoxLayout;
  fields->setSpacing(12);
  // The stretch comes first and pushes the fields to the right end of their line.
  fields->addStretch(1);
  for (QLabel* label : {script_label, clock_label, population_label, movie_label, rate_label}) fields->addWidget(label);
  lines->addLayout(fields);
  bar->addWidget(box, 1);
  // The timer must run before due() or update() reads it, even if startClock() comes later.
  rate_clock.start();
}

// The elapsed time falls back to zero here, so the two stamps must as well; an old stamp would
// make the differences negative and hold back every refresh until the clock had caught up.
void StatusLine::startClock() {
  rate_clock.start();
  last_status_ns = 0;
  rate_window_ns = 0;
}

void StatusLine::tickTook(int64_t nanoseconds, uint64_t cycles) {
  rate_tick_ns += nanoseconds;
  if (nanoseconds > rate_worst_ns) rate_worst_ns = nanoseconds;
  rate_ticks++;
  rate_cycles += cycles;
}

// Measured from the last update(), not from the last call of this method, so asking repeatedly
// changes nothing.
bool StatusLine::due() const { return rate_clock.nsecsElapsed() - last_status_ns >= STATUS_EVERY_NS; }

void StatusLine::update(uint8_t paused, int speed) {
  const int64_t now = rate_clock.nsecsElapsed();
  last_status_ns = now;
  const int64_t span = now - rate_window_ns;
  // Without a tick there is nothing to average and the division below would be by zero. The window
  // then stays open and the last figures remain on show.
  if (span >= RATE_WINDOW_NS && rate_ticks > 0) {
    // Divided by the real span, which is usually a little over a second: 126 cycles in 1.05 s give
    // 120 a second.
    cycles_per_second = static_cast<double>(rate_cycles) * 1e9 / static_cast<double>(span);
    tick_milliseconds = static_cast<double>(rate_tick_ns) / 1e6 / rate_ticks;
    worst_tick_milliseconds = static_cast<double>(rate_worst_ns) / 1e6;
    // The stamp and the four sums start over together, or cycles of one window would be counted
    // against the time of another.
    rate_window_ns = now;
    rate_cycles = 0;
    rate_tick_ns = 0;
    rate_worst_ns = 0;
    rate_ticks = 0;
  }
  clock_label->setText(clockText());
  population_label->setText(populationText());
  rate_label->setText(rateText(paused, speed));
  // Uses the same test as rateText(), so the red colour and the word "behind" appear together. The
  // empty style takes the red away again.
  rate_label->setStyleSheet(front_behind(paused, speed, cycles_per_second) ? RED + QStringLiteral("; font-weight: bold")
                                                                           : QString());
}

QString StatusLine::clockText() const {
  if (!control_started(fWorld)) return QObject::tr("No world");
  const control_clock land = control_time(fWorld);
  // The time is split as minutes of the day, both parts padded to two digits: 605 reads 10:05.
  return QObject::tr("Day %1 of century %2, %3:%4")
      .arg(land.day)
      .arg(land.century)
      .arg(land.time / 60, 2, 10, QLatin1Char('0'))
      .arg(land.time % 60, 2, 10, QLatin1Char('0'));
}

QString StatusLine::populationText() const {
  const control_counts census = control_census(fWorld);
  return QObject::tr("%1 apes (%2 female, %3 male)").arg(census.beings).arg(census.females).arg(census.males);
}

QString StatusLine::rateText(uint8_t paused, int speed) const {
  const QString tick =
      QObject::tr("tick %1 ms (worst %2)").arg(tick_milliseconds, 0, 'f', 2).arg(worst_tick_milliseconds, 0, 'f', 2);
  // A paused world shows no rate, but keeps the tick times last measured.
  if (paused == 1) return QObject::tr("Paused, %1").arg(tick);
  const QString behind = front_behind(paused, speed, cycles_per_second) ? QObject::tr(" behind") : QString();
  return QObject::tr("%1 cycles/s%2, %3").arg(cycles_per_second, 0, 'f', 0).arg(behind, tick);
}

// Builds the text from the last measured figures and closes no window, so it can be asked for at
// any moment.
QString StatusLine::text(uint8_t paused, int speed) const {
  return clockText() + QStringLiteral(" | ") + populationText() + QStringLiteral(" | ") + rateText(paused, speed);
}

void StatusLine::setMessage(const QString& text, bool failure) {
  message_label->setFullText(text);
  // The style is set for every message, so an ordinary one after a failure loses the red.
  message_label->setStyleSheet(failure ? RED : QString());
}

QString StatusLine::message() const { return message_label->fullText(); }

void StatusLine::setScript(const QString& name) {
  script_label->setText(QObject::tr("Script: %1").arg(name));
  script_label->setVisible(!name.isEmpty());
}

void StatusLine::setMovie(const QString& text) {
  movie_label->setText(text);
  movie_label->setVisible(!text.isEmpty());
}
