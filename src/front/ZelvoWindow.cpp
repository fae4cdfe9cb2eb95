// The main window: world start, the tick schedule, menus and their commands, file
// dialogs, status bar, population chart, recent files and dropped files.
#include "front/ZelvoWindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QSaveFile>
#include <QSettings>
#include <QStatusBar>
#include <QtCharts/QLineSeries>
#include <new>

#include "control/census.h"
#include "control/control.h"
#include "front/PopulationChart.h"
#include "front/ZelvoView.h"
#include "front/front_file.h"
#include "front/front_logic.h"

namespace {
constexpr int64_t TICK_NS = 1000000000 / 120;        // one tick of the 1/120 s schedule
constexpr int64_t FASTEST_BUDGET_NS = TICK_NS * 3 / 4;  // leaves the rest to events
constexpr int64_t STATUS_EVERY_NS = 250000000;  // the status bar's refresh
constexpr int64_t RATE_WINDOW_NS = 1000000000;   // the rate and tick times' window
constexpr int RECENT_MAXIMUM = 8;
const QString SIMULATION_FILTER = QStringLiteral("Simulation files (*.txt);;All files (*)");
const QString SCRIPT_FILTER = QStringLiteral("Scripts (*.zs *.txt);;All files (*)");
const QString XML_FILTER = QStringLiteral("XML files (*.xml);;All files (*)");
const QString PNG_FILTER = QStringLiteral("PNG images (*.png)");
}  // namespace

ZelvoWindow::ZelvoWindow(uint32_t seed, QWidget* parent) : QMainWindow(parent), fWorld(control_new()) {
  if (fWorld == nullptr) throw std::bad_alloc();
  setWindowTitle(tr("Zelvo"));
  setAcceptDrops(true);

  QWidget* centre = new QWidget(this);
  QHBoxLayout* row = new QHBoxLayout(centre);
  terrain = new BasicOpenGLView(fWorld.get(), CONTROL_TERRAIN_SIZE, centre);
  map = new BasicOpenGLView(fWorld.get(), CONTROL_MAP_SIZE, centre);
  row->addWidget(terrain, 0, Qt::AlignTop);
  row->addWidget(map, 0, Qt::AlignTop);
  row->setSizeConstraint(QLayout::SetFixedSize);
  setCentralWidget(centre);

  population = new PopulationChart;
  dock = new QDockWidget(tr("Population"), this);
  dock->setObjectName("population");
  dock->setWidget(population);
  addDockWidget(Qt::BottomDockWidgetArea, dock);

  clock_label = new QLabel(this);
  population_label = new QLabel(this);
  rate_label = new QLabel(this);
  statusBar()->addPermanentWidget(clock_label);
  statusBar()->addPermanentWidget(population_label);
  statusBar()->addPermanentWidget(rate_label);

  chooseOpen = [this](const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileNames(this, title, QString(), filter);
  };
  chooseSave = [this](const QString& title, const QString& filter, const QString& suffix) {
    QFileDialog dialog(this, title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().first()
               : QString();
  };

  buildMenus();
  terrain->setFocus();
  startWorld(seed);

  animation.setTimerType(Qt::PreciseTimer);
  animation.setInterval(8);  // a little faster than the schedule, which drops extras
  connect(&animation, &QTimer::timeout, this, &ZelvoWindow::animationTimer);
  clock.start();
  rate_clock.start();
  animation.start();
}

ZelvoWindow::~ZelvoWindow() = default;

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
  add(file, "open", tr("&Open..."), QKeySequence(tr("Ctrl+O")), [this] { menuFileOpen(); });
  add(file, "openScript", tr("Open &Script..."), QKeySequence(tr("Ctrl+Shift+O")),
      [this] { menuFileOpenScript(); });
  recent_menu = file->addMenu(tr("Open &Recent"));
  recent_menu->setObjectName("recent");
  file->addSeparator();
  add(file, "saveAs", tr("Save &As..."), QKeySequence(tr("Ctrl+Shift+S")), [this] { menuFileSaveAs(); });
  add(file, "saveAsXML", tr("Save As &XML..."), QKeySequence(tr("Ctrl+Shift+X")),
      [this] { menuFileSaveAsXML(); });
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

  QMenu* help = menuBar()->addMenu(tr("&Help"));
  add(help, "about", tr("&About Zelvo"), QKeySequence(Qt::Key_F1), [this] { aboutDialog(); })
      ->setMenuRole(QAction::AboutRole);

  rebuildRecentMenu();
  syncControlMenu();
}

