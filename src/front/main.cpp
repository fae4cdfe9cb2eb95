// zelvo: the desktop application. Files named on the command line are opened as
// simulations or scripts, told apart by their contents. With --measure SECONDS
// [--paused | --fastest | --speed N] the app runs for that long, prints its own tick figures on one
// line and quits. --help and --version print and exit without a window.
#include <sys/resource.h>
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <new>
#include <string>

#include "control/control.h"
#include "front/FileCommands.h"
#include "front/ZelvoApplication.h"
#include "front/ZelvoWindow.h"
#include "front/front_file.h"
#include "front/front_logic.h"

namespace {
// Processor time of the whole process so far (every thread, user and system).
double front_cpu_seconds() {
  rusage usage{};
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
          "frames_per_second=%.1f beings=%u threads=%lld paused=%d speed=%d\n",
          ticks / elapsed, m.ticks > 0 ? static_cast<double>(m.tick_ns_total) / 1e6 / ticks : 0.0,
          static_cast<double>(m.tick_ns_worst) / 1e6, 100.0 * cpu / elapsed, static_cast<double>(m.cycles) / elapsed,
          static_cast<double>(m.frames) / elapsed, control_population(window.simulation()),
          static_cast<long long>(front_thread_count()), int(window.paused()), window.speed());
      std::fflush(stdout);
      app.quit();
    });
  });
}

const char* const USAGE =
    "Usage: zelvo [FILE...]\n"
    "       zelvo --measure SECONDS [--paused | --fastest | --speed N] [FILE...]\n"
    "\n"
    "The desktop application of the Zelvo Ape Simulation. Each FILE opens as a\n"
    "simulation file, a checkpoint or a script, told apart by its contents.\n"
    "\n"
    "  --measure SECONDS  run for that long at the default settings (1x, or paused,\n"
    "                     the fastest speed or N cycles a tick: 1, 2, 4 or 16), print\n"
    "                     the tick figures on one line and quit\n"
    "  --help             print this and exit\n"
    "  --version          print the version and exit\n"
    "\n"
    "The headless runner is zelvo-cli; docs/desktop.md is the user's guide.\n";

// --help, --version and an unknown option are answered before Qt starts, so that
// they need no display: the status to exit with, or -1 to go on.
int front_early_answer(int argc, char** argv) {
  for (int k = 1; k < argc; k++) {
    const std::string word = argv[k];
    if (word == "--help" || word == "-h") {
      std::fputs(USAGE, stdout);
      return 0;
    }
    if (word == "--version") {
      std::printf("zelvo %s (%s)\n", ZELVO_VERSION, ZELVO_DATE);
      return 0;
    }
    if (word == "--") break;
    if (word == "--measure" || word == "--speed") {
      k++;  // its value
    } else if (word.rfind("--", 0) == 0 && word != "--paused" && word != "--fastest") {
      std::fprintf(stderr, "zelvo: unknown option %s (zelvo --help lists them)\n", word.c_str());
      return 2;
    }
  }
  return -1;
}
}  // namespace

// Memory refused while the window is made (or after the event loop) ends the app with
// its message and status 1; inside the event loop ZelvoApplication catches it.
int main(int argc, char** argv) try {
  if (const int answered = front_early_answer(argc, argv); answered >= 0) return answered;
  int result = 0;
  {
    ZelvoApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Zelvo"));
    QApplication::setApplicationName(QStringLiteral("Zelvo"));
    // The installed desktop entry and icon carry the application's identifier; a run
    // from the build finds no such icon and keeps the platform's.
    QApplication::setDesktopFileName(QStringLiteral(ZELVO_APP_ID));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(ZELVO_APP_ID)));
    QStringList arguments = QApplication::arguments().mid(1);
    double measure_seconds = 0;
    bool measure_paused = false;
    int measure_speed = 1;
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
      } else if (!arguments.isEmpty() && arguments[0] == QStringLiteral("--fastest")) {
        measure_speed = ZelvoWindow::SPEED_FASTEST;
        arguments = arguments.mid(1);
      } else if (arguments.size() >= 2 && arguments[0] == QStringLiteral("--speed")) {
        measure_speed = arguments[1].toInt();
        if (measure_speed != 1 && measure_speed != 2 && measure_speed != 4 && measure_speed != 16) {
          std::fprintf(stderr, "zelvo: --speed takes 1, 2, 4 or 16 (--fastest is the fastest)\n");
          return 2;
        }
        arguments = arguments.mid(2);
      }
    }
    if (!arguments.isEmpty() && arguments[0] == QStringLiteral("--")) arguments = arguments.mid(1);
    // A measuring run keeps its settings, recent files and last folder in a folder of
    // its own that goes with it: the user's are neither read nor changed.
    QTemporaryDir measure_settings;
    if (measure_seconds > 0) QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, measure_settings.path());
    ZelvoWindow window(front_clock_convert(front_wall_clock()));
    app.outOfMemory = [&window](const QString& message) { window.note(message, true); };
    if (measure_seconds <= 0) window.restoreSettings();  // a measuring run keeps the defaults
    QStringList simulations;
    QStringList scripts;
    for (const QString& path : arguments) {
      (front_is_simulation_file(path) ? simulations : scripts).append(path);
    }
    // Read on their own thread: the window shows at once, and the files follow.
    if (!simulations.isEmpty()) window.files()->openSimulations(simulations);
    if (!scripts.isEmpty()) window.files()->openScripts(scripts);
    window.show();
    if (measure_seconds > 0) {
      window.setUnattended(true);
      if (measure_paused && window.paused() == 0) window.menuControlPause();
      window.menuControlSpeed(measure_speed);
      front_measure(app, window, measure_seconds);
    }
    result = app.exec();
    app.outOfMemory = nullptr;  // the window goes before the application
  }
  return result;
} catch (const std::bad_alloc&) {
  std::fputs("zelvo: out of memory: the app cannot go on\n", stderr);
  return 1;
}
