// The New World dialog: a seed field that takes any unsigned 32-bit number, a capacity
// box within the world's limits, and the memory hint that follows the capacity.
#include "front/NewWorldDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>

#include "control/control.h"
#include "front/front_logic.h"

NewWorldDialog::NewWorldDialog(uint32_t seed, uint32_t capacity, QWidget* parent)
    : QDialog(parent),
      seed_edit(new QLineEdit(QString::number(seed), this)),
      capacity_box(new QSpinBox(this)),
      hint(new QLabel(this)),
      buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
  setWindowTitle(tr("New World"));
  seed_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{1,10}")), this));
  seed_edit->setToolTip(tr("The island and its first apes follow from the seed: the same seed makes the same world"));
  capacity_box->setRange(static_cast<int>(CONTROL_CAPACITY_LEAST), static_cast<int>(CONTROL_CAPACITY_MOST));
  capacity_box->setGroupSeparatorShown(true);
  capacity_box->setValue(static_cast<int>(capacity));
  capacity_box->setToolTip(tr("The most apes the world can hold; it is fixed until the next new world"));
  hint->setMinimumWidth(hint->fontMetrics().boundingRect(QRect(), Qt::AlignLeft, memoryHint(CONTROL_CAPACITY_MOST)).width() + 8);
  auto* form = new QFormLayout(this);
  form->addRow(tr("&Seed:"), seed_edit);
  form->addRow(tr("&Capacity (apes):"), capacity_box);
  form->addRow(QString(), hint);
  form->addRow(buttons);
  connect(seed_edit, &QLineEdit::textChanged, this, &NewWorldDialog::changed);
  connect(capacity_box, &QSpinBox::valueChanged, this, &NewWorldDialog::changed);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  changed();
}

uint32_t NewWorldDialog::seed() const { return static_cast<uint32_t>(seed_edit->text().toULongLong()); }

uint32_t NewWorldDialog::capacity() const { return static_cast<uint32_t>(capacity_box->value()); }

QString NewWorldDialog::memoryHint(uint32_t capacity) {
  const uint64_t bytes = front_capacity_bytes(capacity);
  const QLocale english(QLocale::English);
  const double mebibytes = static_cast<double>(bytes) / (1024.0 * 1024.0);
  const QString size = mebibytes < 1024.0 ? tr("%1 MiB").arg(mebibytes, 0, 'f', 1)
                                          : tr("%1 GiB").arg(mebibytes / 1024.0, 0, 'f', 2);
  return tr("Takes %1 bytes (%2) of memory\n%3 apes at the start")
      .arg(english.toString(static_cast<qulonglong>(bytes)), size)
      .arg(capacity / 4);
}

void NewWorldDialog::changed() {
  bool ok = false;
  const qulonglong value = seed_edit->text().toULongLong(&ok);
  buttons->button(QDialogButtonBox::Ok)->setEnabled(ok && value <= 4294967295ull);
  hint->setText(memoryHint(capacity()));
}
