// The message log of the desktop app: every notice and failure with its time and full
// text, kept for the whole run and shown in a dock; and the status bar's line of the
// latest message, wrapped to its width so that it is always read whole.
#pragma once
#include <QDateTime>
#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>

class QPlainTextEdit;

class MessageLog : public QWidget {
  Q_OBJECT

 public:
  struct entry {
    QDateTime when;
    QString text;
    bool failure;
  };

  explicit MessageLog(QWidget* parent = nullptr);

  // Keeps a message with the time now and shows it at the end of the log.
  void add(const QString& text, bool failure);
  const QList<entry>& entries() const { return kept; }
  // The log as plain text, one message a line: "hh:mm:ss  text" ("!" marks failures).
  QString text() const;

 private:
  QPlainTextEdit* lines;
  QList<entry> kept;
};

// The latest message as a label of its own width, wrapped onto more lines when it is
// longer than one, so that no part of it is ever cut; the tooltip holds it too. A
// click emits clicked (opens the log).
class MessageLine : public QLabel {
  Q_OBJECT

 public:
  explicit MessageLine(QWidget* parent = nullptr);

  void setFullText(const QString& text);
  const QString& fullText() const { return full; }
  // As tall as its text at its width now, no taller (a wrapped label would otherwise
  // ask for the height of a narrow guess at its width).
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The height its text takes at its width now: the status bar's layout asks only for
  // a label's minimum, so the lines a long message needs are made its minimum.
  void fitLines();
  QString full;
};
