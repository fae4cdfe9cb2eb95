// The inspector of the desktop app: the selected being's readings in words, over a
// sortable table of every living being; a click on a row selects that being. It reads
// the world through the census only and changes nothing but the selection.
#pragma once
#include <QWidget>
#include <cstdint>

class QLabel;
class QTableWidget;
struct world;

class BeingsDock : public QWidget {
  Q_OBJECT

 public:
  explicit BeingsDock(world* w, QWidget* parent = nullptr);

  // Reads the world again: the inspector's lines and every row of the table, the row
  // of the selected being selected.
  void refresh();
  // The inspector's text and the table, for tests.
  QString inspectorText() const;
  QTableWidget* table() const { return rows; }

  // The words of the state flags of the last cycle ("asleep" for none).
  static QString stateWords(uint8_t state);

 signals:
  // A row was chosen: the window refreshes what follows the selection.
  void selected();

 private:
  world* fWorld;
  QLabel* inspector;
  QTableWidget* rows;
  bool filling = false;
};
