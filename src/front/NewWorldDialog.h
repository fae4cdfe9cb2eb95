// File > New World...: the dialog that asks for the seed and the capacity of a new
// world, with the memory the capacity takes. It only asks; the window makes the world
// (ZelvoWindow::newWorld), so tests make worlds without showing it.
#pragma once
#include <QDialog>
#include <cstdint>
#include <vector>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class ParamsTable;
struct world;

class NewWorldDialog : public QDialog {
  Q_OBJECT

 public:
  // The capacity offered first: the slots of the default request.
  static constexpr uint32_t DEFAULT_CAPACITY = 151;

  // Offers `seed` and `capacity` (CONTROL_CAPACITY_LEAST .. CONTROL_CAPACITY_MOST).
  NewWorldDialog(uint32_t seed, uint32_t capacity, QWidget* parent = nullptr);

  // The seed and the capacity as typed. OK is enabled only while both are whole
  // numbers in their ranges (the seed 0 .. 4294967295, the capacity
  // CONTROL_CAPACITY_LEAST .. CONTROL_CAPACITY_MOST); otherwise the line under the
  // field says what is wrong, and these give 0.
  uint32_t seed() const;
  uint32_t capacity() const;
  // What is wrong with each field as it stands ("" when nothing).
  QString seedProblem() const;
  QString capacityProblem() const;

  // The two lines under the capacity: the bytes of memory it takes, and the apes it
  // starts with (a quarter of it).
  static QString memoryHint(uint32_t capacity);

  // The parameters of the new world: shown from `w` first, then as edited (one value a
  // parameter; Reset to Defaults puts the defaults back).
  void showParams(const world* w);
  std::vector<int32_t> params() const;
  ParamsTable* paramsTable() const { return params_table; }

 private:
  void changed();

  QLineEdit* seed_edit;
  QLineEdit* capacity_edit;
  QLabel* seed_error;
  QLabel* capacity_error;
  QLabel* hint;
  QDialogButtonBox* buttons;
  ParamsTable* params_table;
};
