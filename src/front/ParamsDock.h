// The Parameters dock: the running world's parameters in a ParamsTable. A change reaches
// the world at once (each parameter is read as the cycles go; the weather's warm-up and
// the brain weights of newborns show at the next start and the next births). Reset puts
// every parameter back to its default.
#pragma once
#include <QWidget>

class QLabel;
class ParamsTable;
struct world;

class ParamsDock : public QWidget {
  Q_OBJECT

 public:
  explicit ParamsDock(world* w, QWidget* parent = nullptr);

  // Shows the world's values again (after a new world, a load or a resume).
  void refresh();
  ParamsTable* table() const { return params; }

 signals:
  // A parameter of the world changed here.
  void changed();

 private:
  world* w;
  ParamsTable* params;
};
