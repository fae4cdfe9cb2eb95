// The main window: the views and docks, the tick schedule, the Control, View and Help
// commands, New World, the unsaved-changes question, the notices a running world
// calls for (a script that stopped, a world too full for births) and the zoom within
// the screen. Menus, files, status bar, movies, recent files, drops and settings are
// held here and live in their own classes.
#include "front/ZelvoWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <new>

#include "control/census.h"
#include "front/BeingsDock.h"
#include "front/FileCommands.h"
#include "front/FileDrops.h"
#include "front/MessageLog.h"
#include "front/MovieRecorder.h"
#include "front/NewWorldDialog.h"
#include "front/ParamsDock.h"
#include "front/ParamsTable.h"
#include "front/PopulationChart.h"
#include "front/RecentFiles.h"
#include "front/ScriptPane.h"
#include "front/StatusLine.h"
#include "front/WindowMenus.h"
#include "front/WindowSettings.h"
#include "front/ZelvoView.h"
#include "front/front_logic.h"

#ifndef ZELVO_VERSION
#error "ZELVO_VERSION and ZELVO_DATE are set by src/front/CMakeLists.txt"
#endif

namespace {
constexpr int IDLE_INTERVAL_MS = 33;  // paused with no input: about 30 frames a second
constexpr int SHORT_SCREEN = 560;     // device-independent pixels of height below which the chart starts hidden
const QString MOVIE_FILTER =
    QStringLiteral("GIF movies, exact (*.gif);;Matroska FFV1, exact (*.mkv);;MP4 H.264 (*.mp4);;WebM VP9 (*.webm)");
}  // namespace

