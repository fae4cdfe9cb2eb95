// The File menu's commands: the dialogs, the reading thread with its note and Cancel,
// what each opened file did to the world, and the writers behind the Save commands.
#include "front/FileCommands.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <thread>

#include "front/PopulationChart.h"
#include "front/ZelvoWindow.h"
#include "front/front_file.h"

// Turns File menu choices into reads and writes of the window's world. Paths to open go into one
// queue; startNext gives the first to a detached thread, and poll, driven by a timer on the
// window's side, hands the finished bytes to take and starts the next. The shared job pointer is
// the state that matters: non-null means a read is under way, and clearing it is how a read is
// abandoned. Only take and the save methods move the current file and the saved mark, and they do
// so after success. The open methods never ask about unsaved changes themselves, so a caller must
// ask first.
const QString FileCommands::OPEN_FILTER =
    QStringLiteral("Simulation files and checkpoints (*.txt *.zck);;All files (*)");
const QString FileCommands::SAVE_FILTER = QStringLiteral("Simulation files (*.txt);;All files (*)");
const QString FileCommands::CHECKPOINT_FILTER = QStringLiteral("Checkpoints (*.zck);;All files (*)");

namespace {
const QString SCRIPT_FILTER = QStringLiteral("Scripts (*.zs *.txt);;All files (*)");
const QString XML_FILTER = QStringLiteral("XML files (*.xml);;All files (*)");
const QString PNG_FILTER = QStringLiteral("PNG images (*.png)");
const QString CSV_FILTER = QStringLiteral("CSV tables (*.csv);;All files (*)");
constexpr int POLL_MS = 15;  // how often the window looks whether a read has ended
}  // namespace

// The reading thread fills `input` and then sets `done`; the window reads `input`
// only after it saw `done`. A cancelled job is left to its thread, which ends when
// its read does (at most the input wait) and frees it.
struct FileCommands::read_job {
  control_input_file input{};
  // Stored with release and loaded with acquire, so a window that sees true also sees everything
  // the thread wrote to input.
  std::atomic<bool> done{false};
};

