// Files dropped on the window: local files are taken, and each opens as Open or Open
// Script would, told apart by its contents. Watches the window's drag and drop events.
#pragma once
#include <QObject>

class FileCommands;
class QWidget;

class FileDrops : public QObject {
  Q_OBJECT

 public:
  // Makes `target` accept drops and hands what is dropped on it to `files`.
  FileDrops(QWidget* target, FileCommands* files);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  FileCommands* fFiles;
};