// The check marks follow the flags, whichever way the flags were changed.
void ZelvoWindow::syncControlMenu() {
  action("pause")->setChecked(local_pause == 1);
  action("noWeather")->setChecked(local_weather == 0);
  action("step")->setEnabled(local_pause == 1);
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

void ZelvoWindow::tick() {
  QElapsedTimer took;
  took.start();
  const double now = front_wall_clock();  // read first, as the views' clock
  terrain->animationTimer();
  map->animationTimer();
  runCycles(front_ticks(now));
  terrain->showBuffer();
  map->showBuffer();
  sampleChart();
  const int64_t spent = took.nsecsElapsed();
  rate_tick_ns += spent;
  if (spent > rate_worst_ns) rate_worst_ns = spent;
  rate_ticks++;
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

QString ZelvoWindow::rateText() const {
  const QString tick = tr("tick %1 ms (worst %2)").arg(tick_milliseconds, 0, 'f', 2).arg(worst_tick_milliseconds, 0, 'f', 2);
  if (local_pause == 1) return tr("Paused, %1").arg(tick);
  return tr("%1 cycles/s, %2").arg(cycles_per_second, 0, 'f', 0).arg(tick);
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
  clock_label->setText(clockText());
  population_label->setText(populationText());
  rate_label->setText(rateText());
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

void ZelvoWindow::reportFailure(const QString& reason) {
  statusBar()->showMessage(reason, 15000);
}

void ZelvoWindow::menuFileNew() {
  if (NewBlock != 0) return;
  generator = front_next_generator(generator);
  NewBlock = 1;
  control_init(fWorld.get(), control_start::new_island, front_new_seed(generator, front_wall_clock()));
  NewBlock = 0;
  worldRestarted();
}

void ZelvoWindow::menuFileOpen() {
  const QStringList paths = chooseOpen(tr("Open Simulation"), SIMULATION_FILTER);
  if (!paths.isEmpty()) openSimulations(paths);
}

void ZelvoWindow::menuFileOpenScript() {
  const QStringList paths = chooseOpen(tr("Open Script"), SCRIPT_FILTER);
  if (!paths.isEmpty()) openScripts(paths);
}

void ZelvoWindow::menuFileSaveAs() {
  const QString path = chooseSave(tr("Save Simulation"), SIMULATION_FILTER, QStringLiteral("txt"));
  if (!path.isEmpty()) saveSimulation(path);
}

void ZelvoWindow::menuFileSaveAsXML() {
  const QString path = chooseSave(tr("Save As XML"), XML_FILTER, QStringLiteral("xml"));
  if (!path.isEmpty()) saveXML(path);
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
    if (simulation) worldRestarted();
    const QString name = QFileInfo(path).fileName();
    const QString done = simulation ? tr("Opened %1").arg(name) : tr("Script %1 loaded").arg(name);
    // What the reader noticed stays longer, like a failure's reason.
    if (notes.isEmpty()) {
      statusBar()->showMessage(done, 5000);
    } else {
      statusBar()->showMessage(done + QStringLiteral("; ") + notes.join(QStringLiteral("; ")), 15000);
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
    statusBar()->showMessage(tr("Saved %1").arg(QFileInfo(path).fileName()), 5000);
  } else {
    reportFailure(failure);
  }
}

void ZelvoWindow::saveXML(const QString& path) {
  QString failure;
  if (prim_menuFileSaveAsXML(fWorld.get(), path, &failure)) {
    statusBar()->showMessage(tr("Saved %1").arg(QFileInfo(path).fileName()), 5000);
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
    statusBar()->showMessage(tr("Exported %1").arg(QFileInfo(path).fileName()), 5000);
    return;
  }
  QApplication::beep();
  reportFailure(tr("Cannot write %1: %2").arg(QFileInfo(path).fileName(), file.errorString()));
}

void ZelvoWindow::menuControlPause() {
  local_pause = static_cast<uint8_t>(1 - local_pause);
  syncControlMenu();
  updateStatus();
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

void ZelvoWindow::menuControlNext() { control_key(fWorld.get(), CONTROL_TERRAIN_VIEW, CONTROL_KEY_NEXT); }
void ZelvoWindow::menuControlPrevious() { control_key(fWorld.get(), CONTROL_TERRAIN_VIEW, CONTROL_KEY_PREVIOUS); }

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
