// The message log and the elided status label: entries kept in order with their
// times, written to a read-only text pane; elision redone whenever the label resizes.
#include "front/MessageLog.h"

#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

MessageLog::MessageLog(QWidget* parent) : QWidget(parent), lines(new QPlainTextEdit(this)) {
  lines->setReadOnly(true);
  lines->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(lines);
}

static QString front_log_line(const MessageLog::entry& e) {
  return e.when.toString(QStringLiteral("hh:mm:ss")) + (e.failure ? QStringLiteral(" ! ") : QStringLiteral("   ")) +
         e.text;
}

void MessageLog::add(const QString& text, bool failure) {
  kept.append({QDateTime::currentDateTime(), text, failure});
  lines->appendPlainText(front_log_line(kept.last()));
}

QString MessageLog::text() const {
  QStringList all;
  for (const entry& e : kept) all.append(front_log_line(e));
  return all.join(QLatin1Char('\n'));
}

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setCursor(Qt::PointingHandCursor);
}

void ElidedLabel::setFullText(const QString& text) {
  full = text;
  setToolTip(text.isEmpty() ? QString() : tr("%1\n(click for the message log)").arg(text));
  elide();
}

// Small enough that the label never pushes the status bar's fields off the window.
QSize ElidedLabel::minimumSizeHint() const {
  return {fontMetrics().averageCharWidth() * 24, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidedLabel::mousePressEvent(QMouseEvent* event) {
  emit clicked();
  event->accept();
}

void ElidedLabel::elide() { setText(fontMetrics().elidedText(full, Qt::ElideMiddle, width())); }
