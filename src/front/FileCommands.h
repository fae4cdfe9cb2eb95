// The File menu's commands of the desktop app: Open, Open Script, Save, Save As, Save
// As XML, Save Checkpoint and Export Views, their dialogs (which tests replace), the
// file the world came from and the kind it was, and the changes not yet saved. Files
// are read on a thread of their own, one at a time, with a note and Cancel in the
// status bar, while the world runs on; each is handed to the world when it has been
// read whole.
#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "control/control.h"

class QLabel;
class QPushButton;
class QStatusBar;
class QTimer;
class ZelvoWindow;

class FileCommands : public QObject {
  Q_OBJECT

 public:
  // The kind of file that Save writes: the kind the world was opened from or last
  // saved as (a native file when there is none).
  enum class kind : uint8_t { native, checkpoint };

  FileCommands(ZelvoWindow* window, QStatusBar* bar);
  ~FileCommands() override;

  // The file choosers; tests replace them to bypass the dialogs. Each gets a title
  // and a name filter and gives the chosen names (none when cancelled).
  std::function<QStringList(const QString&, const QString&)> chooseOpen;
  std::function<QString(const QString&, const QString&, const QString&)> chooseSave;

  // The name filters of the dialogs. A native simulation file is only ever offered
  // as one: checkpoints have their own command and filter.
  static const QString OPEN_FILTER;
  static const QString SAVE_FILTER;
  static const QString CHECKPOINT_FILTER;

  void menuFileOpen();
  void menuFileOpenScript();
  // Writes the current file as the kind it is (a checkpoint stays a checkpoint); with
  // none it asks, as Save As does.
  void menuFileSave();
  void menuFileSaveAs();
  void menuFileSaveAsXML();
  void menuFileSaveCheckpoint();
  void menuFileExportViews();
  // The population chart's samples as CSV, or the chart as PNG.
  void menuFileExportChart(bool csv);
  void exportChart(const QString& path, bool csv);

  // Open and Open Script on given names (the dialogs, drops and recent files end
  // here): queued, then read one at a time. A simulation file accepted restarts the
  // world and the chart before the next is read.
  void openSimulations(const QStringList& paths);
  void openScripts(const QStringList& paths);
  // Whether files wait to be read or are being read, and the one being read.
  bool reading() const { return job != nullptr; }
  QString readingName() const;
  // Stops reading: the file being read and those queued are dropped (the world stays
  // as it is) and the message log says so.
  void cancelReading();
  // Tests and the command line: each open waits for its files to be read and handed
  // over before it returns (the reading still happens on its own thread).
  void setWaitForReads(bool wait) { wait_for_reads = wait; }
  // Waits until every queued file was read and handed over; false when `ms` passed first.
  bool finishReads(int ms);

  void saveSimulation(const QString& path);
  void saveXML(const QString& path);
  void saveCheckpoint(const QString& path);
  void exportViews(const QString& path);

  // The simulation file last opened or saved (empty for none) and its kind.
  const QString& currentFile() const { return current_file; }
  kind currentKind() const { return current_kind; }
  void clearCurrentFile();
  // The script loaded now, by file name (empty for none), and its path.
  const QString& scriptName() const { return script_name; }
  const QString& scriptPath() const { return script_path; }
  void scriptGone();
  // A script loaded from elsewhere (the script pane), by its file (empty for none).
  void setScript(const QString& path);

  // Whether the world may be replaced for `what` (the window asks about unsaved changes).
  bool mayReplaceWorld(const QString& what);
  // Changes since the world was made, opened or saved: cycles run or input handed.
  bool unsaved() const;
  void markSaved();
  void markChanged() { changed_by_input = true; }

  // The folder the dialogs open in, and the one of a chosen file.
  static QString folder();
  static void noteFolder(const QString& path);

 signals:
  // A file was opened or saved: the recent files put it first.
  void used(const QString& path);
  // The current file changed (the title shows it).
  void currentChanged(const QString& path);

 private:
  struct pending {
    QString path;
    bool simulation;
  };
  struct read_job;  // shared by the reading thread and the window
  void queue(const QStringList& paths, bool simulation);
  void startNext();
  void poll();
  void take(const pending& file, control_input_file& input);
  void setCurrent(const QString& path, kind k);

  ZelvoWindow* fWindow;
  QString current_file;
  kind current_kind = kind::native;
  QString script_name;
  QString script_path;
  uint64_t saved_cycles = 0;
  bool changed_by_input = false;
  bool wait_for_reads = false;

  QList<pending> queued;
  pending now{};
  std::shared_ptr<read_job> job;
  QTimer* watch;
  QWidget* progress;
  QLabel* progress_label;
  QPushButton* cancel_button;
  QString last_failure;
};
