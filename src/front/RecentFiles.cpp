// The recent files: a list of absolute paths in the settings, and their menu.
#include "front/RecentFiles.h"

#include <QFileInfo>
#include <QMenu>
#include <QSettings>

#include "front/front_file.h"

namespace {
// Keeps the list in the settings rather than in the object: files reads it afresh, add and clear
// write it, and both then call rebuild to make the menu match. The menu is also rebuilt whenever
// it is about to show, since files can vanish or change between openings.
const QString KEY = QStringLiteral("recentFiles");

// Older settings kept "s:" or "c:" (simulation or script) before each path; the kind
// is now read from the file itself.
QString front_recent_path(const QString& entry) {
  if (entry.startsWith(QStringLiteral("s:")) || entry.startsWith(QStringLiteral("c:"))) return entry.mid(2);
  return entry;
}
}  // namespace

RecentFiles::kind RecentFiles::kindOf(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return kind::missing;
  // The order decides: a file that passed both tests would count as a checkpoint, and an existing
  // file that passes neither is taken for a script.
  if (front_is_checkpoint_file(path)) return kind::checkpoint;
  if (front_is_simulation_file(path)) return kind::simulation;
  return kind::script;
}

RecentFiles::RecentFiles(QMenu* menu, QObject* parent) : QObject(parent), fMenu(menu) {
  connect(fMenu, &QMenu::aboutToShow, this, &RecentFiles::rebuild);
  // A disabled menu cannot be opened to refresh itself, so its state is set here too.
  rebuild();
}

QStringList RecentFiles::files() const {
  QStringList paths;
  for (const QString& entry : QSettings().value(KEY).toStringList()) {
    const QString path = front_recent_path(entry);
    // Dropping the prefixes can make two entries equal, as "s:/a" and "c:/a" do; the first, more
    // recent one stays.
    if (!paths.contains(path)) paths.append(path);
  }
  return paths;
}

void RecentFiles::add(const QString& path) {
  const QString entry = QFileInfo(path).absoluteFilePath();
  QStringList list = files();
  // A path already listed moves to the front instead of appearing twice.
  list.removeAll(entry);
  list.prepend(entry);
  while (list.size() > MAXIMUM) list.removeLast();
  QSettings().setValue(KEY, list);
  rebuild();
}

void RecentFiles::clear() {
  QSettings().remove(KEY);
  rebuild();
}

void RecentFiles::rebuild() {
  fMenu->clear();
  const QStringList list = files();
  for (const QString& path : list) {
    const kind now = kindOf(path);
    const QString name = QFileInfo(path).fileName();
    QString text;
    switch (now) {
      case kind::missing: text = tr("%1 (missing)").arg(name); break;
      case kind::simulation: text = tr("%1 (simulation)").arg(name); break;
      case kind::checkpoint: text = tr("%1 (checkpoint)").arg(name); break;
      case kind::script: text = tr("%1 (script)").arg(name); break;
    }
    QAction* a = fMenu->addAction(text);
    a->setToolTip(path);
    a->setData(path);
    a->setEnabled(now != kind::missing);
    // The kind is asked again at the click, as the file may have changed since the menu was built.
    connect(a, &QAction::triggered, this, [this, path] { emit chosen(path, kindOf(path)); });
  }
  if (!list.isEmpty()) {
    fMenu->addSeparator();
    QAction* clearing = fMenu->addAction(tr("Clear Menu"));
    clearing->setObjectName("clearRecent");
    connect(clearing, &QAction::triggered, this, &RecentFiles::clear);
  }
  fMenu->setEnabled(!list.isEmpty());
}
