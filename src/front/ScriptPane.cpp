// The script pane: an editor over the script's text, the compiler's messages beside
// their lines, and Reload and Save.
#include "front/ScriptPane.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextBlock>
#include <QVBoxLayout>

#include "control/control.h"

// Lets the user edit a script, compiles it into the running world and writes it to disk, with the
// messages kept beside their lines. Text comes in through show(), which sets the path, the base
// text and the messages together. reload() turns the control layer's report into messages with
// parse(), and mark() redraws the list, the lit lines and the title from them. save() runs
// reload() first and touches the file only when that succeeds. Both report to the outside through
// the loaded signal.
ScriptPane::ScriptPane(world* w, QWidget* parent)
    : QWidget(parent),
      fWorld(w),
      title(new QLabel(this)),
      editor(new QPlainTextEdit(this)),
      list(new QListWidget(this)),
      reload_button(new QPushButton(tr("&Reload into the World"), this)),
      save_button(new QPushButton(tr("Save and Reload"), this)) {
  editor->setObjectName("scriptText");
  list->setObjectName("scriptMessages");
  reload_button->setObjectName("reloadScript");
  save_button->setObjectName("saveScript");
  QFont fixed(QStringLiteral("Monospace"));
  fixed.setStyleHint(QFont::TypeWriter);
  editor->setFont(fixed);
  editor->setLineWrapMode(QPlainTextEdit::NoWrap);
  list->setMaximumHeight(90);
  list->setWordWrap(true);
  reload_button->setToolTip(tr("Compile the text as it stands and run it from the next cycle"));
  save_button->setToolTip(tr("Write the text to its file, then reload it"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(reload_button);
  buttons->addWidget(save_button);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(title);
  layout->addWidget(editor, 1);
  layout->addWidget(list);
  layout->addLayout(buttons);
  connect(reload_button, &QPushButton::clicked, this, &ScriptPane::reload);
  connect(save_button, &QPushButton::clicked, this, &ScriptPane::save);
  // A click on a message puts the cursor on its line.
  connect(list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    const int line = item->data(Qt::UserRole).toInt();
    if (line <= 0) return;
    QTextCursor cursor(editor->document()->findBlockByNumber(line - 1));
    editor->setTextCursor(cursor);
    editor->setFocus();
  });
  // This also runs when setPlainText() replaces the text from code, so the fields it reads must be
  // right before that call.
  connect(editor, &QPlainTextEdit::textChanged, this, [this] {
    title->setText((fPath.isEmpty() ? tr("Script (not saved)") : QFileInfo(fPath).fileName()) +
                   (edited() ? tr(" (edited)") : QString()));
  });
  show(QString(), QString(), {});
}

// The path and base are set before the text, because setPlainText() fires textChanged and its
// handler builds the title from both. The three-argument form hides QWidget::show() for callers
// that hold a ScriptPane.
void ScriptPane::show(const QString& path, const QString& text, const QList<message>& messages) {
  fPath = path;
  base = text;
  editor->setPlainText(text);
  shown = messages;
  mark();
}

QString ScriptPane::text() const { return editor->toPlainText(); }
void ScriptPane::setText(const QString& text) { editor->setPlainText(text); }
bool ScriptPane::edited() const { return editor->toPlainText() != base; }

QList<ScriptPane::message> ScriptPane::parse(const QStringList& lines) {
  static const QRegularExpression place(QStringLiteral("^(\\d+):(\\d+): (.*)$"));
  QList<message> out;
  for (const QString& line : lines) {
    const QRegularExpressionMatch m = place.match(line);
    if (m.hasMatch()) {
      out.append({m.captured(1).toUInt(), m.captured(2).toUInt(), m.captured(3)});
    } else {
      out.append({0, 0, line});
    }
  }
  return out;
}

bool ScriptPane::reload() {
  QByteArray bytes = editor->toPlainText().toUtf8();
  // Counted before compiling, so that only errors added by this attempt are listed and not those
  // of earlier ones.
  const uint32_t before = control_error_count(fWorld);
  control_script_report report{};
  // An empty text never reaches the compiler: -1 stands for its failure, and the branch below
  // supplies the message.
  const int32_t result = bytes.isEmpty() ? -1
                                         : control_script_noted(fWorld, reinterpret_cast<uint8_t*>(bytes.data()),
                                                                static_cast<int32_t>(bytes.size()), &report);
  QStringList lines;
  if (!bytes.isEmpty()) {
    for (const std::string& line : control_script_lines(fWorld, report, before, ""))
      lines.append(QString::fromStdString(line));
  } else {
    lines.append(tr("the script is empty"));
  }
  // A failure must not go by without a reason, so when the report gave no lines the errors logged
  // since the count above are shown as they are.
  if (result != 0 && lines.isEmpty()) {
    for (uint32_t k = before; k < control_error_count(fWorld); k++)
      lines.append(QString::fromLatin1(control_error(fWorld, k)).trimmed());
  }
  shown = parse(lines);
  mark();
  // Only a text that compiled becomes the new base; after a failure edited() still compares with
  // the earlier one.
  if (result == 0) base = editor->toPlainText();
  const QString name = fPath.isEmpty() ? tr("the script pane's text") : QFileInfo(fPath).fileName();
  emit loaded(fPath, result == 0,
              result == 0 ? (lines.isEmpty() ? tr("Script %1 reloaded").arg(name)
                                             : tr("Script %1 reloaded; %2").arg(name, lines.join(QStringLiteral("; "))))
                          : tr("Script %1 does not compile: %2").arg(name, lines.join(QStringLiteral("; "))));
  return result == 0;
}

bool ScriptPane::save() {
  // Compiling comes first, so a text that fails leaves the file as it was. A text without a path
  // still goes into the world before the false below.
  if (!reload()) return false;
  if (fPath.isEmpty()) return false;
  // QSaveFile writes to a temporary file and replaces the real one only at commit(), so a failed
  // write keeps the old contents.
  QSaveFile file(fPath);
  const QByteArray bytes = editor->toPlainText().toUtf8();
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    // Reported as compiled, since reload() has already succeeded by now; only the writing failed.
    emit loaded(fPath, true, tr("Cannot write %1: %2").arg(QFileInfo(fPath).fileName(), file.errorString()));
    return false;
  }
  base = editor->toPlainText();
  emit loaded(fPath, true, tr("Saved %1").arg(QFileInfo(fPath).fileName()));
  return true;
}

