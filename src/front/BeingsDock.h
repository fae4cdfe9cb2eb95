// The inspector of the desktop app: the selected being's readings in words, over a
// sortable table of every living being; a click on a row selects that being. It reads
// the world through the census only and changes nothing but the selection.
#pragma once
#include <QWidget>
#include <cstdint>

class BeingsModel;
class QLabel;
class QTableView;
struct world;

class BeingsDock : public QWidget {
  Q_OBJECT

 public:
  explicit BeingsDock(world* w, QWidget* parent = nullptr);

  // Reads the world again: the inspector's lines and every row of the table, the row
  // of the selected being selected (and scrolled to when the selection moved since
  // the last refresh). Only the rows on screen are drawn, and only their brains are
  // hashed for the brain code, so thousands of beings cost little.
  void refresh();
  // Whether the world's selection moved since the last refresh (the window refreshes
  // then, within the tick).
  bool behind() const;
  // The inspector's text and the table, for tests.
  QString inspectorText() const;
  QTableView* table() const { return rows; }

  // The words of the state flags of the last cycle ("asleep" for none).
  static QString stateWords(uint8_t state);

 signals:
  // A row was chosen: the window refreshes what follows the selection.
  void selected();

 private:
  world* fWorld;
  QLabel* inspector;
  BeingsModel* model;
  QTableView* rows;
  int32_t shown_selection = -2;  // the selection the table last scrolled to
  bool filling = false;
};
