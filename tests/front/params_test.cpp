// The model's parameters in the app: the Parameters dock changes the running world at
// once and resets it, the status bar says when a world runs with non-default parameters,
// the New World dialog carries them into the new world, and a file opened brings its own.
#include "front_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include "control/control_params.h"
#include "front/FileCommands.h"
#include "front/NewWorldDialog.h"
#include "front/ParamsDock.h"
#include "front/ParamsTable.h"

class ParamsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ZelvoWindow> window;

  world* simulation() const { return window->simulation(); }
  static uint32_t row(const char* name) { return static_cast<uint32_t>(control_param_find(name)); }

 private slots:
  void initTestCase() { front_test_settings(); }
  void init() { window = front_test_window(); }
  void cleanup() { window.reset(); }

  void theDockChangesTheWorldAtOnceAndResets() {
    QVERIFY(window->paramsLabel()->isHidden());  // every parameter at its default
    ParamsTable* table = window->parameters()->table();
    QCOMPARE(table->rowCount(), int(control_param_count()));
    QSpinBox* meal = table->box(row("meal_energy"));
    QCOMPARE(meal->value(), 240);
    QCOMPARE(meal->maximum(), 1023);
    meal->setValue(5000);  // the box keeps its range
    QCOMPARE(meal->value(), 1023);
    QCOMPARE(control_param_value(simulation(), row("meal_energy")), 1023);
    QVERIFY(!window->paramsLabel()->isHidden());
    QVERIFY2(window->paramsLabel()->toolTip().contains(QStringLiteral("meal_energy = 1023")),
             qPrintable(window->paramsLabel()->toolTip()));
    const auto buttons = window->parameters()->findChildren<QPushButton*>();
    QCOMPARE(buttons.size(), 1);
    buttons.first()->click();
    QVERIFY(control_params_default(simulation()));
    QCOMPARE(meal->value(), 240);
    QVERIFY(window->paramsLabel()->isHidden());
  }

  void theNewWorldDialogCarriesTheParameters() {
    control_param_set(simulation(), row("old_age"), 50, false);
    NewWorldDialog dialog(7, 151);
    dialog.showParams(simulation());
    QCOMPARE(dialog.paramsTable()->box(row("old_age"))->value(), 50);  // starts from the world's
    dialog.paramsTable()->box(row("sleep_cost"))->setValue(3);
    std::vector<int32_t> chosen = dialog.params();
    QCOMPARE(chosen[row("sleep_cost")], 3);
    QCOMPARE(chosen[row("old_age")], 50);
    // The window's chooser applies what the dialog shows, then makes the world.
    ParamsTable::apply(simulation(), chosen);
    QVERIFY(window->newWorld(7, 151));
    QCOMPARE(control_params_changed(simulation(), ","), std::string("sleep_cost=3,old_age=50"));
    QCOMPARE(window->parameters()->table()->box(row("sleep_cost"))->value(), 3);
    QVERIFY(!window->paramsLabel()->isHidden());
    // Reset to Defaults in the dialog.
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
      if (b->text().contains(QStringLiteral("Defaults"))) b->click();
    }
    for (uint32_t k = 0; k < control_param_count(); k++) QCOMPARE(dialog.params()[k], control_param_at(k).fallback);
  }

  void aFileOpenedBringsItsParameters() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("levers.txt"));
    window->parameters()->table()->box(row("meal_energy"))->setValue(480);
    window->files()->saveSimulation(path);
    window->parameters()->findChildren<QPushButton*>().first()->click();  // back to the defaults
    window->parameters()->table()->box(row("sleep_cost"))->setValue(4);   // not in the file: goes
    window->files()->openSimulations({path});
    QCOMPARE(control_params_changed(simulation(), ","), std::string("meal_energy=480"));
    QCOMPARE(window->parameters()->table()->box(row("meal_energy"))->value(), 480);
    QCOMPARE(window->parameters()->table()->box(row("sleep_cost"))->value(), 1);
  }
};

QTEST_MAIN(ParamsTest)
#include "params_test.moc"
