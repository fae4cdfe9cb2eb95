// File > New World...: the dialog that asks for the seed and the capacity of a new
// world, with the memory the capacity takes. It only asks; the window makes the world
// (ZelvoWindow::newWorld), so tests make worlds without showing it.
#pragma once
#include <QDialog>
#include <cstdint>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QSpinBox;

class NewWorldDialog : public QDialog {
  Q_OBJECT

 public:
  // The capacity offered first: the slots of the default request.
  static constexpr uint32_t DEFAULT_CAPACITY = 151;

  // Offers `seed` and `capacity` (CONTROL_CAPACITY_LEAST .. CONTROL_CAPACITY_MOST).
  NewWorldDialog(uint32_t seed, uint32_t capacity, QWidget* parent = nullptr);

  // The seed typed (0 .. 4294967295) and the capacity chosen; OK is enabled only
  // while the seed is a whole number in that range.
  uint32_t seed() const;
  uint32_t capacity() const;

  // The two lines under the capacity: the bytes of memory it takes, and the apes it
  // starts with (a quarter of it).
  static QString memoryHint(uint32_t capacity);

 private:
  void changed();

  QLineEdit* seed_edit;
  QSpinBox* capacity_box;
  QLabel* hint;
  QDialogButtonBox* buttons;
};
