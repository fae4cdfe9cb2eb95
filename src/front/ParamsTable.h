// The model's parameters as a table of spin boxes: one row a parameter with its name, a
// spin box held to the parameter's range, its default and unit, and its meaning as the
// row's tooltip. Used by the New World dialog and the Parameters dock; it holds values
// only, and the caller decides when they reach a world.
#pragma once
#include <QTableWidget>
#include <cstdint>
#include <vector>

class QSpinBox;
struct world;

class ParamsTable : public QTableWidget {
  Q_OBJECT

 public:
  explicit ParamsTable(QWidget* parent = nullptr);

  // The values shown, one a parameter in the table's order.
  std::vector<int32_t> values() const;
  // Shows `values` (one a parameter) without signalling a change.
  void setValues(const std::vector<int32_t>& values);
  // Shows the values of `w`.
  void showWorld(const world* w);
  // Every row back to its default (signals each row that changes).
  void resetToDefaults();
  // The spin box of row `index`, for tests.
  QSpinBox* box(uint32_t index) const;

  // Sets every parameter of `w` to `values`, none pinned: a file opened later brings
  // its own values, as it brings its own beings.
  static void apply(world* w, const std::vector<int32_t>& values);
  // The non-default parameters of `w` as "name = value" joined by `separator`; empty at
  // the defaults.
  static QString changedText(const world* w, const QString& separator);

 signals:
  void valueChanged(uint32_t index, int32_t value);

 private:
  std::vector<QSpinBox*> boxes;
};
