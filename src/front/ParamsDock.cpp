// The Parameters dock: the table of the running world's parameters, changes applied at
// once, and a button that resets them all to their defaults.
#include "front/ParamsDock.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "control/control_params.h"
#include "front/ParamsTable.h"

ParamsDock::ParamsDock(world* world_, QWidget* parent) : QWidget(parent), w(world_), params(new ParamsTable(this)) {
  auto* note = new QLabel(tr("Changes reach the running world at once (bold: not the default); "
                             "saved files and checkpoints keep them."),
                          this);
  note->setWordWrap(true);
  auto* reset = new QPushButton(tr("&Reset to Defaults"), this);
  reset->setToolTip(tr("Every parameter back to its default value, in the running world"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(note);
  layout->addWidget(params, 1);
  layout->addWidget(reset);
  connect(params, &ParamsTable::valueChanged, this, [this](uint32_t index, int32_t value) {
    control_param_set(w, index, value, false);  // a file opened later brings its own
    emit changed();
  });
  connect(reset, &QPushButton::clicked, this, [this] {
    control_params_reset(w);
    refresh();
    emit changed();
  });
  refresh();
}

void ParamsDock::refresh() { params->showWorld(w); }
