// The parameter table of the New World dialog and the Parameters dock: a row a
// parameter, the value in a spin box that cannot leave the parameter's range, the row
// shown bold while its value is not the default.
#include "front/ParamsTable.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>

#include "control/control_params.h"

namespace {

// Keeps one spin box a parameter, where the row, the place in `boxes` and the parameter's index
// are the same number. World values come in through showWorld and setValues without a signal,
// while an edit or resetToDefaults goes through each box's own signal and is passed on as
// valueChanged. The two static functions work on a world directly and need no table.
enum : int { COLUMN_NAME = 0, COLUMN_VALUE, COLUMN_DEFAULT, COLUMN_RANGE, COLUMN_UNIT, COLUMNS };

}  // namespace

ParamsTable::ParamsTable(QWidget* parent) : QTableWidget(static_cast<int>(control_param_count()), COLUMNS, parent) {
  setHorizontalHeaderLabels({tr("Parameter"), tr("Value"), tr("Default"), tr("Range"), tr("Unit")});
  verticalHeader()->hide();
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (uint32_t k = 0; k < control_param_count(); k++) {
    const control_param p = control_param_at(k);
    const int row = static_cast<int>(k);
    const QString meaning = tr("%1\nRange %2 .. %3; default %4.%5")
                                .arg(QString::fromUtf8(p.meaning))
                                .arg(p.minimum)
                                .arg(p.maximum)
                                .arg(p.fallback)
                                .arg(p.live ? QString() : tr(" Takes effect when a world starts."));
    auto* name = new QTableWidgetItem(QString::fromUtf8(p.name));
    name->setToolTip(meaning);
    setItem(row, COLUMN_NAME, name);
    auto* box = new QSpinBox(this);
    // The range goes in before the value: a new spin box spans 0 to 99 and would cut a default of
    // 500 to 99.
    box->setRange(p.minimum, p.maximum);
    box->setValue(p.fallback);
    box->setToolTip(meaning);
    box->setAccessibleName(QString::fromUtf8(p.name));
    setCellWidget(row, COLUMN_VALUE, box);
    boxes.push_back(box);
    auto* fallback = new QTableWidgetItem(QString::number(p.fallback));
    fallback->setToolTip(meaning);
    setItem(row, COLUMN_DEFAULT, fallback);
    auto* range = new QTableWidgetItem(tr("%1 .. %2").arg(p.minimum).arg(p.maximum));
    range->setToolTip(meaning);
    setItem(row, COLUMN_RANGE, range);
    auto* unit = new QTableWidgetItem(QString::fromUtf8(p.unit));
    unit->setToolTip(meaning);
    setItem(row, COLUMN_UNIT, unit);
    // Connected after the default is set, so building the table signals nothing. The row's font is
    // brought up to date before listeners hear of the change.
    connect(box, &QSpinBox::valueChanged, this, [this, k, name](int value) {
      QFont font = name->font();
      font.setBold(value != control_param_at(k).fallback);
      name->setFont(font);
      emit valueChanged(k, value);
    });
  }
  resizeColumnsToContents();
  horizontalHeader()->setStretchLastSection(true);
  // Wide enough for every column and the scroll bar, so that no value hides.
  setMinimumWidth(horizontalHeader()->length() + verticalScrollBar()->sizeHint().width() + 2 * frameWidth() + 4);
}

std::vector<int32_t> ParamsTable::values() const {
  std::vector<int32_t> out;
  for (const QSpinBox* box : boxes) out.push_back(box->value());
  return out;
}

void ParamsTable::setValues(const std::vector<int32_t>& values) {
  for (size_t k = 0; k < boxes.size() && k < values.size(); k++) {
    {
      // Blocking the box also silences the handler that sets the bold font, so the font is set by
      // hand below. Rows past the end of a shorter list stay as they are.
      const QSignalBlocker quiet(boxes[k]);
      boxes[k]->setValue(values[k]);
    }
    QFont font = item(static_cast<int>(k), COLUMN_NAME)->font();
    font.setBold(values[k] != control_param_at(static_cast<uint32_t>(k)).fallback);
    item(static_cast<int>(k), COLUMN_NAME)->setFont(font);
  }
}

// Goes through setValues so that showing a world is not taken for an edit; the Parameters dock
// writes each valueChanged back to its world.
void ParamsTable::showWorld(const world* w) {
  std::vector<int32_t> shown;
  for (uint32_t k = 0; k < control_param_count(); k++) shown.push_back(control_param_value(w, k));
  setValues(shown);
}

void ParamsTable::resetToDefaults() {
  // The boxes are not blocked here, so listeners hear of each row that really changes; a box
  // already at its default stays silent.
  for (uint32_t k = 0; k < boxes.size(); k++) boxes[k]->setValue(control_param_at(k).fallback);
}

QSpinBox* ParamsTable::box(uint32_t index) const { return index < boxes.size() ? boxes[index] : nullptr; }

void ParamsTable::apply(world* w, const std::vector<int32_t>& values) {
  // Resetting first means that a list shorter than the parameters leaves the rest at their
  // defaults; values beyond the last parameter are ignored.
  control_params_reset(w);
  for (uint32_t k = 0; k < values.size() && k < control_param_count(); k++) control_param_set(w, k, values[k], false);
}

QString ParamsTable::changedText(const world* w, const QString& separator) {
  QStringList changed;
  for (uint32_t k = 0; k < control_param_count(); k++) {
    const control_param p = control_param_at(k);
    const int32_t value = control_param_value(w, k);
    if (value != p.fallback) changed << QStringLiteral("%1 = %2").arg(QString::fromUtf8(p.name)).arg(value);
  }
  return changed.join(separator);
}
