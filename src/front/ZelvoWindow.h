// The main window of the desktop app: the terrain and map views side by side at a
// zoom, the docks (population chart, message log, inspector, script), the 1/120 s
// timer and the tick, and the Control, View and Help commands. The file commands,
// the menus' table, the status bar, movies, recent files, dropped files, the cycles of
// a tick and the settings each live in a class of their own, which the window holds.
#pragma once
#include <QElapsedTimer>
#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>

#include "control/control.h"
#include "front/CycleRunner.h"

class BasicOpenGLView;
class BeingsDock;
class ParamsDock;
class QLabel;
class FileCommands;
class MessageLog;
class MovieRecorder;
class PopulationChart;
class RecentFiles;
class ScriptPane;
class StatusLine;
class ViewsPane;
class QAction;
class QDockWidget;

class ZelvoWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Cycles per tick of the speed settings; 0 is as many as fit in the tick.
  static constexpr int SPEED_FASTEST = CycleRunner::FASTEST;

  // Starts the world (a first start from `seed`; the app passes the wall clock in
  // whole seconds) and the timer.
  explicit ZelvoWindow(uint32_t seed, QWidget* parent = nullptr);
  ~ZelvoWindow() override;

  BasicOpenGLView* terrainView() const { return terrain; }
  BasicOpenGLView* mapView() const { return map; }
  PopulationChart* chart() const { return population; }
  QDockWidget* chartDock() const { return dock; }
  QDockWidget* logDock() const { return log_dock; }
  MessageLog* messageLog() const { return log; }
  ViewsPane* views() const { return pane; }
  QDockWidget* beingsDock() const { return beings_dock; }
  BeingsDock* beings() const { return inspector; }
  QDockWidget* paramsDock() const { return params_dock; }
  ParamsDock* parameters() const { return params_panel; }
  // The status bar's note of the parameters that are not at their defaults.
  QLabel* paramsLabel() const { return params_label; }
  QDockWidget* scriptDock() const { return script_dock; }
  ScriptPane* script() const { return script_pane; }
  FileCommands* files() const { return file_commands; }
  RecentFiles* recent() const { return recent_files; }
  MovieRecorder* movies() const { return movie.get(); }
  StatusLine* status() const { return status_line.get(); }
  CycleRunner& cycles() { return runner; }
  QTimer* timer() { return &animation; }
  // The world the window shows; it lives as long as the window.
  world* simulation() const { return fWorld.get(); }

  // The flags the control layer receives; they act on the running world whichever
  // view has the keyboard focus.
  uint8_t paused() const { return local_pause; }
  uint8_t weatherShown() const { return local_weather; }
  int speed() const { return runner.speed(); }
  uint64_t worldCycles() const { return runner.worldCycles(); }

  // A first start of the world from `seed` (the constructor passes the wall clock).
  void startWorld(uint32_t seed);
  // See CycleRunner::setTickBudget.
  void setTickBudget(int64_t nanoseconds) { runner.setTickBudget(nanoseconds); }

  // One tick: the views' pending input, the cycles of the speed setting (none while
  // paused) with the frame, then both views shown.
  void tick();
  // The status bar's fields, refreshed a few times a second and after every command.
  void updateStatus();
  // The clock, the population, and the rate with the tick times, joined by " | ".
  QString statusText() const;

  // The New World chooser; tests replace it to bypass the dialog. It gets the seed and
  // the capacity to offer and gives true with the chosen ones in their place, or false
  // when cancelled.
  std::function<bool(uint32_t* seed, uint32_t* capacity)> chooseNewWorld;
  // What to do with changes not yet saved before `what` (Quit, New, Open) replaces
  // the world; tests replace it. The dialog offers Save, Discard and Cancel.
  enum class unsaved_answer : uint8_t { save, discard, cancel };
  std::function<unsaved_answer(const QString& what)> chooseUnsaved;
  // Whether `what` may go on: true with nothing unsaved, after a save that worked, or
  // when the changes are to be discarded; false when cancelled.
  bool askUnsaved(const QString& what);
  // A run with no one at the window (--measure): nothing is asked.
  void setUnattended(bool unattended) { no_questions = unattended; }

  void menuFileNew();
  // File > New World...: offers the seed File > New would take next (and takes it, as
  // File > New does, when accepted) and the default capacity of 151 apes.
  void menuFileNewWorld();
  // A first start from `seed` of a world of `capacity` slots (CONTROL_CAPACITY_LEAST ..
  // CONTROL_CAPACITY_MOST), a quarter of them alive, restarting the chart and the
  // count as File > New does. The message log says what was made; when the machine
  // refused part of the memory it says what capacity was had. True when the world
  // holds exactly `capacity`; a capacity out of range changes nothing.
  bool newWorld(uint32_t seed, uint32_t capacity);
  void menuControlPause();
  void menuControlNoWeather();
  // Exactly one cycle and its frame, while paused.
  void menuControlStep();
  // Control > Step N Cycles... and Run Until...: ask, then run toward the target at the
  // fastest speed with the views drawn, pausing when it is reached.
  void menuControlStepCycles();
  void menuControlRunUntil();
  // Step N cycles from now, or run until the world's clock shows day `day` of the
  // century or until `cycle` cycles have run since the world started; each pauses the
  // world when reached. False, with the reason noted, for a target already passed.
  bool stepCycles(uint64_t count);
  bool runUntilDay(uint32_t day);
  bool runUntilCycle(uint64_t cycle);
  void menuControlNext();
  void menuControlPrevious();
  // 1 just fear, 2 just desire, 3 normal.
  void menuControlBrainMode(uint8_t mode);
  void menuControlSpeed(int cycles);
  void menuControlStopScript();
  // Control > Record Movie...: asks for the frame spacing and the file, or stops the
  // recording that runs.
  void menuControlRecordMovie();
  // 0 fits the views to the window, 1 .. 3 is a whole zoom. A whole zoom that would
  // make the window larger than its screen's available area gives the largest that
  // fits (fitting the views when none does), and says so unless `quiet` (the settings
  // read back at the start, where the window then fits its screen).
  void menuViewZoom(int zoom, bool quiet = false);
  // Help > About Zelvo: a dialog with the program's version and date.
  void aboutDialog();
  static QString aboutText();
  // Help > About Screen: the world's about screen on the terrain view. It pauses the
  // world; a click in the terrain view hides it again, but the pause stays.
  void aboutScreen();
  void controlsDialog();
  // The text of Help > Controls: every key, mouse action and menu shortcut.
  QString controlsText() const;

  // Both views as displayed, side by side.
  QImage viewsImage() const;

  // A notice or failure: kept in the message log with its time, shown in full in the
  // status bar until the next one.
  void note(const QString& text, bool failure);
  // The text of the latest message, in full.
  QString latestMessage() const;

  // Every new world (File New, New World, a native file opened) restarts the chart,
  // the cycle count (and the world's totals, so that a checkpoint of it counts its
  // cycles from there) and the notices of the world.
  void worldRestarted();
  // A checkpoint opened: the cycle count goes on from the checkpoint's own count. When
  // it is of the island the chart shows and no later than the chart's last sample (a
  // checkpoint of this run), the chart keeps its history up to there; else it starts
  // at the checkpoint's cycle.
  void worldResumed(bool same_island);
  // A script was loaded or is gone: the status bar and the menu follow.
  void scriptChanged();
  // A script file was read (compiled or not): the script pane shows its text with the
  // compiler's lines ("line:column: text"), and opens when it did not compile.
  void scriptRead(const QString& path, const QByteArray& text, const QStringList& lines, bool compiled);

  // Whether the timer runs slowly now (paused with no input: a few frames a second
  // for what still moves, such as the turning brain view).
  bool idling() const { return idle; }

  // Settings kept between runs (WindowSettings): written when the window closes, read
  // by restoreSettings (main does so).
  void restoreSettings();
  void saveSettings() const;
  // A window larger than the room its screen offers shrinks to it, the views fitted to
  // what is left (a whole zoom would not fit either).
  void fitScreen();
  // The window grows by the width a side dock just shown took from the views.
  void makeRoomFor(QDockWidget* side);

  QAction* action(const QString& name) const;
  // The view toggle of a dock by its action's name (the menus' table asks for these).
  QAction* dockAction(const QString& name) const;
  void syncControlMenu();

  // The ticks run since measureFrom(), with the cycles they ran and their times (a
  // tick's own time: input, cycles, frame and both images; painting comes after), and
  // the frames drawn.
  struct measurement {
    int64_t ticks = 0;
    uint64_t cycles = 0;
    uint64_t frames = 0;
    int64_t tick_ns_total = 0;
    int64_t tick_ns_worst = 0;
  };
  void measureFrom() { measure = measurement{}; }
  measurement measured() const { return measure; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void animationTimer();
  void sampleChart();
  void worldShown();
  void watchScript(uint32_t errors_before);
  void watchCapacity();
  void setCurrentFile(const QString& path);
  void updateIdle();
  // Milliseconds until the next tick of the 1/120 s schedule is due (0 when it is).
  int scheduleWait() const;
  void followSelection();
  void inputArrived();
  bool fits(int zoom) const;

  control_world fWorld;
  CycleRunner runner;
  BasicOpenGLView* terrain = nullptr;
  BasicOpenGLView* map = nullptr;
  PopulationChart* population = nullptr;
  ViewsPane* pane = nullptr;
  QDockWidget* dock = nullptr;
  QDockWidget* log_dock = nullptr;
  QDockWidget* beings_dock = nullptr;
  QDockWidget* script_dock = nullptr;
  BeingsDock* inspector = nullptr;
  QDockWidget* params_dock = nullptr;
  ParamsDock* params_panel = nullptr;
  QLabel* params_label = nullptr;
  void paramsShown();
  ScriptPane* script_pane = nullptr;
  MessageLog* log = nullptr;
  FileCommands* file_commands = nullptr;
  RecentFiles* recent_files = nullptr;
  std::unique_ptr<StatusLine> status_line;
  std::unique_ptr<MovieRecorder> movie;
  bool idle = false;
  bool no_questions = false;
  bool full_noted = false;  // the notice of a world too full for births was given
  QTimer animation;
  QElapsedTimer clock;     // drives the 1/120 s schedule
  int64_t ticks_done = 0;  // ticks run since the clock started
  uint8_t local_pause = 0;
  uint8_t local_weather = 1;
  int32_t generator = 1;  // the File New counter
  int32_t NewBlock = 0;   // set while File New runs
  measurement measure;
};
