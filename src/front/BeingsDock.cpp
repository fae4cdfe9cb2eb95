// The inspector and the table of beings: the table's model keeps a reading of every
// living being from control_being_of (brain codes only for the rows drawn), re-read a
// few times a second, and sorts it itself so the order holds across refreshes.
#include "front/BeingsDock.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <vector>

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

// The place of each state's words in alphabetical order, so the State column sorts as
// its text reads without making the text.
const std::vector<int>& front_state_ranks() {
  static const std::vector<int> ranks = [] {
    std::vector<int> states(128);
    for (int s = 0; s < 128; s++) states[s] = s;
    std::stable_sort(states.begin(), states.end(), [](int a, int b) {
      return BeingsDock::stateWords(static_cast<uint8_t>(a)) < BeingsDock::stateWords(static_cast<uint8_t>(b));
    });
    std::vector<int> rank(128);
    for (int k = 0; k < 128; k++) rank[states[k]] = k;
    return rank;
  }();
  return ranks;
}

// The sort key of every column but Brain, ordered as the column's text or number reads
// ("asleep" < "awake" < "fully awake", "female" < "male", genes as their digits).
int64_t front_key(const control_being& b, int column) {
  switch (column) {
    case SEX: return b.female ? 0 : 1;
    case AGE: return b.age_days;
    case ENERGY: return b.energy;
    case SPEED: return b.speed;
    case FACING: return b.facing;
    case X: return b.x;
    case Y: return b.y;
    case AWAKE: return b.awake;
    case STATE: return front_state_ranks()[b.state & 127];
    case GENES: {
      int64_t digits = 0;
      for (const uint8_t g : b.genes) digits = digits * 4 + g;
      return digits;
    }
    default: return b.slot;
  }
}
}  // namespace

