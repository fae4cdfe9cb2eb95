// The inspector and the table of beings: filled from control_being_of a few times a
// second; the table keeps its sort order across refreshes.
#include "front/BeingsDock.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "control/census.h"
#include "control/control.h"

namespace {
enum column : int { SLOT, SEX, AGE, ENERGY, SPEED, FACING, X, Y, AWAKE, STATE, GENES, BRAIN, COLUMNS };

QString front_genes(const control_being& b) {
  QString text;
  for (const uint8_t g : b.genes) text += QString::number(g);
  return text;
}

QString front_awake(uint8_t awake) {
  return awake == 0 ? QStringLiteral("asleep") : awake == 1 ? QStringLiteral("awake") : QStringLiteral("fully awake");
}

// A cell that sorts by its number when it has one.
QTableWidgetItem* front_cell(const QVariant& value) {
  auto* item = new QTableWidgetItem;
  item->setData(Qt::DisplayRole, value);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  return item;
}
}  // namespace

QString BeingsDock::stateWords(uint8_t state) {
  static const struct {
    uint8_t flag;
    const char* word;
  } flags[] = {{1, "awake"}, {2, "hungry"}, {4, "swimming"}, {8, "eating"}, {16, "moving"}, {32, "speaking"},
               {64, "reproducing"}};
  QStringList words;
  for (const auto& f : flags) {
    if ((state & f.flag) != 0) words.append(QString::fromLatin1(f.word));
  }
  return words.isEmpty() ? QStringLiteral("asleep") : words.join(QStringLiteral(", "));
}

BeingsDock::BeingsDock(world* w, QWidget* parent)
    : QWidget(parent), fWorld(w), inspector(new QLabel(this)), rows(new QTableWidget(0, COLUMNS, this)) {
  inspector->setTextInteractionFlags(Qt::TextSelectableByMouse);
  inspector->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  rows->setHorizontalHeaderLabels({tr("Slot"), tr("Sex"), tr("Age (days)"), tr("Energy"), tr("Speed"), tr("Facing"),
                                   tr("X"), tr("Y"), tr("Awake"), tr("State"), tr("Genes"), tr("Brain")});
  rows->setSelectionBehavior(QAbstractItemView::SelectRows);
  rows->setSelectionMode(QAbstractItemView::SingleSelection);
  rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
  rows->verticalHeader()->hide();
  rows->setSortingEnabled(true);
  rows->sortByColumn(SLOT, Qt::AscendingOrder);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(inspector);
  layout->addWidget(rows, 1);
  connect(rows, &QTableWidget::itemSelectionChanged, this, [this] {
    if (filling) return;
    const QList<QTableWidgetItem*> chosen = rows->selectedItems();
    if (chosen.isEmpty()) return;
    const QTableWidgetItem* slot = rows->item(chosen.first()->row(), SLOT);
    if (slot == nullptr) return;
    control_select(fWorld, slot->data(Qt::DisplayRole).toInt());
    refresh();
    emit selected();
  });
}

QString BeingsDock::inspectorText() const { return inspector->text(); }

void BeingsDock::refresh() {
  filling = true;
  const int32_t chosen = control_selected(fWorld);
  control_being b{};
  if (chosen >= 0 && control_being_of(fWorld, static_cast<uint32_t>(chosen), &b)) {
    inspector->setText(tr("Ape in slot %1, number %2, %3, %4 days old\n"
                          "energy %5, speed %6, facing %7, at (%8, %9), cell (%10, %11)\n"
                          "%12: %13\ngenes %14, brain %15")
                           .arg(b.slot)
                           .arg(b.identity)
                           .arg(b.female ? tr("female") : tr("male"))
                           .arg(b.age_days)
                           .arg(b.energy)
                           .arg(b.speed)
                           .arg(b.facing)
                           .arg(b.x)
                           .arg(b.y)
                           .arg(b.x / 64)
                           .arg(b.y / 64)
                           .arg(front_awake(b.awake), stateWords(b.state), front_genes(b),
                                b.brain_code[0] != 0 ? QString::fromLatin1(b.brain_code).trimmed() : tr("none")));
  } else {
    inspector->setText(tr("No ape selected"));
  }
  const uint32_t count = control_population(fWorld);
  rows->setSortingEnabled(false);
  rows->setRowCount(static_cast<int>(count));
  int selected_row = -1;
  for (uint32_t i = 0; i < count; i++) {
    if (!control_being_of(fWorld, i, &b)) break;
    const int r = static_cast<int>(i);
    rows->setItem(r, SLOT, front_cell(static_cast<int>(b.slot)));
    rows->setItem(r, SEX, front_cell(b.female ? tr("female") : tr("male")));
    rows->setItem(r, AGE, front_cell(static_cast<int>(b.age_days)));
    rows->setItem(r, ENERGY, front_cell(int(b.energy)));
    rows->setItem(r, SPEED, front_cell(int(b.speed)));
    rows->setItem(r, FACING, front_cell(int(b.facing)));
    rows->setItem(r, X, front_cell(int(b.x)));
    rows->setItem(r, Y, front_cell(int(b.y)));
    rows->setItem(r, AWAKE, front_cell(front_awake(b.awake)));
    rows->setItem(r, STATE, front_cell(stateWords(b.state)));
    rows->setItem(r, GENES, front_cell(front_genes(b)));
    rows->setItem(r, BRAIN, front_cell(QString::fromLatin1(b.brain_code).trimmed()));
  }
  rows->setSortingEnabled(true);  // sorts again by the chosen column
  for (int r = 0; r < rows->rowCount(); r++) {
    const QTableWidgetItem* slot = rows->item(r, SLOT);
    if (slot != nullptr && slot->data(Qt::DisplayRole).toInt() == chosen) selected_row = r;
  }
  if (selected_row >= 0) {
    rows->selectRow(selected_row);
  } else {
    rows->clearSelection();
  }
  filling = false;
}
