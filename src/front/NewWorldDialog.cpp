// The New World dialog: a seed field that takes any unsigned 32-bit number, a capacity
// field within the world's limits, each with the line that says what is wrong with it,
// and the memory hint that follows the capacity.
#include "front/NewWorldDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "control/control.h"
#include "front/ParamsTable.h"
#include "front/front_logic.h"

namespace {
// Judges both number fields through one chain: front_whole turns text into a number or a negative
// code, seedProblem and capacityProblem turn that into a message, and changed shows the messages
// and switches OK. The parsed values are not kept, so seed and capacity read the text again at
// each call. The parameter table stands apart from this chain and has no say in whether OK is
// enabled.
const QString ERROR_STYLE = QStringLiteral("color: #c00000");

// A field's text as a whole number, or -1 when it holds anything else (white space
// around it is allowed, and so are the separators of thousands the hint uses).
long long front_whole(const QString& text) {
  QString digits = text.trimmed();
  digits.remove(QLatin1Char(','));
  // Eighteen digits is the most accepted: the largest such number, 999,999,999,999,999,999, still
  // fits a long long, so toLongLong cannot overflow. Longer text gives -2; text with nothing left,
  // such as a lone comma, gives -1.
  if (digits.isEmpty() || digits.size() > 18) return digits.isEmpty() ? -1 : -2;
  for (const QChar c : digits) {
    // isDigit also accepts the digits of other scripts, so the second test keeps only 0 to 9.
    if (!c.isDigit() || c.unicode() > '9') return -1;
  }
  return digits.toLongLong();
}
}  // namespace

NewWorldDialog::NewWorldDialog(uint32_t seed, uint32_t capacity, QWidget* parent)
    : QDialog(parent),
      seed_edit(new QLineEdit(QString::number(seed), this)),
      capacity_edit(new QLineEdit(QString::number(capacity), this)),
      seed_error(new QLabel(this)),
      capacity_error(new QLabel(this)),
      hint(new QLabel(this)),
      buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)),
      params_table(new ParamsTable(this)) {
  setWindowTitle(tr("New World"));
  seed_edit->setObjectName("seed");
  capacity_edit->setObjectName("capacity");
  seed_error->setObjectName("seedError");
  capacity_error->setObjectName("capacityError");
  seed_edit->setToolTip(tr("The island and its first apes follow from the seed: the same seed makes the same world"));
  capacity_edit->setToolTip(tr("The most apes the world can hold (%1 to %2); it is fixed until the next new world")
                                .arg(CONTROL_CAPACITY_LEAST)
                                .arg(CONTROL_CAPACITY_MOST));
  for (QLabel* error : {seed_error, capacity_error}) error->setStyleSheet(ERROR_STYLE);
  hint->setMinimumWidth(
      hint->fontMetrics().boundingRect(QRect(), Qt::AlignLeft, memoryHint(CONTROL_CAPACITY_MOST)).width() + 8);
  auto* form = new QFormLayout(this);
  form->addRow(tr("&Seed:"), seed_edit);
  form->addRow(QString(), seed_error);
  form->addRow(tr("&Capacity (apes):"), capacity_edit);
  form->addRow(QString(), capacity_error);
  form->addRow(QString(), hint);
  auto* reset = new QPushButton(tr("&Reset to Defaults"), this);
  reset->setToolTip(tr("Every parameter of the new world back to its default"));
  connect(reset, &QPushButton::clicked, params_table, &ParamsTable::resetToDefaults);
  params_table->setMinimumHeight(220);
  form->addRow(tr("&Parameters:"), params_table);
  form->addRow(QString(), reset);
  form->addRow(buttons);
  connect(seed_edit, &QLineEdit::textChanged, this, &NewWorldDialog::changed);
  connect(capacity_edit, &QLineEdit::textChanged, this, &NewWorldDialog::changed);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    if (seedProblem().isEmpty() && capacityProblem().isEmpty()) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The fields got their text before the signals were connected, so the first check is run by
  // hand. It uses the layout and the buttons, and so comes last.
  changed();
}