ZelvoWindow::ZelvoWindow(uint32_t seed, QWidget* parent)
    : QMainWindow(parent), fWorld(control_new()), runner(fWorld.get()) {
  if (fWorld == nullptr) throw std::bad_alloc();
  setWindowTitle(tr("Zelvo"));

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
  auto* chart_pane = new PopulationPane(population);
  dock->setWidget(chart_pane);
  addDockWidget(Qt::BottomDockWidgetArea, dock);

  log = new MessageLog;
  log_dock = new QDockWidget(tr("Messages"), this);
  log_dock->setObjectName("messages");
  log_dock->setWidget(log);
  addDockWidget(Qt::BottomDockWidgetArea, log_dock);
  tabifyDockWidget(dock, log_dock);
  dock->raise();
  log_dock->hide();
  connect(log_dock->toggleViewAction(), &QAction::triggered, this, [this](bool shown) {
    if (shown) log_dock->raise();  // it shares its place with the chart, as a tab
  });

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

  params_panel = new ParamsDock(fWorld.get());
  params_dock = new QDockWidget(tr("Parameters"), this);
  params_dock->setObjectName("parameters");
  params_dock->setWidget(params_panel);
  addDockWidget(Qt::RightDockWidgetArea, params_dock);
  params_dock->hide();
  connect(params_panel, &ParamsDock::changed, this, &ZelvoWindow::paramsShown);

  script_pane = new ScriptPane(fWorld.get());
  script_dock = new QDockWidget(tr("Script"), this);
  script_dock->setObjectName("script");
  script_dock->setWidget(script_pane);
  addDockWidget(Qt::RightDockWidgetArea, script_dock);
  script_dock->hide();
  connect(script_pane, &ScriptPane::loaded, this, [this](const QString& path, bool compiled, const QString& summary) {
    if (compiled) {
      file_commands->setScript(path);
      if (!path.isEmpty()) recent_files->add(path);
    }
    scriptChanged();
    note(summary, !compiled);
  });

  // The toggle's check comes before the dock shows (the dock follows the action's
  // trigger), so the views still have the width they had.
  for (QDockWidget* side : {beings_dock, params_dock, script_dock}) {
    connect(side->toggleViewAction(), &QAction::toggled, this, [this, side](bool shown) {
      if (shown) makeRoomFor(side);
    });
  }

  status_line = std::make_unique<StatusLine>(fWorld.get(), statusBar());
  params_label = new QLabel(tr("Parameters changed"), this);
  params_label->hide();
  statusBar()->addPermanentWidget(params_label);
  connect(status_line->messageLabel(), &MessageLine::clicked, this, [this] {
    log_dock->show();
    log_dock->raise();
  });
  file_commands = new FileCommands(this, statusBar());
  connect(file_commands, &FileCommands::currentChanged, this, &ZelvoWindow::setCurrentFile);
  new FileDrops(this, file_commands);
  connect(chart_pane, &PopulationPane::exportCsv, this, [this] { file_commands->menuFileExportChart(true); });
  connect(chart_pane, &PopulationPane::exportPng, this, [this] { file_commands->menuFileExportChart(false); });

  movie = std::make_unique<MovieRecorder>(fWorld.get());
  movie->note = [this](const QString& text, bool failure) { note(text, failure); };
  movie->changed = [this](bool recording, const QString& field) {
    status_line->setMovie(field);
    if (QAction* a = action(QStringLiteral("recordMovie"))) a->setChecked(recording);
  };

  chooseNewWorld = [this](uint32_t* chosen_seed, uint32_t* chosen_capacity) {
    NewWorldDialog dialog(*chosen_seed, *chosen_capacity, this);
    dialog.showParams(fWorld.get());
    if (dialog.exec() != QDialog::Accepted) return false;
    ParamsTable::apply(fWorld.get(), dialog.params());
    *chosen_seed = dialog.seed();
    *chosen_capacity = dialog.capacity();
    return true;
  };
  chooseUnsaved = [this](const QString& what) {
    QMessageBox box(QMessageBox::Question, tr("Unsaved Changes"),
                    tr("The world has changed since it was last saved. Save it before %1?").arg(what),
                    QMessageBox::NoButton, this);
    box.setObjectName("unsavedQuestion");
    QPushButton* save = box.addButton(tr("&Save..."), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(tr("&Discard"), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(save);
    box.exec();
    if (box.clickedButton() == save) return unsaved_answer::save;
    if (box.clickedButton() == discard) return unsaved_answer::discard;
    return unsaved_answer::cancel;
  };

  front_menus_build(*this);
  recent_files = new RecentFiles(findChild<QMenu*>(QStringLiteral("recent")), this);
  connect(file_commands, &FileCommands::used, recent_files, &RecentFiles::add);
  connect(recent_files, &RecentFiles::chosen, this, [this](const QString& path, RecentFiles::kind now) {
    if (now == RecentFiles::kind::script) {
      file_commands->openScripts({path});
    } else if (now != RecentFiles::kind::missing && askUnsaved(tr("opening %1").arg(QFileInfo(path).fileName()))) {
      file_commands->openSimulations({path});
    }
  });
  menuControlSpeed(1);
  action(QStringLiteral("zoom1"))->setChecked(true);
  syncControlMenu();
  terrain->setFocus();
  startWorld(seed);

  animation.setTimerType(Qt::PreciseTimer);
  animation.setInterval(0);  // the first timeout sets the schedule's wait
  connect(&animation, &QTimer::timeout, this, &ZelvoWindow::animationTimer);
  clock.start();
  status_line->startClock();
  animation.start();
  runner.runInBackground([this] { return local_pause; }, {terrain, map});
}

ZelvoWindow::~ZelvoWindow() {
  runner.stopBackground();
  movie->stop();
}

QAction* ZelvoWindow::action(const QString& name) const { return findChild<QAction*>(name); }

QAction* ZelvoWindow::dockAction(const QString& name) const {
  if (name == QStringLiteral("populationChart")) return dock->toggleViewAction();
  if (name == QStringLiteral("inspector")) return beings_dock->toggleViewAction();
  if (name == QStringLiteral("scriptPane")) return script_dock->toggleViewAction();
  if (name == QStringLiteral("parametersDock")) return params_dock->toggleViewAction();
  return log_dock->toggleViewAction();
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
  const int speed = runner.speed();
  action(speed == SPEED_FASTEST ? QStringLiteral("speedFastest") : QStringLiteral("speed%1").arg(speed))
      ->setChecked(true);
}

// The schedule (front_logic.h): the timer is set for the moment the next tick falls
// due, so a tick starts within a millisecond of its time, and a late one follows the
// last at once until the schedule is caught up. The fastest speed and a run toward a
// target tick whenever the window is free, each tick within its budget.
void ZelvoWindow::animationTimer() {
  const int64_t due = clock.nsecsElapsed() / CycleRunner::TICK_NS;
  if (runner.unscheduled(local_pause)) {
    ticks_done = due;
    tick();
    return;
  }
  const int64_t next = front_schedule_take(due, ticks_done);
  if (next == ticks_done) {
    updateIdle();  // woke before the tick is due: wait for it
    return;
  }
  ticks_done = next;
  tick();  // ends by setting the timer
}

int ZelvoWindow::scheduleWait() const { return front_schedule_wait_ms(ticks_done, clock.nsecsElapsed()); }

// Paused with no input, the timer slows down: nothing but the turning brain view and
// the about screen moves then, and a few frames a second show them. A press in a view
// brings the full rate back at once. On the schedule the timer is set again every
// time, for the next tick's due time.
void ZelvoWindow::updateIdle() {
  idle = local_pause == 1 && !runner.targeted() && !terrain->inputPending() && !map->inputPending();
  const bool unscheduled = runner.unscheduled(local_pause), background = runner.inBackground(local_pause);
  if (!unscheduled && !background && !idle) {
    animation.start(scheduleWait());
    return;
  }
  const int interval = unscheduled ? 0 : background ? CycleRunner::BACKGROUND_TICK_MS : IDLE_INTERVAL_MS;
  if (animation.interval() != interval) animation.setInterval(interval);
}

void ZelvoWindow::inputArrived() {
  file_commands->markChanged();
  if (!idle) return;
  idle = false;
  animation.start(scheduleWait());
}

void ZelvoWindow::tick() {
  QElapsedTimer took;
  took.start();
  const double now = front_wall_clock();  // read first, as the views' clock
  terrain->animationTimer();
  map->animationTimer();
  const uint32_t errors_before = control_error_count(fWorld.get());
  bool drawn = false;
  const uint64_t cycles = runner.tick(local_pause, local_weather, front_ticks(now), &drawn);
  if (runner.reachedTarget()) {
    local_pause = 1;
    syncControlMenu();
    note(tr("Reached cycle %1 (%2): paused").arg(runner.worldCycles()).arg(status_line->clockText()), false);
  }
  followSelection();
  if (drawn) {
    terrain->showBuffer();
    map->showBuffer();
    measure.frames++;
  }
  sampleChart();
  watchScript(errors_before);
  watchCapacity();
  if (drawn) movie->frame(runner.worldCycles());
  // A new selection reaches the inspector in the tick that made it.
  if (beings_dock->isVisible() && inspector->behind()) inspector->refresh();
  updateIdle();
  const int64_t spent = took.nsecsElapsed();
  status_line->tickTook(spent, cycles);
  measure.ticks++;
  measure.cycles += cycles;
  measure.tick_ns_total += spent;
  if (spent > measure.tick_ns_worst) measure.tick_ns_worst = spent;
  if (status_line->due()) updateStatus();
}

void ZelvoWindow::sampleChart() {
  const control_counts census = control_census(fWorld.get());
  population->sample(runner.worldCycles(), census.females, census.males);
}

QString ZelvoWindow::statusText() const { return status_line->text(local_pause, runner.speed()); }

void ZelvoWindow::updateStatus() {
  population->flush();
  if (beings_dock->isVisible()) inspector->refresh();
  status_line->update(local_pause, runner.speed());
}

void ZelvoWindow::startWorld(uint32_t seed) {
  control_init(fWorld.get(), control_start::first, seed);
  worldRestarted();
}

void ZelvoWindow::worldRestarted() {
  control_totals_reset(fWorld.get());
  runner.restart(0);
  full_noted = false;
  population->restart();
  worldShown();
}

// The dock shows the world's parameters, and the status bar says when any is not at
// its default, listing them in its tooltip.
void ZelvoWindow::paramsShown() {
  params_panel->refresh();
  const QString changed = ParamsTable::changedText(fWorld.get(), QStringLiteral("\n"));
  params_label->setVisible(!changed.isEmpty());
  params_label->setToolTip(
      tr("This world runs with parameters not at their defaults (View > Parameters):\n%1").arg(changed));
}

void ZelvoWindow::worldResumed(bool same_island) {
  const uint64_t at = control_totals_of(fWorld.get()).cycles;
  runner.restart(at);
  full_noted = false;
  if (same_island && at >= population->firstCycle() && at <= population->lastCycle()) {
    population->rewind(at);
  } else {
    population->restart();
  }
  worldShown();
}

// The tail of every new or resumed world: its first chart sample, both views, the
// file as saved, the status bar and the parameters.
void ZelvoWindow::worldShown() {
  sampleChart();
  terrain->showBuffer();
  map->showBuffer();
  file_commands->markSaved();
  updateStatus();
  paramsShown();  // a checkpoint brings its parameters
}

void ZelvoWindow::note(const QString& text, bool failure) {
  log->add(text, failure);
  status_line->setMessage(text, failure);
}

QString ZelvoWindow::latestMessage() const { return status_line->message(); }

void ZelvoWindow::scriptChanged() {
  const bool loaded = control_script_loaded(fWorld.get());
  if (!loaded) file_commands->scriptGone();
  status_line->setScript(loaded ? file_commands->scriptName() : QString());
  syncControlMenu();
}

void ZelvoWindow::scriptRead(const QString& path, const QByteArray& text, const QStringList& lines, bool compiled) {
  script_pane->show(path, QString::fromUtf8(text), ScriptPane::parse(lines));
  if (!compiled) script_dock->show();
}

// A script that fails while it runs is dropped by the world, which lists why; the
// tick that saw it go reports it with those reasons.
void ZelvoWindow::watchScript(uint32_t errors_before) {
  if (file_commands->scriptName().isEmpty() || control_script_loaded(fWorld.get())) return;
  QStringList reasons;
  const uint32_t count = control_error_count(fWorld.get());
  for (uint32_t k = errors_before < count ? errors_before : count; k < count; k++) {
    reasons.append(QString::fromLatin1(control_error(fWorld.get(), k)).trimmed());
  }
  const QString name = file_commands->scriptName();
  scriptChanged();
  QApplication::beep();
  note(reasons.isEmpty() ? tr("Script %1 stopped while running; the apes follow their own behaviour again").arg(name)
                         : tr("Script %1 stopped while running: %2").arg(name, reasons.join(QStringLiteral("; "))),
       true);
}

// A world holds at most one being fewer than its slots, and no child is born while
// it does: the first time a world comes to that, the log says so, once, with the way
// to a larger world.
void ZelvoWindow::watchCapacity() {
  if (full_noted || !control_started(fWorld.get())) return;
  const uint32_t living = control_population(fWorld.get());
  const uint32_t room = control_capacity(fWorld.get());
  if (living + 1 < room) return;
  full_noted = true;
  note(tr("The world is full: %1 apes in %2 slots, so no child is born until one dies. File > New World... makes a "
          "world with room for more (up to %3 apes).")
           .arg(living)
           .arg(room)
           .arg(CONTROL_CAPACITY_MOST),
       false);
}

// The ring on the map stands on the selected being's cell (64 units a cell).
void ZelvoWindow::followSelection() {
  control_being b{};
  const int32_t chosen = control_selected(fWorld.get());
  // Only the position is wanted: no brain code, which would hash 64 KiB every tick.
  if (chosen >= 0 && control_being_of(fWorld.get(), static_cast<uint32_t>(chosen), &b, false)) {
    map->setMark(b.x / 64, b.y / 64);
  } else {
    map->setMark(-1, -1);
  }
}

void ZelvoWindow::setCurrentFile(const QString& path) {
  setWindowTitle(path.isEmpty() ? tr("Zelvo") : tr("%1 - Zelvo").arg(QFileInfo(path).fileName()));
  setWindowFilePath(path);
}

bool ZelvoWindow::askUnsaved(const QString& what) {
  if (no_questions || !file_commands->unsaved() || !control_started(fWorld.get())) return true;
  switch (chooseUnsaved(what)) {
    case unsaved_answer::discard: return true;
    case unsaved_answer::cancel: return false;
    case unsaved_answer::save: break;
  }
  file_commands->menuFileSave();
  return !file_commands->unsaved();
}

void ZelvoWindow::menuFileNew() {
  if (NewBlock != 0 || !askUnsaved(tr("making a new world"))) return;
  generator = front_next_generator(generator);
  NewBlock = 1;
  control_init(fWorld.get(), control_start::new_island, front_new_seed(generator, front_wall_clock()));
  NewBlock = 0;
  file_commands->clearCurrentFile();
  worldRestarted();
}

void ZelvoWindow::menuFileNewWorld() {
  if (!askUnsaved(tr("making a new world"))) return;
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
  file_commands->clearCurrentFile();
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
    note(tr("New world of seed %1: room for %2 apes, %3 at the start").arg(seed).arg(had).arg(control_population(w)),
         false);
  }
  return had == capacity;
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

void ZelvoWindow::menuControlPause() {
  local_pause = static_cast<uint8_t>(1 - local_pause);
  if (local_pause == 1 && runner.targeted()) {
    runner.runFor(0);  // a pause stops a run toward a target
    note(tr("Stopped at cycle %1 before the target").arg(runner.worldCycles()), false);
  }
  syncControlMenu();
  updateStatus();
  updateIdle();
}

// Every being takes the built-in step again from the next cycle on.
void ZelvoWindow::menuControlStopScript() {
  if (!control_script_loaded(fWorld.get())) return;
  control_script_stop(fWorld.get());
  const QString name = file_commands->scriptName();
  scriptChanged();
  note(name.isEmpty() ? tr("Script stopped") : tr("Script %1 stopped").arg(name), false);
}

// The window's size at a whole zoom: what it has now, less the views' size now, plus
// theirs at that zoom; with its frame.
bool ZelvoWindow::fits(int zoom) const {
  const QScreen* shown_on = screen();
  if (shown_on == nullptr) return true;
  const QRect room = shown_on->availableGeometry();
  const QSize frame = frameGeometry().size() - geometry().size();
  const QSize views =
      QSize((CONTROL_TERRAIN_SIZE + CONTROL_MAP_SIZE) * zoom + ViewsPane::GAP, CONTROL_TERRAIN_SIZE * zoom);
  const QSize others = (isVisible() ? size() : sizeHint()) - pane->size();
  const QSize wanted = views + others.expandedTo(QSize(0, 0)) + frame;
  return wanted.width() <= room.width() && wanted.height() <= room.height();
}

void ZelvoWindow::menuViewZoom(int zoom, bool quiet) {
  int given = zoom;
  if (zoom != ViewsPane::FIT && !isMaximized() && !isFullScreen()) {
    while (given > ViewsPane::FIT && !fits(given)) given--;
  }
  pane->setZoom(given);
  const QString name = given == ViewsPane::FIT ? QStringLiteral("zoomFit") : QStringLiteral("zoom%1").arg(pane->zoom());
  if (QAction* a = action(name)) a->setChecked(true);
  if (given != zoom && !quiet) {
    const QRect room = screen() != nullptr ? screen()->availableGeometry() : QRect();
    note(given == ViewsPane::FIT
             ? tr("Zoom %1x does not fit the screen (%2 x %3 available): the views fit the window instead")
                   .arg(zoom)
                   .arg(room.width())
                   .arg(room.height())
             : tr("Zoom %1x does not fit the screen (%2 x %3 available): showing %4x, the largest that fits")
                   .arg(zoom)
                   .arg(room.width())
                   .arg(room.height())
                   .arg(given),
         false);
  }
  // A whole zoom asks for its size; fitting keeps the window as it is.
  if (given != ViewsPane::FIT && !isMaximized() && !isFullScreen()) adjustSize();
}

void ZelvoWindow::menuControlNoWeather() {
  local_weather = static_cast<uint8_t>(1 - local_weather);
  syncControlMenu();
}

void ZelvoWindow::menuControlStep() {
  if (local_pause != 1 || !control_started(fWorld.get())) return;
  runner.step(local_weather, front_ticks(front_wall_clock()));
  terrain->showBuffer();
  map->showBuffer();
  sampleChart();
  updateStatus();
}

bool ZelvoWindow::stepCycles(uint64_t count) {
  if (count == 0 || !control_started(fWorld.get())) return false;
  runner.runFor(count);
  note(tr("Running %1 cycles").arg(count), false);
  updateIdle();
  return true;
}

bool ZelvoWindow::runUntilDay(uint32_t day) {
  if (!control_started(fWorld.get()) || !runner.runUntilDay(day)) {
    note(tr("Day %1 has come already (%2)").arg(day).arg(status_line->clockText()), true);
    return false;
  }
  note(tr("Running until day %1").arg(day), false);
  updateIdle();
  return true;
}

bool ZelvoWindow::runUntilCycle(uint64_t cycle) {
  if (!control_started(fWorld.get()) || !runner.runUntilCycle(cycle)) {
    note(tr("Cycle %1 has come already (the world is at cycle %2)").arg(cycle).arg(runner.worldCycles()), true);
    return false;
  }
  note(tr("Running until cycle %1").arg(cycle), false);
  updateIdle();
  return true;
}

void ZelvoWindow::menuControlStepCycles() {
  bool chosen = false;
  const int count =
      QInputDialog::getInt(this, tr("Step N Cycles"), tr("Cycles to run, then pause:"), 120, 1, 1000000000, 1, &chosen);
  if (chosen) stepCycles(static_cast<uint64_t>(count));
}

void ZelvoWindow::menuControlRunUntil() {
  bool chosen = false;
  const QStringList kinds = {tr("day of the century"), tr("cycle since the world started")};
  const QString kind =
      QInputDialog::getItem(this, tr("Run Until"), tr("Run until the world reaches a"), kinds, 0, false, &chosen);
  if (!chosen) return;
  const bool day = kind == kinds[0];
  const control_clock now = control_time(fWorld.get());
  const int value = QInputDialog::getInt(
      this, tr("Run Until"),
      day ? tr("Day (the world is at day %1):").arg(now.day)
          : tr("Cycle (the world is at cycle %1):").arg(runner.worldCycles()),
      day ? now.day + 1 : static_cast<int>(std::min<uint64_t>(runner.worldCycles() + 1200, 2000000000)), 0,
      day ? 36399 : 2000000000, 1, &chosen);
  if (!chosen) return;
  if (day) {
    runUntilDay(static_cast<uint32_t>(value));
  } else {
    runUntilCycle(static_cast<uint64_t>(value));
  }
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

void ZelvoWindow::menuControlBrainMode(uint8_t mode) {
  control_brain_mode(fWorld.get(), mode);
  syncControlMenu();
}

void ZelvoWindow::menuControlSpeed(int cycles) {
  runner.setSpeed(cycles);
  syncControlMenu();
  updateIdle();
}

void ZelvoWindow::menuControlRecordMovie() {
  if (movie->recording()) {
    movie->stop();
    return;
  }
  bool chosen = false;
  const int every = QInputDialog::getInt(this, tr("Record Movie"),
                                         tr("A frame every K cycles (0: one frame a tick, as the views show it):"), 0,
                                         0, 1000000, 1, &chosen);
  QString path;
  if (chosen) path = file_commands->chooseSave(tr("Record Movie"), MOVIE_FILTER, QStringLiteral("gif"));
  if (path.isEmpty() || !movie->start(path, every, runner.worldCycles())) action("recordMovie")->setChecked(false);
}

void ZelvoWindow::aboutScreen() {
  local_pause = 1;
  control_about(fWorld.get(), "Linux Qt", "Tarsil Interface");
  syncControlMenu();
  terrain->showBuffer();
  updateStatus();
  updateIdle();
}

QString ZelvoWindow::aboutText() {
  return tr("<h3>Zelvo Ape Simulation</h3>"
            "<p>Version %1, of %2.</p>"
            "<p>Copyright 2026 the Zelvo developers. MIT licence.</p>"
            "<p>Apes on a generated island, each with a cellular-automaton brain. The about screen of the terrain "
            "view (Help &gt; About Screen) keeps the world's own fixed texts.</p>")
      .arg(QStringLiteral(ZELVO_VERSION), QStringLiteral(ZELVO_DATE));
}

void ZelvoWindow::aboutDialog() {
  auto* dialog = new QMessageBox(QMessageBox::NoIcon, tr("About Zelvo"), aboutText(), QMessageBox::Close, this);
  dialog->setObjectName("aboutDialog");
  dialog->setTextFormat(Qt::RichText);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
}

QString ZelvoWindow::controlsText() const {
  QString html =
      tr("<h3>Mouse and keys in the views</h3>"
         "<p>Held keys and buttons act again on every tick; a quick press acts once.</p>"
         "<table cellspacing=4>"
         "<tr><td><b>terrain view</b></td><td>Up / Down</td><td>the selected ape walks forward / back</td></tr>"
         "<tr><td></td><td>Left / Right</td><td>it turns left / right</td></tr>"
         "<tr><td></td><td>click in the top / bottom / left / right triangle</td><td>forward / back / turn</td></tr>"
         "<tr><td></td><td>right click (or Ctrl/Alt click), upper or second quarter</td><td>tilts the brain view up / "
         "down</td></tr>"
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
    const auto listed = [&html, &menu](const QList<QAction*>& actions, const QString& within,
                                       const auto& self) -> void {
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
  html +=
      tr("</table><h3>Instruments of the terrain view</h3><ul>"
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

void ZelvoWindow::saveSettings() const { front_settings_save(*this); }

void ZelvoWindow::restoreSettings() {
  front_settings_restore(*this);
  syncControlMenu();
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

// A dock opened at the side takes its width from the views; the window grows by what
// they lost, as far as its screen's available area allows, so that fitted views keep
// their size. A dock that joins another one at the side, or floats, takes no width.
void ZelvoWindow::makeRoomFor(QDockWidget* side) {
  if (isMaximized() || isFullScreen() || side->isFloating()) return;
  const int before = centralWidget()->width();
  QTimer::singleShot(0, this, [this, side, before] {
    if (!side->isVisible() || side->isFloating()) return;
    layout()->activate();
    const int lost = before - centralWidget()->width();
    const QScreen* shown_on = screen();
    if (lost <= 0 || shown_on == nullptr) return;
    const int frame = frameGeometry().width() - geometry().width();
    const int room = shown_on->availableGeometry().width() - frame;
    if (width() < room) resize(std::min(width() + lost, room), height());
  });
}

void ZelvoWindow::closeEvent(QCloseEvent* event) {
  if (!askUnsaved(tr("quitting"))) {
    event->ignore();
    return;
  }
  saveSettings();
  QMainWindow::closeEvent(event);
}
