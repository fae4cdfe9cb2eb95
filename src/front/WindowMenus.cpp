// The table of the window's actions and the builder of its menus and toolbar.
#include "front/WindowMenus.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <map>

#include "front/FileCommands.h"
#include "front/ZelvoView.h"
#include "front/ZelvoWindow.h"

namespace {
using W = ZelvoWindow;
// Describes the window's actions in one constant table and builds the menus and the toolbar from
// it. front_menus_build() walks the rows in order, so their order is the menu order; it opens
// submenus and check groups when a row first needs them, and connects each command to the function
// in its row. The toolbar comes afterwards, because it reuses the finished actions, looked up by
// name, and makes none of its own. A name in the toolbar lists must therefore match a row of the
// table.
constexpr front_check NO = front_check::none;
constexpr front_row CMD = front_row::command;

// Every shortcut differs from every other (a test walks them all), and none takes an
// arrow key, which the views read.
constexpr front_action ACTIONS[] = {
    {front_menu::file, nullptr, "new", "&New", "Ctrl+N", NO, CMD, false, [](W& w, bool) { w.menuFileNew(); }},
    {front_menu::file, nullptr, "newWorld", "New &World...", "Ctrl+Shift+N", NO, CMD, false,
     [](W& w, bool) { w.menuFileNewWorld(); }},
    {front_menu::file, nullptr, "open", "&Open...", "Ctrl+O", NO, CMD, false,
     [](W& w, bool) { w.files()->menuFileOpen(); }},
    {front_menu::file, nullptr, "openScript", "Open &Script...", "Ctrl+Shift+O", NO, CMD, false,
     [](W& w, bool) { w.files()->menuFileOpenScript(); }},
    {front_menu::file, nullptr, "recent", "Open &Recent", "", NO, front_row::recent, false, nullptr},
    {front_menu::file, nullptr, "save", "&Save", "Ctrl+S", NO, CMD, true,
     [](W& w, bool) { w.files()->menuFileSave(); }},
    {front_menu::file, nullptr, "saveAs", "Save &As...", "Ctrl+Shift+S", NO, CMD, false,
     [](W& w, bool) { w.files()->menuFileSaveAs(); }},
    {front_menu::file, nullptr, "saveAsXML", "Save As &XML...", "Ctrl+Shift+X", NO, CMD, false,
     [](W& w, bool) { w.files()->menuFileSaveAsXML(); }},
    {front_menu::file, nullptr, "saveCheckpoint", "Save &Checkpoint...", "Ctrl+Shift+K", NO, CMD, false,
     [](W& w, bool) { w.files()->menuFileSaveCheckpoint(); }},
    {front_menu::file, nullptr, "exportViews", "&Export Views as PNG...", "Ctrl+E", NO, CMD, false,
     [](W& w, bool) { w.files()->menuFileExportViews(); }},
    {front_menu::file, nullptr, "exportChartCsv", "Export Population as CS&V...", "", NO, CMD, false,
     [](W& w, bool) { w.files()->menuFileExportChart(true); }},
    {front_menu::file, nullptr, "exportChartPng", "Export Population C&hart as PNG...", "", NO, CMD, false,
     [](W& w, bool) { w.files()->menuFileExportChart(false); }},
    {front_menu::file, nullptr, "quit", "&Quit", "Ctrl+Q", NO, CMD, true, [](W& w, bool) { w.close(); }},

    {front_menu::control, nullptr, "pause", "&Pause", "Space", front_check::toggle, CMD, false,
     [](W& w, bool) { w.menuControlPause(); }},
    {front_menu::control, nullptr, "noWeather", "No &Weather", "Ctrl+Shift+W", front_check::toggle, CMD, false,
     [](W& w, bool) { w.menuControlNoWeather(); }},
    {front_menu::control, nullptr, "step", "S&tep", ".", NO, CMD, false, [](W& w, bool) { w.menuControlStep(); }},
    {front_menu::control, "&Speed", "speed1", "&1x", "Ctrl+1", front_check::speed, CMD, false,
     [](W& w, bool) { w.menuControlSpeed(1); }},
    {front_menu::control, "&Speed", "speed2", "&2x", "Ctrl+2", front_check::speed, CMD, false,
     [](W& w, bool) { w.menuControlSpeed(2); }},
    {front_menu::control, "&Speed", "speed4", "&4x", "Ctrl+3", front_check::speed, CMD, false,
     [](W& w, bool) { w.menuControlSpeed(4); }},
    {front_menu::control, "&Speed", "speed16", "16&x", "Ctrl+4", front_check::speed, CMD, false,
     [](W& w, bool) { w.menuControlSpeed(16); }},
    {front_menu::control, "&Speed", "speedFastest", "As &Fast as Possible", "Ctrl+5", front_check::speed, CMD, false,
     [](W& w, bool) { w.menuControlSpeed(ZelvoWindow::SPEED_FASTEST); }},
    {front_menu::control, nullptr, "stepCycles", "Step &N Cycles...", "Ctrl+J", NO, CMD, false,
     [](W& w, bool) { w.menuControlStepCycles(); }},
    {front_menu::control, nullptr, "runUntil", "Run &Until...", "Ctrl+U", NO, CMD, false,
     [](W& w, bool) { w.menuControlRunUntil(); }},
    {front_menu::control, nullptr, "next", "&Next Ape", "PgDown", NO, CMD, true,
     [](W& w, bool) { w.menuControlNext(); }},
    {front_menu::control, nullptr, "previous", "P&revious Ape", "PgUp", NO, CMD, false,
     [](W& w, bool) { w.menuControlPrevious(); }},
    {front_menu::control, nullptr, "stopScript", "Stop S&cript", "Ctrl+Shift+T", NO, CMD, true,
     [](W& w, bool) { w.menuControlStopScript(); }},
    {front_menu::control, nullptr, "recordMovie", "Record &Movie...", "Ctrl+Shift+R", front_check::toggle, CMD, false,
     [](W& w, bool) { w.menuControlRecordMovie(); }},
    {front_menu::control, nullptr, "justFear", "Just &Fear", "Ctrl+Shift+F", front_check::brain, CMD, true,
     [](W& w, bool) { w.menuControlBrainMode(1); }},
    {front_menu::control, nullptr, "justDesire", "Just &Desire", "Ctrl+Shift+D", front_check::brain, CMD, false,
     [](W& w, bool) { w.menuControlBrainMode(2); }},
    {front_menu::control, nullptr, "normalBrain", "Normal &Brain", "Ctrl+Shift+B", front_check::brain, CMD, false,
     [](W& w, bool) { w.menuControlBrainMode(3); }},

    {front_menu::view, nullptr, "populationChart", "&Population Chart", "Ctrl+Shift+P", NO, front_row::dock, false,
     nullptr},
    {front_menu::view, nullptr, "messageLog", "&Message Log", "Ctrl+Shift+M", NO, front_row::dock, false, nullptr},
    {front_menu::view, nullptr, "inspector", "&Inspector and Apes Table", "Ctrl+Shift+I", NO, front_row::dock, false,
     nullptr},
    {front_menu::view, nullptr, "scriptPane", "&Script Pane", "Ctrl+Shift+E", NO, front_row::dock, false, nullptr},
    {front_menu::view, nullptr, "parametersDock", "P&arameters", "Ctrl+Shift+A", NO, front_row::dock, false, nullptr},
    {front_menu::view, nullptr, "zoomFit", "&Fit to Window", "Ctrl+0", front_check::zoom, CMD, true,
     [](W& w, bool) { w.menuViewZoom(ViewsPane::FIT); }},
    {front_menu::view, nullptr, "zoom1", "Zoom &1x", "Ctrl+Alt+1", front_check::zoom, CMD, false,
     [](W& w, bool) { w.menuViewZoom(1); }},
    {front_menu::view, nullptr, "zoom2", "Zoom &2x", "Ctrl+Alt+2", front_check::zoom, CMD, false,
     [](W& w, bool) { w.menuViewZoom(2); }},
    {front_menu::view, nullptr, "zoom3", "Zoom &3x", "Ctrl+Alt+3", front_check::zoom, CMD, false,
     [](W& w, bool) { w.menuViewZoom(3); }},

    {front_menu::help, nullptr, "controls", "&Controls", "Shift+F1", NO, CMD, false,
     [](W& w, bool) { w.controlsDialog(); }},
    {front_menu::help, nullptr, "aboutScreen", "About &Screen", "Ctrl+F1", NO, CMD, false,
     [](W& w, bool) { w.aboutScreen(); }},
    {front_menu::help, nullptr, "about", "&About Zelvo", "F1", NO, CMD, false, [](W& w, bool) { w.aboutDialog(); }},
};

// Indexed by front_menu, so the titles must stand in the order of that enum. The assertion below
// catches a missing title but not two that are swapped.
const char* const MENU_TITLES[] = {"&File", "&Control", "&View", "&Help"};
static_assert(std::size(MENU_TITLES) == size_t(front_menu::help) + 1, "a title for every menu");

// The toolbar: the commands used while watching, with their keys in the tooltips.
const char* const TOOL_NAMES[] = {"pause",   "step",         nullptr, "speed1",  "speed2", "speed4",
                                  "speed16", "speedFastest", nullptr, "zoomFit", "zoom1",  "zoom2"};
// Shorter words for the toolbar buttons only; the menus keep the full text. The button reads
// "Fastest" where the menu reads "As Fast as Possible".
const struct {
  const char* name;
  const char* text;
} SHORT_TEXTS[] = {{"speedFastest", "Fastest"}, {"zoomFit", "Fit"}, {"zoom1", "1:1"}, {"zoom2", "2:1"}};

// The table holds plain literals, which are translated only here, when the menus are built. A text
// without a translation comes back unchanged. The context name must match the one in the
// translation files.
QString front_tr(const char* text) { return QCoreApplication::translate("ZelvoWindow", text); }
}  // namespace

