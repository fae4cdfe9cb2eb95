// zelvo: the desktop application. Files named on the command line are opened as
// simulations or scripts, told apart by their contents. With --measure SECONDS
// [--paused] the app runs for that long, prints its own tick figures on one line and
// quits.
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

#include "control/control.h"
#include "front/ZelvoWindow.h"
#include "front/front_file.h"
#include "front/front_logic.h"

namespace {
// Processor time of the whole process so far (every thread, user and system).
double front_cpu_seconds() {
  rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The threads the process has now (Linux lists each under /proc/self/task).
qsizetype front_thread_count() {
  return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// The measuring run: half a second to settle after the window shows, then `seconds`
// of ticks at the speed set, then one line on standard output and the app quits.
// cpu_percent is of one CPU (two busy CPUs give 200).
void front_measure(QApplication& app, ZelvoWindow& window, double seconds) {
  QTimer::singleShot(500, &window, [&app, &window, seconds] {
    window.measureFrom();
    auto* wall = new QElapsedTimer;
    wall->start();
    const double cpu_start = front_cpu_seconds();
    QTimer::singleShot(static_cast<int>(seconds * 1000), &window, [&app, &window, wall, cpu_start] {
      const double elapsed = static_cast<double>(wall->nsecsElapsed()) / 1e9;
      delete wall;
      const double cpu = front_cpu_seconds() - cpu_start;
      const ZelvoWindow::measurement m = window.measured();
      const double ticks = static_cast<double>(m.ticks);
      std::printf(
          "ticks_per_second=%.1f tick_ms_mean=%.3f tick_ms_worst=%.3f cpu_percent=%.0f cycles_per_second=%.1f "
          "beings=%u threads=%lld paused=%d\n",
          ticks / elapsed, m.ticks > 0 ? static_cast<double>(m.tick_ns_total) / 1e6 / ticks : 0.0,
          static_cast<double>(m.tick_ns_worst) / 1e6, 100.0 * cpu / elapsed,
          static_cast<double>(m.cycles) / elapsed, control_population(window.simulation()),
          static_cast<long long>(front_thread_count()), int(window.paused()));
      std::fflush(stdout);
      app.quit();
    });
  });
}
}  // namespace

int main(int argc, char** argv) {
  int result = 0;
  {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Zelvo"));
    QApplication::setApplicationName(QStringLiteral("Zelvo"));
    QStringList arguments = QApplication::arguments().mid(1);
    double measure_seconds = 0;
    bool measure_paused = false;
    if (arguments.size() >= 2 && arguments[0] == QStringLiteral("--measure")) {
      bool number = false;
      measure_seconds = arguments[1].toDouble(&number);
      if (!number || measure_seconds <= 0 || measure_seconds > 86400) {
        std::fprintf(stderr, "zelvo: --measure needs a number of seconds\n");
        return 2;
      }
      arguments = arguments.mid(2);
      if (!arguments.isEmpty() && arguments[0] == QStringLiteral("--paused")) {
        measure_paused = true;
        arguments = arguments.mid(1);
      }
    }
    ZelvoWindow window(front_clock_convert(front_wall_clock()));
    if (measure_seconds <= 0) window.restoreSettings();  // a measuring run keeps the defaults
    QStringList simulations;
    QStringList scripts;
    for (const QString& path : arguments) {
      (front_is_simulation_file(path) ? simulations : scripts).append(path);
    }
    if (!simulations.isEmpty()) window.openSimulations(simulations);
    if (!scripts.isEmpty()) window.openScripts(scripts);
    window.show();
    if (measure_seconds > 0) {
      if (measure_paused && window.paused() == 0) window.menuControlPause();
      front_measure(app, window, measure_seconds);
    }
    result = app.exec();
  }
  return result;
}
