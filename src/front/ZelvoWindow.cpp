// The main window: world start, the tick schedule, menus, toolbar and their commands,
// file dialogs, status bar and message log, population chart, settings, recent files
// and dropped files.
#include "front/ZelvoWindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QSaveFile>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtCharts/QLineSeries>
#include <new>

#include "control/census.h"
#include "control/control.h"
#include "front/BeingsDock.h"
#include "front/MessageLog.h"
#include "front/NewWorldDialog.h"
#include "front/PopulationChart.h"
#include "front/ZelvoView.h"
#include "front/front_file.h"
#include "front/front_logic.h"

namespace {
constexpr int64_t TICK_NS = 1000000000 / 120;        // one tick of the 1/120 s schedule
constexpr int64_t FASTEST_BUDGET_NS = TICK_NS * 3 / 4;  // leaves the rest to events
constexpr int64_t STATUS_EVERY_NS = 250000000;  // the status bar's refresh
constexpr int64_t RATE_WINDOW_NS = 1000000000;   // the rate and tick times' window
constexpr int BUSY_INTERVAL_MS = 8;   // a little faster than the schedule, which drops extras
constexpr int IDLE_INTERVAL_MS = 33;  // paused with no input: about 30 frames a second
constexpr int SHORT_SCREEN = 560;  // device-independent pixels of height below which the chart starts hidden
constexpr double BEHIND_SHARE = 0.97;  // of the speed's cycles a second, below which the rate shows "behind"
constexpr int RECENT_MAXIMUM = 8;
const QString SIMULATION_FILTER = QStringLiteral("Simulation files (*.txt *.zck);;All files (*)");
const QString CHECKPOINT_FILTER = QStringLiteral("Checkpoints (*.zck);;All files (*)");
const QString SCRIPT_FILTER = QStringLiteral("Scripts (*.zs *.txt);;All files (*)");
const QString XML_FILTER = QStringLiteral("XML files (*.xml);;All files (*)");
const QString PNG_FILTER = QStringLiteral("PNG images (*.png)");
const QString MOVIE_FILTER =
    QStringLiteral("GIF movies, exact (*.gif);;Matroska FFV1, exact (*.mkv);;MP4 H.264 (*.mp4);;WebM VP9 (*.webm)");
}  // namespace