QString NewWorldDialog::seedProblem() const {
  const long long value = front_whole(seed_edit->text());
  // -1 covers both empty and malformed text, so the text itself decides: blank asks for a seed,
  // while "12a" falls to the next message.
  if (value == -1 && seed_edit->text().trimmed().isEmpty())
    return tr("Type a seed: a whole number from 0 to 4,294,967,295");
  if (value < 0) return tr("A seed is a whole number from 0 to 4,294,967,295, in digits only");
  // 4294967296 still parses, but a cast to 32 bits would turn it into 0, so it is stopped here.
  if (value > 4294967295LL)
    return tr("%1 is too large: a seed is at most 4,294,967,295").arg(seed_edit->text().trimmed());
  return QString();
}

QString NewWorldDialog::capacityProblem() const {
  // English grouping puts commas in the numbers, the separator front_whole strips, so a number
  // shown in a message can be typed back.
  const QLocale english(QLocale::English);
  const long long value = front_whole(capacity_edit->text());
  const QString range =
      tr("a world holds %1 to %2 apes").arg(CONTROL_CAPACITY_LEAST).arg(english.toString(CONTROL_CAPACITY_MOST));
  if (value == -1 && capacity_edit->text().trimmed().isEmpty()) return tr("Type a capacity: %1").arg(range);
  if (value < 0) return tr("A capacity is a whole number in digits: %1").arg(range);
  if (value < CONTROL_CAPACITY_LEAST) return tr("%1 is too few: %2").arg(value).arg(range);
  if (value > CONTROL_CAPACITY_MOST) return tr("%1 is too many: %2").arg(english.toString(value)).arg(range);
  return QString();
}

// A typed 0 is valid too, so a caller that must tell it from a bad field asks seedProblem.
uint32_t NewWorldDialog::seed() const {
  return seedProblem().isEmpty() ? static_cast<uint32_t>(front_whole(seed_edit->text())) : 0;
}

uint32_t NewWorldDialog::capacity() const {
  return capacityProblem().isEmpty() ? static_cast<uint32_t>(front_whole(capacity_edit->text())) : 0;
}

void NewWorldDialog::showParams(const world* w) { params_table->showWorld(w); }

std::vector<int32_t> NewWorldDialog::params() const { return params_table->values(); }

QString NewWorldDialog::memoryHint(uint32_t capacity) {
  const uint64_t bytes = front_capacity_bytes(capacity);
  const QLocale english(QLocale::English);
  const double mebibytes = static_cast<double>(bytes) / (1024.0 * 1024.0);
  // 1,610,612,736 bytes make 1536 MiB, which is past 1024 and so reads 1.50 GiB.
  const QString size =
      mebibytes < 1024.0 ? tr("%1 MiB").arg(mebibytes, 0, 'f', 1) : tr("%1 GiB").arg(mebibytes / 1024.0, 0, 'f', 2);
  // The quarter is a whole division: a capacity of 151 gives 37 apes.
  return tr("Takes %1 bytes (%2) of memory\n%3 apes at the start")
      .arg(english.toString(static_cast<qulonglong>(bytes)), size)
      .arg(capacity / 4);
}

// Every keystroke: the lines under the fields say what is wrong, OK waits until
// nothing is, and the hint follows a capacity that can be made.
void NewWorldDialog::changed() {
  const QString seed_wrong = seedProblem();
  const QString capacity_wrong = capacityProblem();
  // Read before the labels are switched below, so that the dialog also shrinks on the change that
  // clears the last error.
  const bool shown_before = !seed_error->isHidden() || !capacity_error->isHidden();
  seed_error->setText(seed_wrong);
  seed_error->setVisible(!seed_wrong.isEmpty());
  capacity_error->setText(capacity_wrong);
  capacity_error->setVisible(!capacity_wrong.isEmpty());
  // The dialog grows to hold the lines shown (and gives the room back after).
  if (shown_before || !seed_wrong.isEmpty() || !capacity_wrong.isEmpty()) {
    // The layout is redone first, so that adjustSize works from the labels as they are now.
    layout()->activate();
    adjustSize();
  }
  buttons->button(QDialogButtonBox::Ok)->setEnabled(seed_wrong.isEmpty() && capacity_wrong.isEmpty());
  hint->setEnabled(capacity_wrong.isEmpty());
  // A bad capacity leaves the last good hint in place, greyed, because capacity() would give 0
  // here.
  if (capacity_wrong.isEmpty()) hint->setText(memoryHint(capacity()));
}
