// The message log of the desktop app: every notice and failure with its time and full
// text, kept for the whole run and shown in a dock; and the status bar's label of the
// latest message, elided to its room with the whole text on hover.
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

// A label that shows as much of its text as fits, the rest elided in the middle; the
// tooltip always holds the whole text. A click emits clicked (opens the log).
class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  void setFullText(const QString& text);
  const QString& fullText() const { return full; }
  QSize minimumSizeHint() const override;

 signals:
  void clicked();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void elide();
  QString full;
};