QList<int> ScriptPane::markedLines() const {
  QList<int> lines;
  for (const message& m : shown) {
    // Several messages may share a line, which is returned once, in the order of first appearance.
    if (m.line > 0 && !lines.contains(int(m.line))) lines.append(int(m.line));
  }
  return lines;
}

// Each message in the list under the text, and its line lit in the text: red for an
// error (compiling stopped there), yellow for a warning.
void ScriptPane::mark() {
  list->clear();
  QList<QTextEdit::ExtraSelection> marks;
  for (const message& m : shown) {
    auto* item = new QListWidgetItem(
        m.line > 0 ? tr("line %1, column %2: %3").arg(m.line).arg(m.column).arg(m.text) : m.text, list);
    // The activation handler set up in the constructor reads the line back from here.
    item->setData(Qt::UserRole, int(m.line));
    if (m.line == 0) continue;
    QTextEdit::ExtraSelection lit;
    // The kind is told by the start of the text alone; whatever does not begin with "warning" is
    // lit as an error.
    const bool warning = m.text.startsWith(QStringLiteral("warning"));
    lit.format.setBackground(warning ? QColor(255, 244, 190) : QColor(255, 205, 205));
    lit.format.setProperty(QTextFormat::FullWidthSelection, true);
    lit.format.setToolTip(m.text);
    lit.cursor = QTextCursor(editor->document()->findBlockByNumber(static_cast<int>(m.line) - 1));
    marks.append(lit);
  }
  // Replaces the whole earlier set, so an empty list removes the old marks.
  editor->setExtraSelections(marks);
  list->setVisible(!shown.isEmpty());
  title->setText((fPath.isEmpty() ? tr("Script (not saved)") : QFileInfo(fPath).fileName()) +
                 (edited() ? tr(" (edited)") : QString()));
}
