// The main window of the desktop app: the terrain and map views side by side at a
// zoom, the 1/120 s timer that drives them, the menus and toolbar, the file commands
// with their dialogs, the new world of a chosen seed and capacity, the status bar, the message log, the population chart, the
// settings kept between runs, recent files and drag and drop.
#pragma once
#include <QElapsedTimer>
#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <functional>

#include "control/control.h"

class BasicOpenGLView;
class BeingsDock;
class ElidedLabel;
class MessageLog;
class PopulationChart;
class ViewsPane;
class QAction;
class QActionGroup;
class QDockWidget;
class QLabel;
class QMenu;

class ZelvoWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Cycles per tick of the speed settings; 0 is as many as fit in the tick.
  static constexpr int SPEED_FASTEST = 0;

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
  QTimer* timer() { return &animation; }
  // The world the window shows; it lives as long as the window.
  world* simulation() const { return fWorld.get(); }

  // The flags the control layer receives; they act on the running world whichever
  // view has the keyboard focus.
  uint8_t paused() const { return local_pause; }
  uint8_t weatherShown() const { return local_weather; }
  int speed() const { return cycles_per_tick; }
  uint64_t worldCycles() const { return world_cycles; }

  // A first start of the world from `seed` (the constructor passes the wall clock).
  void startWorld(uint32_t seed);

  // The time a tick of 2x .. 16x may spend on cycles before it owes the rest to the
  // next tick; 0 runs every cycle of the speed however long it takes (tests pin the
  // exact speeds so).
  void setTickBudget(int64_t nanoseconds) { tick_budget_ns = nanoseconds; }

  // One tick: the views' pending input, the cycles of the speed setting (none while
  // paused) with one frame, then both views shown.
  void tick();
  // The status bar lines, refreshed a few times a second and after every command.
  void updateStatus();
  // The clock, the population, and the rate with the tick times, joined by " | ".
  QString statusText() const;

  // The file choosers; tests replace them to bypass the dialogs. Each gets a title
  // and a name filter and gives the chosen names (none when cancelled).
  std::function<QStringList(const QString&, const QString&)> chooseOpen;
  std::function<QString(const QString&, const QString&, const QString&)> chooseSave;

  // The New World chooser; tests replace it to bypass the dialog. It gets the seed and
  // the capacity to offer and gives true with the chosen ones in their place, or false
  // when cancelled.
  std::function<bool(uint32_t* seed, uint32_t* capacity)> chooseNewWorld;

  // The commands behind the menu items, callable directly.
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
  void menuFileOpen();
  void menuFileOpenScript();
  void menuFileSaveAs();
  void menuFileSaveAsXML();
  void menuFileSaveCheckpoint();
  void menuFileExportViews();
  void menuControlPause();
  void menuControlNoWeather();
  void menuControlStep();
  void menuControlNext();
  void menuControlPrevious();
  void menuControlJustFear();
  void menuControlJustDesire();
  void menuControlNormalBrain();
  void menuControlSpeed(int cycles);
  void menuControlStopScript();
  // Control > Record Movie...: asks for the frame spacing and the file, or stops the
  // recording that runs.
  void menuControlRecordMovie();
  // Starts recording the views to `path` (its extension gives the kind): one frame a
  // tick when `every` is 0, else a frame whenever `every` more cycles have run. False,
  // with the reason in the message log, when the file cannot be made.
  bool startMovie(const QString& path, int every);
  // Finishes the movie with its frames so far and names it; nothing when none records.
  void stopMovie();
  bool recording() const { return movie != nullptr; }
  uint64_t movieFrames() const;
  void menuFileSave();
  // 0 fits the views to the window, 1 .. 3 is a whole zoom.
  void menuViewZoom(int zoom);
  void aboutDialog();
  void controlsDialog();
  // The text of Help > Controls: every key, mouse action and menu shortcut.
  QString controlsText() const;

  // Open and Open Script on given names (the dialogs, drops and recent files end here).
  void openSimulations(const QStringList& paths);
  void openScripts(const QStringList& paths);
  void saveSimulation(const QString& path);
  // The simulation file last opened or saved (empty for none); the title shows it.
  const QString& currentFile() const { return current_file; }
  // The script loaded now, by file name (empty for none).
  const QString& scriptName() const { return script_name; }
  void saveXML(const QString& path);
  void saveCheckpoint(const QString& path);
  void exportViews(const QString& path);
  // Both views as displayed, side by side.
  QImage viewsImage() const;

  // A notice or failure: kept in the message log with its time, shown in full in the
  // status bar until the next one (elided to fit, the whole text on hover). Failures
  // beep where the file commands beep.
  void note(const QString& text, bool failure);
  // The text of the latest message, in full.
  QString latestMessage() const;

  // Whether the timer runs slowly now (paused with no input: a few frames a second
  // for what still moves, such as the turning brain view).
  bool idling() const { return idle; }

  // Settings kept between runs (QSettings): speed, weather, brain mode, zoom, window
  // geometry and dock layout, and the last folder of the file dialogs. The window
  // writes them when it closes and reads them with restoreSettings (main does so).
  void restoreSettings();
  void saveSettings() const;

  QStringList recentFiles() const;
  QAction* action(const QString& name) const;

  // The ticks run since measureFrom(), with the cycles they ran and their times (a
  // tick's own time: input, cycles, frame and both images; painting comes after).
  struct measurement {
    int64_t ticks = 0;
    uint64_t cycles = 0;
    int64_t tick_ns_total = 0;
    int64_t tick_ns_worst = 0;
  };
  void measureFrom() { measure = measurement{}; }
  measurement measured() const { return measure; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void buildMenus();
  void animationTimer();
  void runCycles(uint32_t ticks);
  void openFiles(const QStringList& paths, bool simulation);
  void worldRestarted();
  void sampleChart();
  void reportFailure(const QString& reason);
  void watchScript(uint32_t errors_before);
  void recordFrame();
  void setCurrentFile(const QString& path);
  void updateIdle();
  void followSelection();
  void fitScreen();
  void inputArrived();
  QString folder() const;
  void noteFolder(const QString& path);
  void noteRecent(const QString& path, bool simulation);
  void rebuildRecentMenu();
  void syncControlMenu();
  QString clockText() const;
  QString populationText() const;
  QString rateText() const;

  control_world fWorld;
  BasicOpenGLView* terrain = nullptr;
  BasicOpenGLView* map = nullptr;
  PopulationChart* population = nullptr;
  ViewsPane* pane = nullptr;
  QDockWidget* dock = nullptr;
  QDockWidget* log_dock = nullptr;
  QDockWidget* beings_dock = nullptr;
  BeingsDock* inspector = nullptr;
  MessageLog* log = nullptr;
  QString current_file;
  QString script_name;
  bool idle = false;
  QTimer animation;
  QElapsedTimer clock;      // drives the 1/120 s schedule
  int64_t ticks_done = 0;   // ticks run since the clock started
  uint8_t local_pause = 0;
  uint8_t local_weather = 1;
  int cycles_per_tick = 1;
  int64_t tick_budget_ns = 1000000000 / 160;  // three quarters of a tick
  uint64_t owed_cycles = 0;                   // cycles a tick could not fit
  int32_t generator = 1;    // the File New counter
  int32_t NewBlock = 0;     // set while File New runs
  uint64_t world_cycles = 0;  // cycles run since the world last started

  // Rate and tick times (average and worst) shown in the status bar, measured over
  // the last whole second.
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
  measurement measure;

  QLabel* clock_label = nullptr;
  QLabel* population_label = nullptr;
  QLabel* rate_label = nullptr;
  QLabel* movie_label = nullptr;      // the red dot and the frame count while recording
  control_movie* movie = nullptr;     // the movie being recorded, or null
  QString movie_path;
  uint64_t movie_every = 0;           // cycles between frames; 0 a frame a tick
  uint64_t movie_next = 0;            // the world cycle count of the next frame
  QLabel* script_label = nullptr;
  ElidedLabel* message_label = nullptr;
  QMenu* recent_menu = nullptr;
  QActionGroup* speed_group = nullptr;
  QActionGroup* brain_group = nullptr;
  QActionGroup* zoom_group = nullptr;
};