// Every living being as one row; rows map to slots through the sort order. Brain codes
// are hashed when a row of the Brain column is drawn, or for all when sorted by it.
class BeingsModel : public QAbstractTableModel {
 public:
  BeingsModel(world* w, QObject* parent) : QAbstractTableModel(parent), fWorld(w) {}

  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(order.size()); }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : COLUMNS; }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    static const char* const names[COLUMNS] = {"Slot", "Sex", "Age (days)", "Energy", "Speed", "Facing",
                                               "X",    "Y",   "Awake",      "State",  "Genes", "Brain"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= COLUMNS) return {};
    return BeingsDock::tr(names[section]);
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= int(order.size())) return {};
    const uint32_t slot = order[static_cast<size_t>(index.row())];
    if (slot >= beings.size()) return {};
    const control_being& b = beings[slot];
    switch (index.column()) {
      case SLOT: return int(b.slot);
      case SEX: return b.female ? BeingsDock::tr("female") : BeingsDock::tr("male");
      case AGE: return int(b.age_days);
      case ENERGY: return int(b.energy);
      case SPEED: return int(b.speed);
      case FACING: return int(b.facing);
      case X: return int(b.x);
      case Y: return int(b.y);
      case AWAKE: return front_awake(b.awake);
      case STATE: return BeingsDock::stateWords(b.state);
      case GENES: return front_genes(b);
      case BRAIN: return QString::fromLatin1(brainCode(slot)).trimmed();
      default: return {};
    }
  }

  void sort(int column, Qt::SortOrder sort_order) override {
    sort_column = column;
    descending = sort_order == Qt::DescendingOrder;
    relayout();
  }

  // Reads every living being again (without brain codes) and sorts them.
  void reload() {
    const uint32_t count = control_population(fWorld);
    beings.resize(count);
    hashed.assign(count, 0);
    for (uint32_t slot = 0; slot < count; slot++) control_being_of(fWorld, slot, &beings[slot], false);
    const int before = int(order.size());
    if (int(count) > before) {
      beginInsertRows({}, before, int(count) - 1);
      for (uint32_t slot = static_cast<uint32_t>(before); slot < count; slot++) order.push_back(slot);
      endInsertRows();
    } else if (int(count) < before) {
      beginRemoveRows({}, int(count), before - 1);
      order.resize(count);
      endRemoveRows();
    }
    relayout();
    if (count > 0) emit dataChanged(index(0, 0), index(int(count) - 1, COLUMNS - 1));
  }

  // The slot shown in `row`, or -1.
  int32_t slotAt(int row) const {
    return row >= 0 && row < int(order.size()) ? static_cast<int32_t>(order[static_cast<size_t>(row)]) : -1;
  }
  // The row showing `slot`, or -1.
  int rowOf(int32_t slot) const {
    return slot >= 0 && slot < int(rows_of.size()) ? rows_of[static_cast<size_t>(slot)] : -1;
  }

 private:
  const char* brainCode(uint32_t slot) const {
    if (hashed[slot] == 0) {
      control_being full{};
      if (control_being_of(fWorld, slot, &full))
        std::memcpy(beings[slot].brain_code, full.brain_code, sizeof full.brain_code);
      hashed[slot] = 1;
    }
    return beings[slot].brain_code;
  }

  // Sorts the rows by the chosen column (ties by slot, lowest first), keeping the
  // persistent indexes (the selection) on their beings.
  void relayout() {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int32_t> kept;
    kept.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& i : before) kept.push_back(slotAt(i.row()));
    order.resize(beings.size());
    for (uint32_t slot = 0; slot < beings.size(); slot++) order[slot] = slot;
    if (sort_column == BRAIN) {
      for (uint32_t slot = 0; slot < beings.size(); slot++) brainCode(slot);
    }
    const auto less = [this](uint32_t a, uint32_t b) {
      const int by = sort_column == BRAIN ? std::strcmp(beings[a].brain_code, beings[b].brain_code)
                     : front_key(beings[a], sort_column) < front_key(beings[b], sort_column) ? -1
                     : front_key(beings[a], sort_column) > front_key(beings[b], sort_column) ? 1
                                                                                             : 0;
      if (by != 0) return descending ? by > 0 : by < 0;
      return a < b;
    };
    if (sort_column != SLOT) std::sort(order.begin(), order.end(), less);
    if (sort_column == SLOT && descending) std::reverse(order.begin(), order.end());
    rows_of.assign(beings.size(), -1);
    for (size_t row = 0; row < order.size(); row++) rows_of[order[row]] = int(row);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype k = 0; k < before.size(); k++) {
      const int row = rowOf(kept[static_cast<size_t>(k)]);
      after.append(row >= 0 ? index(row, before[k].column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  }

  world* fWorld;
  mutable std::vector<control_being> beings;  // by slot; brain codes filled as read
  mutable std::vector<uint8_t> hashed;        // whether a slot's brain code was read
  std::vector<uint32_t> order;                // the slot of each row
  std::vector<int> rows_of;                   // the row of each slot
  int sort_column = SLOT;
  bool descending = false;
};

// The control layer's names of the flags: the first, value 0, is a being with none.
QString BeingsDock::stateWords(uint8_t state) {
  uint32_t count = 0;
  const control_name* flags = control_state_flags(&count);
  QStringList words;
  for (uint32_t i = 0; i < count; i++) {
    if ((state & flags[i].value) != 0) words.append(QString::fromLatin1(flags[i].name));
  }
  return words.isEmpty() ? QString::fromLatin1(flags[0].name) : words.join(QStringLiteral(", "));
}

BeingsDock::BeingsDock(world* w, QWidget* parent)
    : QWidget(parent),
      fWorld(w),
      inspector(new QLabel(this)),
      model(new BeingsModel(w, this)),
      rows(new QTableView(this)) {
  inspector->setTextInteractionFlags(Qt::TextSelectableByMouse);
  inspector->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  rows->setModel(model);
  rows->setSelectionBehavior(QAbstractItemView::SelectRows);
  rows->setSelectionMode(QAbstractItemView::SingleSelection);
  rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
  rows->verticalHeader()->hide();
  rows->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  rows->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  rows->setSortingEnabled(true);
  rows->sortByColumn(SLOT, Qt::AscendingOrder);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(inspector);
  layout->addWidget(rows, 1);
  connect(rows->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (filling) return;
    const QModelIndexList chosen = rows->selectionModel()->selectedRows();
    if (chosen.isEmpty()) return;
    const int32_t slot = model->slotAt(chosen.first().row());
    if (slot < 0) return;
    control_select(fWorld, slot);
    shown_selection = slot;  // chosen in the table, so already in view
    refresh();
    emit selected();
  });
}

QString BeingsDock::inspectorText() const { return inspector->text(); }

bool BeingsDock::behind() const { return control_selected(fWorld) != shown_selection; }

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
  model->reload();
  const int row = model->rowOf(chosen);
  if (row >= 0) {
    const QModelIndex at = model->index(row, SLOT);
    rows->selectionModel()->select(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (chosen != shown_selection) rows->scrollTo(at);
  } else {
    rows->clearSelection();
  }
  shown_selection = chosen;
  filling = false;
}
