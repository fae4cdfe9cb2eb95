// Dropped files: the drag is taken when it carries local files, and the drop opens
// simulations and scripts in their turn.
#include "front/FileDrops.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include "front/FileCommands.h"
#include "front/front_file.h"

namespace {
QStringList front_local_files(const QMimeData* data) {
  QStringList paths;
  if (data == nullptr || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths.append(url.toLocalFile());
  }
  return paths;
}
}  // namespace

FileDrops::FileDrops(QWidget* target, FileCommands* files) : QObject(target), fFiles(files) {
  target->setAcceptDrops(true);
  target->installEventFilter(this);
}

bool FileDrops::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::DragEnter) {
    auto* enter = static_cast<QDragEnterEvent*>(event);
    if (!front_local_files(enter->mimeData()).isEmpty()) enter->acceptProposedAction();
    return true;
  }
  if (event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(event);
    const QStringList paths = front_local_files(drop->mimeData());
    if (paths.isEmpty()) return true;
    drop->acceptProposedAction();
    QStringList simulations;
    QStringList scripts;
    for (const QString& path : paths) (front_is_simulation_file(path) ? simulations : scripts).append(path);
    // A dropped simulation replaces the world: unsaved changes are asked about first.
    if (!simulations.isEmpty() && fFiles->mayReplaceWorld(QObject::tr("opening the dropped file"))) {
      fFiles->openSimulations(simulations);
    }
    if (!scripts.isEmpty()) fFiles->openScripts(scripts);
    return true;
  }
  return QObject::eventFilter(watched, event);
}
