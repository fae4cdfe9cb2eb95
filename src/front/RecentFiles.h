// File > Open Recent: the last files opened or saved, kept in the settings, and the
// menu that lists them under what each file is now (looked at whenever the menu is
// built, since a file may have been replaced by another kind, or removed).
#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

class QMenu;

class RecentFiles : public QObject {
  Q_OBJECT

 public:
  static constexpr int MAXIMUM = 8;

  // What a recent file is now, by its contents.
  enum class kind : uint8_t { missing, simulation, checkpoint, script };
  static kind kindOf(const QString& path);

  // Fills `menu` (kept by its owner) and keeps it up to date.
  explicit RecentFiles(QMenu* menu, QObject* parent = nullptr);

  // The paths, newest first.
  QStringList files() const;
  // Puts `path` first.
  void add(const QString& path);
  void clear();
  // Lists the files again under what they are now.
  void rebuild();

 signals:
  // A recent entry was chosen: open it as what it is now.
  void chosen(const QString& path, RecentFiles::kind now);

 private:
  QMenu* fMenu;
};