// Builds the hidden progress row and the default choosers. The widgets belong to the status bar
// and the timer to this object, so nothing here deletes them. The timer is set up but not started;
// startNext does that when there is a file to read.
FileCommands::FileCommands(ZelvoWindow* window, QStatusBar* bar)
    : QObject(window),
      fWindow(window),
      watch(new QTimer(this)),
      progress(new QWidget(bar)),
      progress_label(new QLabel(progress)),
      cancel_button(new QPushButton(tr("Cancel"), progress)) {
  auto* row = new QHBoxLayout(progress);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(progress_label);
  row->addWidget(cancel_button);
  cancel_button->setObjectName("cancelReading");
  cancel_button->setToolTip(tr("Stop reading: the world stays as it is"));
  bar->addPermanentWidget(progress);
  // An explicit hide keeps the row out of sight when the status bar itself is shown; startNext
  // shows it.
  progress->hide();
  connect(cancel_button, &QPushButton::clicked, this, &FileCommands::cancelReading);
  watch->setInterval(POLL_MS);
  connect(watch, &QTimer::timeout, this, &FileCommands::poll);

  chooseOpen = [window](const QString& title, const QString& filter) {
    const QStringList names = QFileDialog::getOpenFileNames(window, title, folder(), filter);
    if (!names.isEmpty()) noteFolder(names.first());
    return names;
  };
  chooseSave = [window](const QString& title, const QString& filter, const QString& suffix) {
    // A dialog object rather than Qt's static save function, because only the object takes a
    // default suffix: with "txt", a typed name "run" comes back as "run.txt".
    QFileDialog dialog(window, title, folder(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    const QString name = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                             ? dialog.selectedFiles().first()
                             : QString();
    if (!name.isEmpty()) noteFolder(name);
    return name;
  };
}

// Does not wait for a read in progress. The thread captured its own share of the job and copies of
// the path and limits, never this object, so it may outlive it.
FileCommands::~FileCommands() = default;

QString FileCommands::folder() { return QSettings().value(QStringLiteral("lastFolder")).toString(); }

// Stores the folder without the file name: /data/runs/a.txt leaves /data/runs for the next dialog.
void FileCommands::noteFolder(const QString& path) {
  QSettings().setValue(QStringLiteral("lastFolder"), QFileInfo(path).absolutePath());
}

bool FileCommands::mayReplaceWorld(const QString& what) { return fWindow->askUnsaved(what); }

void FileCommands::menuFileOpen() {
  // Asked before the dialog, so a refusal costs no choosing, and once for all the files chosen.
  if (!mayReplaceWorld(tr("opening another file"))) return;
  const QStringList paths = chooseOpen(tr("Open Simulation"), OPEN_FILTER);
  if (!paths.isEmpty()) openSimulations(paths);
}

void FileCommands::menuFileOpenScript() {
  const QStringList paths = chooseOpen(tr("Open Script"), SCRIPT_FILTER);
  if (!paths.isEmpty()) openScripts(paths);
}

void FileCommands::menuFileSave() {
  // An empty path means the world has no file yet; the kind is looked at only when there is one.
  if (current_file.isEmpty()) {
    menuFileSaveAs();
  } else if (current_kind == kind::checkpoint) {
    saveCheckpoint(current_file);
  } else {
    saveSimulation(current_file);
  }
}

void FileCommands::menuFileSaveAs() {
  const QString path = chooseSave(tr("Save Simulation"), SAVE_FILTER, QStringLiteral("txt"));
  if (path.isEmpty()) return;
  // A native file under a checkpoint's name would be taken for one by every reader's
  // user: that name belongs to Save Checkpoint.
  if (path.endsWith(QStringLiteral(".zck"), Qt::CaseInsensitive)) {
    QApplication::beep();
    fWindow->note(tr("Not saved: %1 is a checkpoint's name; File > Save Checkpoint... writes checkpoints")
                      .arg(QFileInfo(path).fileName()),
                  true);
    return;
  }
  // Reached only with a name that is neither empty nor a checkpoint's; the kind becomes native
  // once the write succeeds.
  saveSimulation(path);
}

void FileCommands::menuFileSaveAsXML() {
  const QString path = chooseSave(tr("Save As XML"), XML_FILTER, QStringLiteral("xml"));
  if (!path.isEmpty()) saveXML(path);
}

void FileCommands::menuFileSaveCheckpoint() {
  const QString path = chooseSave(tr("Save Checkpoint"), CHECKPOINT_FILTER, QStringLiteral("zck"));
  if (!path.isEmpty()) saveCheckpoint(path);
}

void FileCommands::menuFileExportViews() {
  const QString path = chooseSave(tr("Export Views"), PNG_FILTER, QStringLiteral("png"));
  if (!path.isEmpty()) exportViews(path);
}

void FileCommands::menuFileExportChart(bool csv) {
  const QString path = csv ? chooseSave(tr("Export Population as CSV"), CSV_FILTER, QStringLiteral("csv"))
                           : chooseSave(tr("Export Population Chart as PNG"), PNG_FILTER, QStringLiteral("png"));
  if (!path.isEmpty()) exportChart(path, csv);
}

void FileCommands::exportChart(const QString& path, bool csv) {
  PopulationChart* chart = fWindow->chart();
  // Both writers report by text: empty for success, otherwise the reason, which goes into the
  // note.
  const QString failure = csv ? chart->saveCsv(path) : chart->savePng(path);
  const QString name = QFileInfo(path).fileName();
  if (failure.isEmpty()) {
    fWindow->note(tr("Exported the population chart to %1").arg(name), false);
  } else {
    QApplication::beep();
    fWindow->note(tr("Cannot write %1: %2").arg(name, failure), true);
  }
}

void FileCommands::openSimulations(const QStringList& paths) { queue(paths, true); }

void FileCommands::openScripts(const QStringList& paths) { queue(paths, false); }

// Adds to whatever is already waiting, so files from several calls are read in the order they
// came.
void FileCommands::queue(const QStringList& paths, bool simulation) {
  for (const QString& path : paths) queued.append({path, simulation});
  // With a job under way nothing is started here; poll goes on to the new entries when that job
  // ends. This keeps it to one read at a time.
  if (job == nullptr) startNext();
  if (wait_for_reads) finishReads(-1);
}

QString FileCommands::readingName() const { return job != nullptr ? QFileInfo(now.path).fileName() : QString(); }

// Call only when no job is under way, as it overwrites both now and job. With an empty queue it
// puts the row and the timer to rest instead.
void FileCommands::startNext() {
  if (queued.isEmpty()) {
    progress->hide();
    watch->stop();
    return;
  }
  now = queued.takeFirst();
  job = std::make_shared<read_job>();
  // Worked out here, on the window's side, and copied into the thread, which therefore never
  // touches the world.
  const front_limits limits = front_limits_of(fWindow->simulation(), now.simulation);
  std::thread([job = job, path = now.path, limits] {
    job->input = front_read_file(path, limits, CONTROL_INPUT_WAIT_MS);
    job->done.store(true, std::memory_order_release);
  }).detach();
  progress_label->setText(tr("Reading %1\u2026").arg(QFileInfo(now.path).fileName()));
  progress->show();
  watch->start();
}

// The step from reading thread to world. It returns at once while the read goes on, so the timer
// can call it freely.
void FileCommands::poll() {
  if (job == nullptr || !job->done.load(std::memory_order_acquire)) return;
  // The local share keeps the input alive while take works on it, and job is already null by then,
  // so reading() answers false during the handover.
  const std::shared_ptr<read_job> finished = std::move(job);
  job = nullptr;
  take(now, finished->input);
  // Comes after take because it replaces now, which take holds by reference.
  startNext();
}

// Blocks the calling thread, so the timer cannot fire meanwhile and poll is called by hand. Each
// poll may start the next file, so the loop ends only when the queue is empty too.
bool FileCommands::finishReads(int ms) {
  QElapsedTimer waited;
  waited.start();
  while (job != nullptr) {
    // A negative limit waits without end. The limit is tested before the done flag, so with 0 any
    // job still held gives false at once.
    if (ms >= 0 && waited.elapsed() >= ms) return false;
    if (job->done.load(std::memory_order_acquire)) {
      poll();
    } else {
      QThread::msleep(1);
    }
  }
  return true;
}

void FileCommands::cancelReading() {
  if (job == nullptr) return;
  const QString name = QFileInfo(now.path).fileName();
  // Counted before the queue is cleared, for the note below.
  const qsizetype dropped = queued.size();
  job = nullptr;  // the thread keeps its share until its read ends
  // Must come before startNext, which would otherwise begin the next waiting file; with nothing
  // queued it hides the row and stops the timer.
  queued.clear();
  startNext();
  fWindow->note(
      dropped == 0
          ? tr("Reading %1 cancelled; the world is as it was").arg(name)
          : tr("Reading %1 cancelled, and the %2 files after it; the world is as it was").arg(name).arg(dropped),
      false);
}

// What the file did, as the message log tells it.
void FileCommands::take(const pending& file, control_input_file& input) {
  world* w = fWindow->simulation();
  QStringList notes;
  // The readers change the bytes in place: what the script pane and the count of
  // being records need is copied first.
  const QByteArray contents(reinterpret_cast<const char*>(input.bytes.data()),
                            static_cast<qsizetype>(input.bytes.size()));
  // Taken before the load so that a checkpoint's genetics can be compared with those the world had
  // until now.
  const control_summary before = control_summarise(w);
  const front_taken taken = front_take(w, file.path, file.simulation, input, &notes);
  // The script pane gets any script whose bytes were read, even one that was refused, along with
  // how far it got; a failed read leaves the pane alone.
  if (!file.simulation && input.result == control_input_result::read) {
    fWindow->scriptRead(QFileInfo(file.path).absoluteFilePath(), contents, taken.lines, taken.accepted);
  }
  // A refused file changes neither the current file or script nor the saved mark.
  if (!taken.accepted) {
    fWindow->note(taken.failure, true);
    return;
  }
  emit used(file.path);
  const QString name = QFileInfo(file.path).fileName();
  if (!file.simulation) {
    script_name = name;
    script_path = QFileInfo(file.path).absoluteFilePath();
    fWindow->scriptChanged();
    fWindow->note(notes.isEmpty() ? tr("Script %1 loaded").arg(name)
                                  : tr("Script %1 loaded; %2").arg(name, notes.join(QStringLiteral("; "))),
                  !notes.isEmpty());
    return;
  }
  setCurrent(file.path, taken.checkpoint ? kind::checkpoint : kind::native);
  if (taken.checkpoint) {
    const control_summary after = control_summarise(w);
    // True only when both genetics entries are the same before and after the load.
    fWindow->worldResumed(before.genetics[0] == after.genetics[0] && before.genetics[1] == after.genetics[1]);
  } else {
    fWindow->worldRestarted();
  }
  // Set after the window has been told of the new world, so that the cycle count stored is the one
  // it reports from then on.
  markSaved();
  if (taken.checkpoint) {
    fWindow->note(tr("Opened checkpoint %1").arg(name), false);
    return;
  }
  // The load keeps the beings it could read; say so when that is not all of them.
  const front_file_beings held = front_count_beings(contents);
  const uint32_t read = control_population(w);
  if (!notes.isEmpty()) {  // the reader's own words on what it stopped at or kept
    fWindow->note(tr("Opened simulation file %1; %2").arg(name, notes.join(QStringLiteral("; "))), true);
  } else if (held.records > 0 && read < static_cast<uint32_t>(held.records)) {
    // The first reason that fits is given. With 10 records, the last unclosed, and 9 beings read,
    // 9 + 1 is 10 and the file ended early. With 10 closed records, 8 read and room for 8, the
    // capacity is named. Otherwise the cause stays general.
    const QString why = !held.last_closed && read + 1 == static_cast<uint32_t>(held.records)
                            ? tr("the file ends inside a being record")
                        : static_cast<uint32_t>(held.records) > control_capacity(w)
                            ? tr("the world holds at most %1").arg(control_capacity(w))
                            : tr("the rest could not be read");
    fWindow->note(tr("Opened %1: read %2 of %3 beings; %4").arg(name).arg(read).arg(held.records).arg(why), true);
  } else {
    fWindow->note(tr("Opened simulation file %1: %2 beings").arg(name).arg(read), false);
  }
}

void FileCommands::setCurrent(const QString& path, kind k) {
  current_file = path;
  current_kind = k;
  emit currentChanged(path);
}

void FileCommands::clearCurrentFile() { setCurrent(QString(), kind::native); }

// An empty path still gives a display name, which tells a script typed in the pane from no script
// at all; scriptGone clears both.
void FileCommands::setScript(const QString& path) {
  script_path = path;
  script_name = path.isEmpty() ? tr("the script pane's text") : QFileInfo(path).fileName();
}

void FileCommands::scriptGone() {
  script_name.clear();
  script_path.clear();
}

// Compares for difference, not for more, so a cycle count lower than the saved one counts as a
// change as well.
bool FileCommands::unsaved() const { return changed_by_input || fWindow->worldCycles() != saved_cycles; }

void FileCommands::markSaved() {
  saved_cycles = fWindow->worldCycles();
  changed_by_input = false;
}

void FileCommands::saveSimulation(const QString& path) {
  QString failure;
  // On failure the current file and the saved mark stay as they were, so the changes still count
  // as unsaved.
  if (prim_menuFileSaveAs(fWindow->simulation(), path, &failure)) {
    emit used(path);
    setCurrent(path, kind::native);
    markSaved();
    fWindow->note(tr("Saved %1").arg(QFileInfo(path).fileName()), false);
  } else {
    fWindow->note(failure, true);
  }
}

void FileCommands::saveXML(const QString& path) {
  QString failure;
  // XML is an export: the current file, the recent files and the saved mark are left alone.
  if (prim_menuFileSaveAsXML(fWindow->simulation(), path, &failure)) {
    fWindow->note(tr("Saved %1").arg(QFileInfo(path).fileName()), false);
  } else {
    fWindow->note(failure, true);
  }
}

// A checkpoint saved becomes the current file, so that Save writes it again.
void FileCommands::saveCheckpoint(const QString& path) {
  QString failure;
  if (prim_menuFileSaveCheckpoint(fWindow->simulation(), path, &failure)) {
    emit used(path);
    setCurrent(path, kind::checkpoint);
    markSaved();
    fWindow->note(tr("Saved checkpoint %1").arg(QFileInfo(path).fileName()), false);
  } else {
    fWindow->note(failure, true);
  }
}

// Both views as displayed, side by side, replacing the file whole or not at all.
void FileCommands::exportViews(const QString& path) {
  QSaveFile file(path);
  // Each step runs only if the one before succeeded. Until commit the data sits in a temporary
  // file, so a failed encode leaves an existing file at that path untouched.
  const bool written = file.open(QIODevice::WriteOnly) && fWindow->viewsImage().save(&file, "PNG") && file.commit();
  if (written) {
    fWindow->note(tr("Exported %1").arg(QFileInfo(path).fileName()), false);
    return;
  }
  QApplication::beep();
  fWindow->note(tr("Cannot write %1: %2").arg(QFileInfo(path).fileName(), file.errorString()), true);
}