// The span points at a constant array that lives as long as the program, so callers may keep it.
std::span<const front_action> front_actions() { return ACTIONS; }

// Meant to run once for a window, since a second run would add every menu and the toolbar again.
// The actions of the docks must exist by then, as their rows borrow them.
void front_menus_build(ZelvoWindow& window) {
  QMenu* menus[std::size(MENU_TITLES)];
  for (size_t k = 0; k < std::size(MENU_TITLES); k++) menus[k] = window.menuBar()->addMenu(front_tr(MENU_TITLES[k]));
  // The key holds the menu as well as the title, so equal titles under two menus stay two
  // submenus.
  std::map<std::pair<int, QString>, QMenu*> submenus;
  // One group for each kind of check, shared by its rows wherever they stand in the table.
  std::map<front_check, QActionGroup*> groups;
  for (const front_action& row : ACTIONS) {
    QMenu* menu = menus[size_t(row.menu)];
    // Added before the row moves into its submenu, so the separator lands in the top menu and not
    // inside the submenu.
    if (row.separator_before) menu->addSeparator();
    if (row.submenu != nullptr) {
      // A reference to the map's own slot, which is null when the key is new; assigning to it
      // stores the submenu for the rows that follow. The first "&Speed" row creates the menu and
      // the other four find it.
      QMenu*& sub = submenus[{int(row.menu), QString::fromLatin1(row.submenu)}];
      if (sub == nullptr) sub = menu->addMenu(front_tr(row.submenu));
      menu = sub;
    }
    // Only an empty, named menu is made here, and its entries are filled in elsewhere. The row has
    // no command, shortcut or check, so the rest of the loop is skipped.
    if (row.row == front_row::recent) {
      QMenu* recent = menu->addMenu(front_tr(row.text));
      recent->setObjectName(QString::fromLatin1(row.name));
      continue;
    }
    QAction* a = nullptr;
    if (row.row == front_row::dock) {
      // A dock's own toggle action is put in the menu instead of a new one, so the menu entry and
      // the dock share one checked state. Its run is null and nothing is connected.
      a = window.dockAction(QString::fromLatin1(row.name));
      a->setText(front_tr(row.text));
      menu->addAction(a);
    } else {
      a = menu->addAction(front_tr(row.text));
      // Copies the function pointer, so the connection does not depend on the loop's row. The
      // window is captured by reference, which holds because it is also the connection's context:
      // Qt drops the connection when the window is destroyed.
      const auto run = row.run;
      QObject::connect(a, &QAction::triggered, &window, [&window, run](bool checked) { run(window, checked); });
    }
    a->setObjectName(QString::fromLatin1(row.name));
    // The keys pass through translation too, so a language may choose its own. Rows with an empty
    // string get no shortcut.
    if (row.keys[0] != '\0') a->setShortcut(QKeySequence(front_tr(row.keys)));
    if (row.check != front_check::none) {
      a->setCheckable(true);
      // A toggle goes on and off by itself and must stay out of any group. The other kinds share a
      // QActionGroup, which is exclusive by default, so choosing "2x" unchecks "1x" but leaves the
      // zoom alone.
      if (row.check != front_check::toggle) {
        QActionGroup*& group = groups[row.check];
        // The window is the parent and so owns the group; the map is gone when this function
        // returns.
        if (group == nullptr) group = new QActionGroup(&window);
        group->addAction(a);
      }
    }
  }
  // On macOS these roles move the two actions into the application menu. Setting them outright
  // avoids relying on Qt's guess from the text, which a translation could upset.
  window.action(QStringLiteral("quit"))->setMenuRole(QAction::QuitRole);
  window.action(QStringLiteral("about"))->setMenuRole(QAction::AboutRole);

  QToolBar* tools = window.addToolBar(front_tr("Controls"));
  // saveState() and restoreState() recognise a toolbar by its object name, so changing it would
  // lose the position kept in the settings.
  tools->setObjectName("controls");
  tools->setMovable(false);
  for (const auto& item : SHORT_TEXTS) window.action(QString::fromLatin1(item.name))->setIconText(front_tr(item.text));
  for (const char* name : TOOL_NAMES) {
    // A null name in the list marks a gap between groups of buttons.
    if (name == nullptr) {
      tools->addSeparator();
    } else {
      tools->addAction(window.action(QString::fromLatin1(name)));
    }
  }
  // Runs after the shortcuts are set, since it reads them back from the actions. Separators are
  // among these actions too, but have no shortcut and are passed over.
  for (QAction* a : tools->actions()) {
    if (!a->shortcut().isEmpty()) {
      // Uses the full menu text without its mnemonic mark: "&Fit to Window" with Ctrl+0 becomes
      // "Fit to Window (Ctrl+0)". text() returns a copy, so the menu keeps its mnemonic.
      a->setToolTip(QStringLiteral("%1 (%2)").arg(a->text().remove(QLatin1Char('&')),
                                                  a->shortcut().toString(QKeySequence::NativeText)));
    }
  }
}
