// The script pane of the desktop app: the loaded script's text, editable, with the
// compiler's messages listed under it and marked at their lines, and Reload, which
// compiles the text as it stands into the running world (or Save, which also writes
// it back to its file). It reads and writes the world only through the control layer.
#pragma once
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
struct world;

class ScriptPane : public QWidget {
  Q_OBJECT

 public:
  explicit ScriptPane(world* w, QWidget* parent = nullptr);

  // A message of the compiler at a line of the text (from 1; 0 for none).
  struct message {
    uint32_t line;
    uint32_t column;
    QString text;
  };

  // Shows `text` (the file at `path`, which may be empty for a text not yet saved)
  // and compiles nothing: the messages are those given.
  void show(const QString& path, const QString& text, const QList<message>& messages);
  // Compiles the text as it stands into the world. True when it compiled: the world
  // runs it from the next cycle. Either way the messages follow.
  bool reload();
  // Reload, then writes the text to its file when it compiled. False when either fails.
  bool save();

  QString text() const;
  void setText(const QString& text);
  const QList<message>& messages() const { return shown; }
  QString path() const { return fPath; }
  // The text differs from what was last loaded or saved.
  bool edited() const;
  // The lines marked as holding a message, from 1.
  QList<int> markedLines() const;

  // The compiler's messages of a load, with their places, from a report's lines
  // ("line:column: text", or "text" for none).
  static QList<message> parse(const QStringList& lines);

 signals:
  // The pane loaded a script into the world (reload) or saved it (the path is new).
  void loaded(const QString& path, bool compiled, const QString& summary);

 private:
  void mark();

  world* fWorld;
  QString fPath;
  QString base;  // the text last loaded or saved
  QList<message> shown;
  QLabel* title;
  QPlainTextEdit* editor;
  QListWidget* list;
  QPushButton* reload_button;
  QPushButton* save_button;
};
