// The message log and the status bar's message line: entries kept in order with their
// times, written to a read-only text pane; the latest message wrapped to its line.
#include "front/MessageLog.h"

#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <algorithm>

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

MessageLine::MessageLine(QWidget* parent) : QLabel(parent) {
  setWordWrap(true);
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
  setCursor(Qt::PointingHandCursor);
}

void MessageLine::setFullText(const QString& text) {
  full = text;
  setToolTip(text.isEmpty() ? QString() : tr("%1\n(click for the message log)").arg(text));
  setText(text);
  fitLines();
}

void MessageLine::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  fitLines();
}

QSize MessageLine::sizeHint() const { return minimumSizeHint(); }

// The text's own height at a width, measured by the font (QLabel's heightForWidth
// never gives less than the minimum height set, which this height becomes).
static int front_text_height(const QLabel* label, int width) {
  const QMargins m = label->contentsMargins();
  const int room = std::max(1, width - m.left() - m.right() - 2 * label->margin());
  const QRect text = label->fontMetrics().boundingRect(QRect(0, 0, room, 0), Qt::TextWordWrap, label->text());
  return std::max(text.height(), label->fontMetrics().height()) + m.top() + m.bottom() + 2 * label->margin();
}

QSize MessageLine::minimumSizeHint() const {
  return {fontMetrics().averageCharWidth() * 24, front_text_height(this, width() > 0 ? width() : 600)};
}

void MessageLine::fitLines() {
  const int lines = front_text_height(this, width() > 0 ? width() : 600);
  if (lines != minimumHeight()) setMinimumHeight(lines);
}

void MessageLine::mousePressEvent(QMouseEvent* event) {
  emit clicked();
  event->accept();
}