ZelvoWindow::ZelvoWindow(uint32_t seed, QWidget* parent) : QMainWindow(parent), fWorld(control_new()) {
  if (fWorld == nullptr) throw std::bad_alloc();
  setWindowTitle(tr("Zelvo"));
  setAcceptDrops(true);

  terrain = new BasicOpenGLView(fWorld.get(), CONTROL_TERRAIN_SIZE);
  map = new BasicOpenGLView(fWorld.get(), CONTROL_MAP_SIZE);
  pane = new ViewsPane(terrain, map, this);
  pane->setZoom(1);
  setCentralWidget(pane);
  connect(terrain, &ZelvoView::inputArrived, this, &ZelvoWindow::inputArrived);
  connect(map, &ZelvoView::inputArrived, this, &ZelvoWindow::inputArrived);

  population = new PopulationChart;
  population->setMinimumHeight(150);
  dock = new QDockWidget(tr("Population"), this);
  dock->setObjectName("population");
  dock->setWidget(population);
  addDockWidget(Qt::BottomDockWidgetArea, dock);

  log = new MessageLog;
  log_dock = new QDockWidget(tr("Messages"), this);
  log_dock->setObjectName("messages");
  log_dock->setWidget(log);
  addDockWidget(Qt::BottomDockWidgetArea, log_dock);
  tabifyDockWidget(dock, log_dock);
  dock->raise();
  log_dock->hide();

  inspector = new BeingsDock(fWorld.get());
  beings_dock = new QDockWidget(tr("Apes"), this);
  beings_dock->setObjectName("beings");
  beings_dock->setWidget(inspector);
  addDockWidget(Qt::RightDockWidgetArea, beings_dock);
  beings_dock->hide();
  connect(inspector, &BeingsDock::selected, this, &ZelvoWindow::followSelection);
  connect(beings_dock, &QDockWidget::visibilityChanged, this, [this](bool shown) {
    if (shown) inspector->refresh();
  });

  message_label = new ElidedLabel(this);
  script_label = new QLabel(this);
  clock_label = new QLabel(this);
  population_label = new QLabel(this);
  rate_label = new QLabel(this);
  script_label->hide();
  message_label->setToolTip(tr("The latest message (click for the message log)"));
  script_label->setToolTip(tr("The script that drives the awake apes (Control > Stop Script returns them to their own behaviour)"));
  clock_label->setToolTip(tr("The world's clock: day of the century, century, and the time of day"));
  population_label->setToolTip(tr("The living apes, by sex"));
  rate_label->setToolTip(tr("Cycles run per second, and the time a tick takes (average and worst over the last second). "
                            "At 1x a tick must stay under 8.3 ms to keep 120 cycles a second; \"behind\" means it does not."));
  statusBar()->addWidget(message_label, 1);
  statusBar()->addPermanentWidget(script_label);
  statusBar()->addPermanentWidget(clock_label);
  statusBar()->addPermanentWidget(population_label);
  movie_label = new QLabel(this);
  movie_label->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold"));
  movie_label->setToolTip(tr("Recording the views (Control > Record Movie... again stops it). Encoding takes time "
                             "from every tick: when the rate cannot be held, it turns red and says \"behind\"."));
  movie_label->hide();
  statusBar()->addPermanentWidget(movie_label);
  statusBar()->addPermanentWidget(rate_label);
  connect(message_label, &ElidedLabel::clicked, this, [this] {
    log_dock->show();
    log_dock->raise();
  });

  chooseOpen = [this](const QString& title, const QString& filter) {
    const QStringList names = QFileDialog::getOpenFileNames(this, title, folder(), filter);
    if (!names.isEmpty()) noteFolder(names.first());
    return names;
  };
  chooseSave = [this](const QString& title, const QString& filter, const QString& suffix) {
    QFileDialog dialog(this, title, folder(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    const QString name = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                             ? dialog.selectedFiles().first()
                             : QString();
    if (!name.isEmpty()) noteFolder(name);
    return name;
  };

  chooseNewWorld = [this](uint32_t* chosen_seed, uint32_t* chosen_capacity) {
    NewWorldDialog dialog(*chosen_seed, *chosen_capacity, this);
    if (dialog.exec() != QDialog::Accepted) return false;
    *chosen_seed = dialog.seed();
    *chosen_capacity = dialog.capacity();
    return true;
  };

  buildMenus();
  terrain->setFocus();
  startWorld(seed);

  animation.setTimerType(Qt::PreciseTimer);
  animation.setInterval(BUSY_INTERVAL_MS);
  connect(&animation, &QTimer::timeout, this, &ZelvoWindow::animationTimer);
  clock.start();
  rate_clock.start();
  animation.start();
}

ZelvoWindow::~ZelvoWindow() { stopMovie(); }

QAction* ZelvoWindow::action(const QString& name) const {
  return findChild<QAction*>(name);
}

void ZelvoWindow::buildMenus() {
  auto add = [this](QMenu* menu, const QString& name, const QString& text, const QKeySequence& keys,
                    auto slot) {
    QAction* a = menu->addAction(text);
    a->setObjectName(name);
    a->setShortcut(keys);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };

  QMenu* file = menuBar()->addMenu(tr("&File"));
  add(file, "new", tr("&New"), QKeySequence(tr("Ctrl+N")), [this] { menuFileNew(); });
  add(file, "newWorld", tr("New &World..."), QKeySequence(tr("Ctrl+Shift+N")), [this] { menuFileNewWorld(); });
  add(file, "open", tr("&Open..."), QKeySequence(tr("Ctrl+O")), [this] { menuFileOpen(); });
  add(file, "openScript", tr("Open &Script..."), QKeySequence(tr("Ctrl+Shift+O")),
      [this] { menuFileOpenScript(); });
  recent_menu = file->addMenu(tr("Open &Recent"));
  recent_menu->setObjectName("recent");
  file->addSeparator();
  add(file, "save", tr("&Save"), QKeySequence(tr("Ctrl+S")), [this] { menuFileSave(); });
  add(file, "saveAs", tr("Save &As..."), QKeySequence(tr("Ctrl+Shift+S")), [this] { menuFileSaveAs(); });
  add(file, "saveAsXML", tr("Save As &XML..."), QKeySequence(tr("Ctrl+Shift+X")),
      [this] { menuFileSaveAsXML(); });
  add(file, "saveCheckpoint", tr("Save &Checkpoint..."), QKeySequence(tr("Ctrl+Shift+K")),
      [this] { menuFileSaveCheckpoint(); });
  add(file, "exportViews", tr("&Export Views as PNG..."), QKeySequence(tr("Ctrl+E")),
      [this] { menuFileExportViews(); });
  file->addSeparator();
  QAction* quit = add(file, "quit", tr("&Quit"), QKeySequence(tr("Ctrl+Q")), [this] { close(); });
  quit->setMenuRole(QAction::QuitRole);

  QMenu* control = menuBar()->addMenu(tr("&Control"));
  add(control, "pause", tr("&Pause"), QKeySequence(Qt::Key_Space), [this] { menuControlPause(); })
      ->setCheckable(true);
  add(control, "noWeather", tr("No &Weather"), QKeySequence(tr("Ctrl+Shift+W")),
      [this] { menuControlNoWeather(); })
      ->setCheckable(true);
  add(control, "step", tr("S&tep"), QKeySequence(Qt::Key_Period), [this] { menuControlStep(); });
  QMenu* speeds = control->addMenu(tr("&Speed"));
  speed_group = new QActionGroup(this);
  const struct {
    const char* name;
    const char* text;
    int cycles;
  } speed_items[] = {{"speed1", "&1x", 1},   {"speed2", "&2x", 2},   {"speed4", "&4x", 4},
                     {"speed16", "16&x", 16}, {"speedFastest", "As &Fast as Possible", SPEED_FASTEST}};
  int key = Qt::Key_1;
  for (const auto& item : speed_items) {
    const int cycles = item.cycles;
    QAction* a = add(speeds, item.name, tr(item.text), QKeySequence(Qt::CTRL | Qt::Key(key++)),
                     [this, cycles] { menuControlSpeed(cycles); });
    a->setCheckable(true);
    a->setChecked(cycles == 1);
    speed_group->addAction(a);
  }
  control->addSeparator();
  add(control, "next", tr("&Next Ape"), QKeySequence(Qt::Key_PageDown), [this] { menuControlNext(); });
  add(control, "previous", tr("P&revious Ape"), QKeySequence(Qt::Key_PageUp),
      [this] { menuControlPrevious(); });
  control->addSeparator();
  add(control, "stopScript", tr("Stop S&cript"), QKeySequence(tr("Ctrl+Shift+K")),
      [this] { menuControlStopScript(); });
  add(control, "recordMovie", tr("Record &Movie..."), QKeySequence(tr("Ctrl+Shift+R")),
      [this] { menuControlRecordMovie(); })
      ->setCheckable(true);
  control->addSeparator();
  brain_group = new QActionGroup(this);
  for (QAction* a : {add(control, "justFear", tr("Just &Fear"), QKeySequence(tr("Ctrl+Shift+F")),
                         [this] { menuControlJustFear(); }),
                     add(control, "justDesire", tr("Just &Desire"), QKeySequence(tr("Ctrl+Shift+D")),
                         [this] { menuControlJustDesire(); }),
                     add(control, "normalBrain", tr("Normal &Brain"), QKeySequence(tr("Ctrl+Shift+B")),
                         [this] { menuControlNormalBrain(); })}) {
    a->setCheckable(true);
    brain_group->addAction(a);
  }

  QMenu* view = menuBar()->addMenu(tr("&View"));
  QAction* chart = dock->toggleViewAction();
  chart->setObjectName("populationChart");
  chart->setText(tr("&Population Chart"));
  chart->setShortcut(QKeySequence(tr("Ctrl+Shift+P")));
  view->addAction(chart);
  QAction* messages = log_dock->toggleViewAction();
  messages->setObjectName("messageLog");
  messages->setText(tr("&Message Log"));
  messages->setShortcut(QKeySequence(tr("Ctrl+Shift+M")));
  connect(messages, &QAction::triggered, this, [this](bool shown) {
    if (shown) log_dock->raise();  // it shares its place with the chart, as a tab
  });
  view->addAction(messages);
  QAction* apes = beings_dock->toggleViewAction();
  apes->setObjectName("inspector");
  apes->setText(tr("&Inspector and Apes Table"));
  apes->setShortcut(QKeySequence(tr("Ctrl+Shift+I")));
  view->addAction(apes);
  view->addSeparator();
  zoom_group = new QActionGroup(this);
  const struct {
    const char* name;
    const char* text;
    const char* keys;
    int zoom;
  } zoom_items[] = {{"zoomFit", "&Fit to Window", "Ctrl+0", ViewsPane::FIT},
                    {"zoom1", "Zoom &1x", "Ctrl+Alt+1", 1},
                    {"zoom2", "Zoom &2x", "Ctrl+Alt+2", 2},
                    {"zoom3", "Zoom &3x", "Ctrl+Alt+3", 3}};
  for (const auto& item : zoom_items) {
    const int zoom = item.zoom;
    QAction* a = add(view, item.name, tr(item.text), QKeySequence(tr(item.keys)), [this, zoom] { menuViewZoom(zoom); });
    a->setCheckable(true);
    a->setChecked(zoom == pane->zoom());
    zoom_group->addAction(a);
  }

  QMenu* help = menuBar()->addMenu(tr("&Help"));
  add(help, "controls", tr("&Controls"), QKeySequence(tr("Shift+F1")), [this] { controlsDialog(); });
  add(help, "about", tr("&About Zelvo"), QKeySequence(Qt::Key_F1), [this] { aboutDialog(); })
      ->setMenuRole(QAction::AboutRole);

  // The toolbar: the commands used while watching, with their keys in the tooltips.
  QToolBar* tools = addToolBar(tr("Controls"));
  tools->setObjectName("controls");
  tools->setMovable(false);
  const char* const tool_names[] = {"pause", "step", nullptr, "speed1", "speed2", "speed4", "speed16", "speedFastest",
                                    nullptr, "zoomFit", "zoom1", "zoom2"};
  const struct {
    const char* name;
    const char* text;
  } short_texts[] = {{"speedFastest", "Fastest"}, {"zoomFit", "Fit"}, {"zoom1", "1:1"}, {"zoom2", "2:1"}};
  for (const auto& item : short_texts) action(QString::fromLatin1(item.name))->setIconText(tr(item.text));
  for (const char* name : tool_names) {
    if (name == nullptr) {
      tools->addSeparator();
      continue;
    }
    tools->addAction(action(QString::fromLatin1(name)));
  }
  for (QAction* a : tools->actions()) {
    if (!a->shortcut().isEmpty()) {
      a->setToolTip(QStringLiteral("%1 (%2)").arg(a->text().remove(QLatin1Char('&')),
                                                  a->shortcut().toString(QKeySequence::NativeText)));
    }
  }

  rebuildRecentMenu();
  syncControlMenu();
}

// The check marks follow the flags, whichever way the flags were changed.
void ZelvoWindow::syncControlMenu() {
  action("pause")->setChecked(local_pause == 1);
  action("noWeather")->setChecked(local_weather == 0);
  action("step")->setEnabled(local_pause == 1);
  action("stopScript")->setEnabled(control_script_loaded(fWorld.get()));
  const uint8_t mode = control_brain_mode_of(fWorld.get());
  const char* brain = mode == 1 ? "justFear" : mode == 2 ? "justDesire" : "normalBrain";
  action(brain)->setChecked(true);
}

// The schedule: the timer fires a little more often than 120 times a second and a
// tick runs only when one is due, so the views tick at 1/120 s on average. A window
// that fell behind (a dialog, a slow machine) drops the missed ticks.
void ZelvoWindow::animationTimer() {
  const int64_t due = clock.nsecsElapsed() / TICK_NS;
  if (due <= ticks_done) return;
  ticks_done = due - ticks_done > 2 ? due : ticks_done + 1;
  tick();
}

// Paused with no input, the timer slows down: nothing but the turning brain view and
// the about screen moves then, and a few frames a second show them. A press in a view
// brings the full rate back at once.
void ZelvoWindow::updateIdle() {
  const bool now = local_pause == 1 && !terrain->inputPending() && !map->inputPending();
  if (now == idle) return;
  idle = now;
  animation.setInterval(idle ? IDLE_INTERVAL_MS : BUSY_INTERVAL_MS);
}

void ZelvoWindow::inputArrived() {
  if (!idle) return;
  idle = false;
  animation.setInterval(BUSY_INTERVAL_MS);
}

void ZelvoWindow::tick() {
  QElapsedTimer took;
  took.start();
  const double now = front_wall_clock();  // read first, as the views' clock
  terrain->animationTimer();
  map->animationTimer();
  const uint32_t errors_before = control_error_count(fWorld.get());
  runCycles(front_ticks(now));
  followSelection();
  terrain->showBuffer();
  map->showBuffer();
  sampleChart();
  watchScript(errors_before);
  recordFrame();
  updateIdle();
  const int64_t spent = took.nsecsElapsed();
  rate_tick_ns += spent;
  if (spent > rate_worst_ns) rate_worst_ns = spent;
  rate_ticks++;
  measure.ticks++;
  measure.tick_ns_total += spent;
  if (spent > measure.tick_ns_worst) measure.tick_ns_worst = spent;
  if (rate_clock.nsecsElapsed() - last_status_ns >= STATUS_EVERY_NS) updateStatus();
}

// The cycles of one tick: one at 1x (exactly one simulation cycle and one frame, as
// always), more at the higher speeds, and at the fastest as many as fit in three
// quarters of the tick. Only the last cycle is drawn. A higher speed that does not fit
// in the tick budget stops early and owes the rest to the next tick (at most one
// tick's worth), so the window stays responsive and the speed falls back to what the
// machine can run. Paused: no cycle, the frame only.
void ZelvoWindow::runCycles(uint32_t ticks) {
  world* w = fWorld.get();
  if (!control_started(w)) return;
  if (local_pause == 1) {
    owed_cycles = 0;
    control_simulate(w, local_weather, 1, ticks);
    return;
  }
  QElapsedTimer budget;
  budget.start();
  uint64_t cycles = 0;
  if (cycles_per_tick == SPEED_FASTEST) {
    while (budget.nsecsElapsed() < FASTEST_BUDGET_NS) {
      control_advance(w, 0, ticks);
      cycles++;
    }
  } else {
    const uint64_t wanted = static_cast<uint64_t>(cycles_per_tick) + owed_cycles;
    while (cycles + 1 < wanted) {
      control_advance(w, 0, ticks);
      cycles++;
      if (tick_budget_ns > 0 && budget.nsecsElapsed() >= tick_budget_ns) break;
    }
    const uint64_t left = wanted - cycles - 1;
    owed_cycles = left < static_cast<uint64_t>(cycles_per_tick) ? left : static_cast<uint64_t>(cycles_per_tick);
  }
  control_simulate(w, local_weather, 0, ticks);
  cycles++;
  world_cycles += cycles;
  rate_cycles += cycles;
  measure.cycles += cycles;
}

QString ZelvoWindow::clockText() const {
  if (!control_started(fWorld.get())) return tr("No world");
  const control_clock land = control_time(fWorld.get());
  return tr("Day %1 of century %2, %3:%4")
      .arg(land.day)
      .arg(land.century)
      .arg(land.time / 60, 2, 10, QLatin1Char('0'))
      .arg(land.time % 60, 2, 10, QLatin1Char('0'));
}

QString ZelvoWindow::populationText() const {
  const control_counts census = control_census(fWorld.get());
  return tr("%1 apes (%2 female, %3 male)").arg(census.beings).arg(census.females).arg(census.males);
}

void ZelvoWindow::sampleChart() {
  const control_counts census = control_census(fWorld.get());
  population->sample(world_cycles, census.females, census.males);
}

// Behind: a fixed speed measured at fewer cycles a second than it asks for (the
// fastest setting asks for no number).
static bool front_behind(uint8_t paused, int cycles_per_tick, double cycles_per_second) {
  if (paused == 1 || cycles_per_tick == ZelvoWindow::SPEED_FASTEST || cycles_per_second <= 0) return false;
  return cycles_per_second < BEHIND_SHARE * 120.0 * cycles_per_tick;
}

QString ZelvoWindow::rateText() const {
  const QString tick = tr("tick %1 ms (worst %2)").arg(tick_milliseconds, 0, 'f', 2).arg(worst_tick_milliseconds, 0, 'f', 2);
  if (local_pause == 1) return tr("Paused, %1").arg(tick);
  const QString behind = front_behind(local_pause, cycles_per_tick, cycles_per_second) ? tr(" behind") : QString();
  return tr("%1 cycles/s%2, %3").arg(cycles_per_second, 0, 'f', 0).arg(behind, tick);
}

QString ZelvoWindow::statusText() const {
  return clockText() + QStringLiteral(" | ") + populationText() + QStringLiteral(" | ") + rateText();
}

void ZelvoWindow::updateStatus() {
  const int64_t now = rate_clock.nsecsElapsed();
  last_status_ns = now;
  const int64_t span = now - rate_window_ns;
  if (span >= RATE_WINDOW_NS && rate_ticks > 0) {
    cycles_per_second = static_cast<double>(rate_cycles) * 1e9 / static_cast<double>(span);
    tick_milliseconds = static_cast<double>(rate_tick_ns) / 1e6 / rate_ticks;
    worst_tick_milliseconds = static_cast<double>(rate_worst_ns) / 1e6;
    rate_window_ns = now;
    rate_cycles = 0;
    rate_tick_ns = 0;
    rate_worst_ns = 0;
    rate_ticks = 0;
  }
  population->flush();
  if (beings_dock->isVisible()) inspector->refresh();
  clock_label->setText(clockText());
  population_label->setText(populationText());
  rate_label->setText(rateText());
  rate_label->setStyleSheet(front_behind(local_pause, cycles_per_tick, cycles_per_second)
                                ? QStringLiteral("color: #c00000; font-weight: bold")
                                : QString());
}

void ZelvoWindow::startWorld(uint32_t seed) {
  control_init(fWorld.get(), control_start::first, seed);
  worldRestarted();
}

// Every new world (File New, a loaded file) restarts the chart and the cycle count.
void ZelvoWindow::worldRestarted() {
  world_cycles = 0;
  population->restart();
  sampleChart();
  terrain->showBuffer();
  map->showBuffer();
  updateStatus();
}

void ZelvoWindow::reportFailure(const QString& reason) { note(reason, true); }

void ZelvoWindow::note(const QString& text, bool failure) {
  log->add(text, failure);
  message_label->setFullText(text);
  message_label->setStyleSheet(failure ? QStringLiteral("color: #c00000") : QString());
}

QString ZelvoWindow::latestMessage() const { return message_label->fullText(); }

// A script that fails while it runs is dropped by the world, which lists why; the
// tick that saw it go reports it with those reasons.
void ZelvoWindow::watchScript(uint32_t errors_before) {
  if (script_name.isEmpty() || control_script_loaded(fWorld.get())) return;
  QStringList reasons;
  const uint32_t count = control_error_count(fWorld.get());
  for (uint32_t k = errors_before < count ? errors_before : count; k < count; k++) {
    reasons.append(QString::fromLatin1(control_error(fWorld.get(), k)).trimmed());
  }
  const QString name = script_name;
  script_name.clear();
  script_label->hide();
  syncControlMenu();
  QApplication::beep();
  note(reasons.isEmpty() ? tr("Script %1 stopped while running; the apes follow their own behaviour again").arg(name)
                         : tr("Script %1 stopped while running: %2").arg(name, reasons.join(QStringLiteral("; "))),
       true);
}

// The ring on the map stands on the selected being's cell (64 units a cell).
void ZelvoWindow::followSelection() {
  control_being b{};
  const int32_t chosen = control_selected(fWorld.get());
  if (chosen >= 0 && control_being_of(fWorld.get(), static_cast<uint32_t>(chosen), &b)) {
    map->setMark(b.x / 64, b.y / 64);
  } else {
    map->setMark(-1, -1);
  }
}

void ZelvoWindow::setCurrentFile(const QString& path) {
  current_file = path;
  setWindowTitle(path.isEmpty() ? tr("Zelvo") : tr("%1 - Zelvo").arg(QFileInfo(path).fileName()));
  setWindowFilePath(path);
}

void ZelvoWindow::menuFileNew() {
  if (NewBlock != 0) return;
  generator = front_next_generator(generator);
  NewBlock = 1;
  control_init(fWorld.get(), control_start::new_island, front_new_seed(generator, front_wall_clock()));
  NewBlock = 0;
  setCurrentFile(QString());
  worldRestarted();
}

void ZelvoWindow::menuFileNewWorld() {
  const int32_t next = front_next_generator(generator);
  uint32_t seed = front_new_seed(next, front_wall_clock());
  uint32_t capacity = NewWorldDialog::DEFAULT_CAPACITY;
  if (!chooseNewWorld(&seed, &capacity)) return;
  generator = next;
  newWorld(seed, capacity);
}

bool ZelvoWindow::newWorld(uint32_t seed, uint32_t capacity) {
  world* w = fWorld.get();
  if (capacity == 0 || !control_capacity_request(w, capacity)) {
    QApplication::beep();
    note(tr("A world holds %1 to %2 apes, not %3").arg(CONTROL_CAPACITY_LEAST).arg(CONTROL_CAPACITY_MOST).arg(capacity),
         true);
    return false;
  }
  control_init(w, control_start::first, seed);
  setCurrentFile(QString());
  worldRestarted();
  const uint32_t had = control_capacity(w);
  if (!control_started(w)) {
    QApplication::beep();
    note(tr("No memory for a world of %1 apes, even shrunk: there is no world until a new one finds the memory")
             .arg(capacity),
         true);
  } else if (had != capacity) {
    QApplication::beep();
    note(tr("Memory for %1 apes was refused: the new world of seed %2 holds %3 apes (%4 at the start)")
             .arg(capacity)
             .arg(seed)
             .arg(had)
             .arg(control_population(w)),
         true);
  } else {
    note(tr("New world of seed %1: room for %2 apes, %3 at the start")
             .arg(seed)
             .arg(had)
             .arg(control_population(w)),
         false);
  }
  return had == capacity;
}

void ZelvoWindow::menuFileOpen() {
  const QStringList paths = chooseOpen(tr("Open Simulation"), SIMULATION_FILTER);
  if (!paths.isEmpty()) openSimulations(paths);
}

void ZelvoWindow::menuFileOpenScript() {
  const QStringList paths = chooseOpen(tr("Open Script"), SCRIPT_FILTER);
  if (!paths.isEmpty()) openScripts(paths);
}

void ZelvoWindow::menuFileSave() {
  if (current_file.isEmpty()) {
    menuFileSaveAs();
  } else {
    saveSimulation(current_file);
  }
}

void ZelvoWindow::menuFileSaveAs() {
  const QString path = chooseSave(tr("Save Simulation"), SIMULATION_FILTER, QStringLiteral("txt"));
  if (!path.isEmpty()) saveSimulation(path);
}

void ZelvoWindow::menuFileSaveAsXML() {
  const QString path = chooseSave(tr("Save As XML"), XML_FILTER, QStringLiteral("xml"));
  if (!path.isEmpty()) saveXML(path);
}

void ZelvoWindow::menuFileSaveCheckpoint() {
  const QString path = chooseSave(tr("Save Checkpoint"), CHECKPOINT_FILTER, QStringLiteral("zck"));
  if (!path.isEmpty()) saveCheckpoint(path);
}

void ZelvoWindow::menuFileExportViews() {
  const QString path = chooseSave(tr("Export Views"), PNG_FILTER, QStringLiteral("png"));
  if (!path.isEmpty()) exportViews(path);
}

// One file at a time, so that each accepted simulation file restarts the world and
// the chart before the next is read. The last failure's reason stays in the status bar.
void ZelvoWindow::openFiles(const QStringList& paths, bool simulation) {
  QString failure;
  for (const QString& path : paths) {
    QString reason;
    QStringList notes;
    const uint8_t accepted = simulation ? prim_menuFileOpen(fWorld.get(), {path}, &reason, &notes)
                                        : prim_menuFileOpenScript(fWorld.get(), {path}, &reason, &notes);
    if (accepted == 0) {
      failure = reason;
      continue;
    }
    noteRecent(path, simulation);
    const QString name = QFileInfo(path).fileName();
    if (!simulation) {
      script_name = name;
      script_label->setText(tr("Script: %1").arg(name));
      script_label->show();
      syncControlMenu();
      note(notes.isEmpty() ? tr("Script %1 loaded").arg(name)
                           : tr("Script %1 loaded; %2").arg(name, notes.join(QStringLiteral("; "))),
           !notes.isEmpty());
      continue;
    }
    setCurrentFile(path);
    worldRestarted();
    if (front_is_checkpoint_file(path)) {
      note(tr("Opened checkpoint %1").arg(name), false);
      continue;
    }
    // The load keeps the beings it could read; say so when that is not all of them.
    const front_file_beings held = front_count_beings_in(path);
    const uint32_t read = control_population(fWorld.get());
    if (!notes.isEmpty()) {  // the reader's own words on what it stopped at or kept
      note(tr("Opened simulation file %1; %2").arg(name, notes.join(QStringLiteral("; "))), true);
    } else if (held.records > 0 && read < static_cast<uint32_t>(held.records)) {
      const QString why = !held.last_closed && read + 1 == static_cast<uint32_t>(held.records)
                              ? tr("the file ends inside a being record")
                          : static_cast<uint32_t>(held.records) > control_capacity(fWorld.get())
                              ? tr("the world holds at most %1").arg(control_capacity(fWorld.get()))
                              : tr("the rest could not be read");
      note(tr("Opened %1: read %2 of %3 beings; %4").arg(name).arg(read).arg(held.records).arg(why), true);
    } else {
      note(tr("Opened simulation file %1").arg(name), false);
    }
  }
  if (!failure.isEmpty()) reportFailure(failure);
  terrain->showBuffer();
}

void ZelvoWindow::openSimulations(const QStringList& paths) { openFiles(paths, true); }

void ZelvoWindow::openScripts(const QStringList& paths) { openFiles(paths, false); }

void ZelvoWindow::saveSimulation(const QString& path) {
  QString failure;
  if (prim_menuFileSaveAs(fWorld.get(), path, &failure)) {
    noteRecent(path, true);
    setCurrentFile(path);
    note(tr("Saved %1").arg(QFileInfo(path).fileName()), false);
  } else {
    reportFailure(failure);
  }
}

void ZelvoWindow::saveXML(const QString& path) {
  QString failure;
  if (prim_menuFileSaveAsXML(fWorld.get(), path, &failure)) {
    note(tr("Saved %1").arg(QFileInfo(path).fileName()), false);
  } else {
    reportFailure(failure);
  }
}

void ZelvoWindow::saveCheckpoint(const QString& path) {
  QString failure;
  if (prim_menuFileSaveCheckpoint(fWorld.get(), path, &failure)) {
    noteRecent(path, true);
    note(tr("Saved checkpoint %1").arg(QFileInfo(path).fileName()), false);
  } else {
    reportFailure(failure);
  }
}

QImage ZelvoWindow::viewsImage() const {
  const QImage& left = terrain->image();
  const QImage& right = map->image();
  QImage both(left.width() + right.width(), left.height(), QImage::Format_RGB32);
  both.fill(Qt::black);
  QPainter painter(&both);
  painter.drawImage(0, 0, left);
  painter.drawImage(left.width(), 0, right);
  return both;
}

void ZelvoWindow::exportViews(const QString& path) {
  QSaveFile file(path);
  const bool written = file.open(QIODevice::WriteOnly) && viewsImage().save(&file, "PNG") && file.commit();
  if (written) {
    note(tr("Exported %1").arg(QFileInfo(path).fileName()), false);
    return;
  }
  QApplication::beep();
  reportFailure(tr("Cannot write %1: %2").arg(QFileInfo(path).fileName(), file.errorString()));
}

void ZelvoWindow::menuControlPause() {
  local_pause = static_cast<uint8_t>(1 - local_pause);
  syncControlMenu();
  updateStatus();
  updateIdle();
}

// Every being takes the built-in step again from the next cycle on.
void ZelvoWindow::menuControlStopScript() {
  if (!control_script_loaded(fWorld.get())) return;
  control_script_stop(fWorld.get());
  const QString name = script_name;
  script_name.clear();
  script_label->hide();
  syncControlMenu();
  note(name.isEmpty() ? tr("Script stopped") : tr("Script %1 stopped").arg(name), false);
}

void ZelvoWindow::menuViewZoom(int zoom) {
  pane->setZoom(zoom);
  for (QAction* a : zoom_group->actions()) {
    const bool mine = a->objectName() == (zoom == ViewsPane::FIT ? QStringLiteral("zoomFit")
                                                                 : QStringLiteral("zoom%1").arg(pane->zoom()));
    if (mine) a->setChecked(true);
  }
  // A whole zoom asks for its size; fitting keeps the window as it is.
  if (zoom != ViewsPane::FIT && !isMaximized() && !isFullScreen()) adjustSize();
}

void ZelvoWindow::menuControlNoWeather() {
  local_weather = static_cast<uint8_t>(1 - local_weather);
  syncControlMenu();
}

// Exactly one cycle and its frame, while paused.
void ZelvoWindow::menuControlStep() {
  if (local_pause != 1 || !control_started(fWorld.get())) return;
  control_simulate(fWorld.get(), local_weather, 0, front_ticks(front_wall_clock()));
  world_cycles++;
  terrain->showBuffer();
  map->showBuffer();
  sampleChart();
  updateStatus();
}

void ZelvoWindow::menuControlNext() {
  control_key(fWorld.get(), CONTROL_TERRAIN_VIEW, CONTROL_KEY_NEXT);
  followSelection();
  if (beings_dock->isVisible()) inspector->refresh();
}

void ZelvoWindow::menuControlPrevious() {
  control_key(fWorld.get(), CONTROL_TERRAIN_VIEW, CONTROL_KEY_PREVIOUS);
  followSelection();
  if (beings_dock->isVisible()) inspector->refresh();
}

void ZelvoWindow::menuControlJustFear() {
  control_brain_mode(fWorld.get(), 1);
  syncControlMenu();
}

void ZelvoWindow::menuControlJustDesire() {
  control_brain_mode(fWorld.get(), 2);
  syncControlMenu();
}

void ZelvoWindow::menuControlNormalBrain() {
  control_brain_mode(fWorld.get(), 3);
  syncControlMenu();
}

void ZelvoWindow::menuControlSpeed(int cycles) {
  cycles_per_tick = cycles;
  owed_cycles = 0;
  for (QAction* a : speed_group->actions()) {
    const bool mine = a->objectName() == (cycles == SPEED_FASTEST ? QStringLiteral("speedFastest")
                                                                  : QStringLiteral("speed%1").arg(cycles));
    if (mine) a->setChecked(true);
  }
}

// The about screen pauses the world; a click in the terrain view hides it again, but
// the pause stays until Pause is chosen.
void ZelvoWindow::aboutDialog() {
  local_pause = 1;
  control_about(fWorld.get(), "Linux Qt", "Tarsil Interface");
  syncControlMenu();
  terrain->showBuffer();
  updateStatus();
  updateIdle();
}

QString ZelvoWindow::controlsText() const {
  QString html = tr("<h3>Mouse and keys in the views</h3>"
                    "<p>Held keys and buttons act again on every tick; a quick press acts once.</p>"
                    "<table cellspacing=4>"
                    "<tr><td><b>terrain view</b></td><td>Up / Down</td><td>the selected ape walks forward / back</td></tr>"
                    "<tr><td></td><td>Left / Right</td><td>it turns left / right</td></tr>"
                    "<tr><td></td><td>click in the top / bottom / left / right triangle</td><td>forward / back / turn</td></tr>"
                    "<tr><td></td><td>right click (or Ctrl/Alt click), upper or second quarter</td><td>tilts the brain view up / down</td></tr>"
                    "<tr><td></td><td>click on the about screen</td><td>hides it</td></tr>"
                    "<tr><td><b>map view</b></td><td>arrows</td><td>the selected ape steps west / east / north / south</td></tr>"
                    "<tr><td></td><td>click</td><td>selects the nearest ape</td></tr>"
                    "<tr><td></td><td>right or middle click (or Ctrl/Alt click)</td><td>puts the selected ape there</td></tr>"
                    "<tr><td><b>either</b></td><td>Ctrl (or Alt) + Left / Right</td><td>turns the selected ape</td></tr>"
                    "<tr><td></td><td>Ctrl (or Alt) + Up / Down</td><td>selects the next / previous ape</td></tr>"
                    "</table><h3>Menu shortcuts</h3><table cellspacing=4>");
  for (QAction* top : menuBar()->actions()) {
    if (top->menu() == nullptr) continue;
    const QString menu = top->text().remove(QLatin1Char('&'));
    const auto listed = [&html, &menu](const QList<QAction*>& actions, const QString& within, const auto& self) -> void {
      for (QAction* a : actions) {
        if (a->menu() != nullptr) {
          self(a->menu()->actions(), a->text().remove(QLatin1Char('&')), self);
          continue;
        }
        if (a->isSeparator() || a->shortcut().isEmpty()) continue;
        const QString place = within.isEmpty() ? menu : menu + QStringLiteral(" > ") + within;
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td><b>%3</b></td></tr>")
                    .arg(place.toHtmlEscaped(), a->text().remove(QLatin1Char('&')).toHtmlEscaped(),
                         a->shortcut().toString(QKeySequence::NativeText).toHtmlEscaped());
      }
    };
    listed(top->menu()->actions(), QString(), listed);
  }
  html += tr("</table><h3>Instruments of the terrain view</h3><ul>"
             "<li>the clock face and the calendar: the world's time of day and date;</li>"
             "<li>the weather icon: sunny, cloudy or rainy where the selected ape stands;</li>"
             "<li>the compass: the way the selected ape faces;</li>"
             "<li>the speed and energy bars of the selected ape, its genes and its sex symbol;</li>"
             "<li>the rate counter over the brain: how many being cycles the world runs a second.</li></ul>"
             "<p>The status bar shows the latest message (click it for the message log), the script in use, the "
             "clock, the apes by sex and the cycles a second with the tick times.</p>");
  return html;
}

void ZelvoWindow::controlsDialog() {
  auto* dialog = new QDialog(this);
  dialog->setObjectName("controlsDialog");
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(tr("Zelvo Controls"));
  auto* layout = new QVBoxLayout(dialog);
  auto* text = new QTextBrowser(dialog);
  text->setHtml(controlsText());
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
  connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
  layout->addWidget(buttons);
  dialog->resize(640, 560);
  dialog->show();
}

QString ZelvoWindow::folder() const { return QSettings().value(QStringLiteral("lastFolder")).toString(); }

void ZelvoWindow::noteFolder(const QString& path) {
  QSettings().setValue(QStringLiteral("lastFolder"), QFileInfo(path).absolutePath());
}

void ZelvoWindow::saveSettings() const {
  QSettings settings;
  settings.setValue(QStringLiteral("speed"), cycles_per_tick);
  settings.setValue(QStringLiteral("weather"), int(local_weather));
  settings.setValue(QStringLiteral("brainMode"), int(control_brain_mode_of(fWorld.get())));
  settings.setValue(QStringLiteral("zoom"), pane->zoom());
  settings.setValue(QStringLiteral("geometry"), saveGeometry());
  settings.setValue(QStringLiteral("windowState"), saveState());
}

// What was kept, then a check that the window fits the screen it opens on.
void ZelvoWindow::restoreSettings() {
  QSettings settings;
  const int speed = settings.value(QStringLiteral("speed"), 1).toInt();
  if (speed == SPEED_FASTEST || speed == 1 || speed == 2 || speed == 4 || speed == 16) menuControlSpeed(speed);
  if (settings.value(QStringLiteral("weather"), 1).toInt() != int(local_weather)) menuControlNoWeather();
  const int mode = settings.value(QStringLiteral("brainMode"), 3).toInt();
  control_brain_mode(fWorld.get(), static_cast<uint8_t>(mode >= 1 && mode <= 3 ? mode : 3));
  syncControlMenu();
  menuViewZoom(settings.value(QStringLiteral("zoom"), 1).toInt());
  restoreState(settings.value(QStringLiteral("windowState")).toByteArray());
  const bool placed = restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray());
  if (!placed) resize(sizeHint());
  fitScreen();
}

// A window larger than the room its screen offers shrinks to it, the views fitted to
// what is left (a whole zoom would not fit either).
void ZelvoWindow::fitScreen() {
  const QScreen* shown_on = screen();
  if (shown_on == nullptr) return;
  const QRect room = shown_on->availableGeometry();
  const QSize frame = frameGeometry().size() - geometry().size();
  const QSize wanted = size().expandedTo(minimumSizeHint());
  if (wanted.width() + frame.width() <= room.width() && wanted.height() + frame.height() <= room.height()) return;
  if (pane->zoom() != ViewsPane::FIT) menuViewZoom(ViewsPane::FIT);
  // On a short screen the chart would leave the views too little: it starts hidden
  // there (View > Population Chart shows it), elsewhere it takes a quarter of the height (at least 150 pixels).
  const int height_room = room.height() - frame.height();
  if (height_room < SHORT_SCREEN) {
    dock->hide();
  } else {
    resizeDocks({dock}, {std::max(150, height_room / 4)}, Qt::Vertical);
  }
  layout()->activate();  // the window's minimum follows the fitted views before the resize
  resize(std::min(wanted.width(), room.width() - frame.width()), std::min(wanted.height(), height_room));
}

void ZelvoWindow::closeEvent(QCloseEvent* event) {
  saveSettings();
  QMainWindow::closeEvent(event);
}

QStringList ZelvoWindow::recentFiles() const {
  return QSettings().value(QStringLiteral("recentFiles")).toStringList();
}

// Recent entries are "s:" or "c:" (simulation or script) followed by the path.
void ZelvoWindow::noteRecent(const QString& path, bool simulation) {
  const QString entry = (simulation ? QStringLiteral("s:") : QStringLiteral("c:")) +
                        QFileInfo(path).absoluteFilePath();
  QStringList list = recentFiles();
  list.removeAll(entry);
  list.prepend(entry);
  while (list.size() > RECENT_MAXIMUM) list.removeLast();
  QSettings().setValue(QStringLiteral("recentFiles"), list);
  rebuildRecentMenu();
}

void ZelvoWindow::rebuildRecentMenu() {
  recent_menu->clear();
  const QStringList list = recentFiles();
  for (const QString& entry : list) {
    const bool simulation = entry.startsWith(QStringLiteral("s:"));
    const QString path = entry.mid(2);
    QAction* a = recent_menu->addAction(
        (simulation ? tr("%1") : tr("%1 (script)")).arg(QFileInfo(path).fileName()));
    a->setToolTip(path);
    a->setData(entry);
    connect(a, &QAction::triggered, this, [this, path, simulation] {
      if (simulation) {
        openSimulations({path});
      } else {
        openScripts({path});
      }
    });
  }
  if (!list.isEmpty()) {
    recent_menu->addSeparator();
    QAction* clear = recent_menu->addAction(tr("Clear Menu"));
    connect(clear, &QAction::triggered, this, [this] {
      QSettings().remove(QStringLiteral("recentFiles"));
      rebuildRecentMenu();
    });
  }
  recent_menu->setEnabled(!list.isEmpty());
}

static QStringList front_local_files(const QMimeData* data) {
  QStringList paths;
  if (data == nullptr || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths.append(url.toLocalFile());
  }
  return paths;
}

void ZelvoWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!front_local_files(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

// Dropped files open as Open or Open Script would, told apart by their contents.
void ZelvoWindow::dropEvent(QDropEvent* event) {
  const QStringList paths = front_local_files(event->mimeData());
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  QStringList simulations;
  QStringList scripts;
  for (const QString& path : paths) (front_is_simulation_file(path) ? simulations : scripts).append(path);
  if (!simulations.isEmpty()) openSimulations(simulations);
  if (!scripts.isEmpty()) openScripts(scripts);
}

void ZelvoWindow::menuControlRecordMovie() {
  if (movie != nullptr) {
    stopMovie();
    return;
  }
  bool chosen = false;
  const int every = QInputDialog::getInt(this, tr("Record Movie"),
                                         tr("A frame every K cycles (0: one frame a tick, as the views show it):"), 0, 0,
                                         1000000, 1, &chosen);
  QString path;
  if (chosen) path = chooseSave(tr("Record Movie"), MOVIE_FILTER, QStringLiteral("gif"));
  if (path.isEmpty() || !startMovie(path, every)) action("recordMovie")->setChecked(false);
}

bool ZelvoWindow::startMovie(const QString& path, int every) {
  stopMovie();
  char error[CONTROL_MOVIE_ERROR];
  movie = control_movie_open(QFile::encodeName(path).constData(), control_movie_view::both, CONTROL_MOVIE_FPS, error);
  if (movie == nullptr) {
    QApplication::beep();
    reportFailure(tr("Cannot record %1: %2").arg(QFileInfo(path).fileName(), QString::fromLocal8Bit(error)));
    return false;
  }
  movie_path = path;
  movie_every = every > 0 ? static_cast<uint64_t>(every) : 0;
  movie_next = world_cycles;
  action("recordMovie")->setChecked(true);
  movie_label->show();
  recordFrame();
  note(tr("Recording %1").arg(QFileInfo(path).fileName()), false);
  return true;
}

uint64_t ZelvoWindow::movieFrames() const { return movie != nullptr ? control_movie_frames(movie) : 0; }

// The frame of this tick, as the views show it: every tick, or the first tick at or
// past the next multiple of the spacing.
void ZelvoWindow::recordFrame() {
  if (movie == nullptr || !control_started(fWorld.get())) return;
  if (movie_every != 0) {
    if (world_cycles < movie_next) return;
    while (movie_next <= world_cycles) movie_next += movie_every;
  }
  char error[CONTROL_MOVIE_ERROR];
  if (control_movie_capture(fWorld.get(), movie, error) != 0) {
    control_movie_abort(movie);
    movie = nullptr;
    movie_label->hide();
    action("recordMovie")->setChecked(false);
    reportFailure(tr("Recording %1 stopped: %2").arg(QFileInfo(movie_path).fileName(), QString::fromLocal8Bit(error)));
    return;
  }
  movie_label->setText(tr("\u25CF REC %1 frames").arg(control_movie_frames(movie)));
}

void ZelvoWindow::stopMovie() {
  if (movie == nullptr) return;
  const uint64_t frames = control_movie_frames(movie);
  char error[CONTROL_MOVIE_ERROR];
  const int32_t closed = control_movie_close(movie, error);
  movie = nullptr;
  movie_label->hide();
  if (QAction* a = action("recordMovie")) a->setChecked(false);
  const QString name = QFileInfo(movie_path).fileName();
  if (closed == 0) {
    note(tr("Recorded %1: %2 frames").arg(name).arg(frames), false);
  } else {
    reportFailure(tr("Cannot finish %1: %2").arg(name, QString::fromLocal8Bit(error)));
  }
}
