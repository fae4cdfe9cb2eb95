// The menu commands of the desktop app: pause and weather on the running world
// whichever view has the focus, selection, brain modes, about, File New, the speeds
// and Step, the population chart and the status bar.
#include "front_fixture.h"

#include <QAction>
#include <QDockWidget>
#include <QtCharts/QLineSeries>

#include "front/PopulationChart.h"
#include "front/ZelvoView.h"

class MenuTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ZelvoWindow> window;

  world* simulation() const { return window->simulation(); }
  uint32_t minutes() const { return front_minutes(simulation()); }

  void trigger(const char* name) {
    QAction* a = window->action(QString::fromLatin1(name));
    QVERIFY2(a != nullptr, name);
    a->trigger();
  }

 private slots:
  void initTestCase() { front_test_settings(); }
  void init() {
    window = front_test_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  }
  void cleanup() { window.reset(); }

  void everyCommandHasAKeyEquivalent() {
    for (const char* name : {"new", "open", "openScript", "saveAs", "saveAsXML", "saveCheckpoint", "exportViews",
                             "quit", "pause", "noWeather", "step", "speed1", "speed2", "speed4", "speed16",
                             "speedFastest", "next", "previous", "justFear", "justDesire", "normalBrain",
                             "populationChart", "about"}) {
      QAction* a = window->action(QString::fromLatin1(name));
      QVERIFY2(a != nullptr, name);
      QVERIFY2(!a->shortcut().isEmpty(), name);
    }
  }

  void pauseActsOnTheWorldFromEitherView() {
    window->mapView()->setFocus();
    trigger("pause");
    QCOMPARE(int(window->paused()), 1);
    QVERIFY(window->action("pause")->isChecked());
    const uint32_t start = minutes();
    window->tick();
    window->tick();
    QCOMPARE(minutes(), start);
    window->terrainView()->setFocus();
    trigger("pause");
    QVERIFY(!window->action("pause")->isChecked());
    window->tick();
    QCOMPARE(minutes(), start + 1);
  }

  void noWeatherTogglesTheFlagAndItsMark() {
    window->mapView()->setFocus();
    QCOMPARE(int(window->weatherShown()), 1);
    trigger("noWeather");
    QCOMPARE(int(window->weatherShown()), 0);
    QVERIFY(window->action("noWeather")->isChecked());
    trigger("noWeather");
    QCOMPARE(int(window->weatherShown()), 1);
    QVERIFY(!window->action("noWeather")->isChecked());

    // The map shows the weather only while the flag is set.
    trigger("pause");
    window->tick();
    const QImage with_weather = window->mapView()->image();
    trigger("noWeather");
    window->tick();
    QVERIFY(window->mapView()->image() != with_weather);
    trigger("noWeather");
    window->tick();
    QCOMPARE(window->mapView()->image(), with_weather);
  }

  void nextAndPreviousMoveTheSelection() {
    QCOMPARE(control_selected(simulation()), 0);
    trigger("next");
    QCOMPARE(control_selected(simulation()), 1);
    trigger("previous");
    trigger("previous");
    QCOMPARE(control_selected(simulation()), int32_t(control_population(simulation()) - 1));
  }

  void brainModes() {
    QVERIFY(window->action("normalBrain")->isChecked());
    const struct {
      const char* name;
      uint8_t mode;
    } cases[] = {{"justFear", 1}, {"justDesire", 2}, {"normalBrain", 3}};
    for (const auto& c : cases) {
      trigger(c.name);
      QCOMPARE(int(control_brain_mode_of(simulation())), int(c.mode));
      QVERIFY(window->action(c.name)->isChecked());
    }
  }

  void aboutPausesAndAClickDismissesIt() {
    window->tick();
    const QImage before = window->terrainView()->image();
    trigger("about");
    QCOMPARE(int(window->paused()), 1);
    QVERIFY(window->action("pause")->isChecked());
    QVERIFY(control_about_shown(simulation()));
    window->tick();
    QVERIFY(window->terrainView()->image() != before);
    const being_record saved = simulation()->sim.beings[0];
    QTest::mousePress(window->terrainView(), Qt::LeftButton, Qt::NoModifier, QPoint(256, 10));
    window->tick();
    QTest::mouseRelease(window->terrainView(), Qt::LeftButton, Qt::NoModifier, QPoint(256, 10));
    QVERIFY(!control_about_shown(simulation()));
    QCOMPARE(simulation()->sim.beings[0].x, saved.x);  // the click only dismissed the screen
    QCOMPARE(int(window->paused()), 1);  // and the pause stays
  }

  void fileNewMakesAnotherIslandAndRestartsTheChart() {
    for (int k = 0; k < 11; k++) window->tick();
    window->chart()->flush();
    QCOMPARE(window->chart()->total()->count(), 2);
    const control_summary before = control_summarise(simulation());
    trigger("new");
    const control_summary after = control_summarise(simulation());
    QVERIFY(after.genetics[0] != before.genetics[0] || after.genetics[1] != before.genetics[1]);
    QCOMPARE(minutes(), 0u);
    QCOMPARE(control_population(simulation()), control_capacity(simulation()) / 4);
    QCOMPARE(window->worldCycles(), uint64_t(0));
    QCOMPARE(window->chart()->total()->count(), 1);
  }

  void speedsRunThatManyCyclesPerTick() {
    window->setTickBudget(0);
    const struct {
      const char* name;
      uint32_t cycles;
    } cases[] = {{"speed2", 2}, {"speed4", 4}, {"speed16", 16}, {"speed1", 1}};
    for (const auto& c : cases) {
      trigger(c.name);
      QVERIFY(window->action(c.name)->isChecked());
      const uint32_t start = minutes();
      const uint64_t cycles = window->worldCycles();
      window->tick();
      QCOMPARE(minutes(), start + c.cycles);
      QCOMPARE(window->worldCycles(), cycles + c.cycles);
    }
    trigger("speedFastest");
    QCOMPARE(window->speed(), int(ZelvoWindow::SPEED_FASTEST));
    const uint32_t start = minutes();
    window->tick();
    QVERIFY(minutes() >= start + 1);
  }

  void aSpeedThatDoesNotFitOwesTheRestToTheNextTick() {
    trigger("speed4");
    window->setTickBudget(1);  // every tick is over budget after its first cycle
    const uint32_t start = minutes();
    window->tick();
    QCOMPARE(minutes(), start + 2);  // one cycle, then the drawn one
    window->setTickBudget(0);
    window->tick();
    QCOMPARE(minutes(), start + 8);  // the two owed and this tick's four
    window->tick();
    QCOMPARE(minutes(), start + 12);
  }

  void stepRunsExactlyOneCycleWhilePaused() {
    QVERIFY(!window->action("step")->isEnabled());
    window->setTickBudget(0);
    const uint32_t start = minutes();
    window->menuControlStep();  // not paused: nothing
    QCOMPARE(minutes(), start);
    trigger("speed16");
    trigger("pause");
    QVERIFY(window->action("step")->isEnabled());
    trigger("step");
    QCOMPARE(minutes(), start + 1);
    window->tick();
    QCOMPARE(minutes(), start + 1);
    trigger("step");
    QCOMPARE(minutes(), start + 2);
    QCOMPARE(window->worldCycles(), uint64_t(2));
  }

  void chartSeriesGrowWithTheCycles() {
    PopulationChart* chart = window->chart();
    QCOMPARE(chart->total()->count(), 1);
    for (int k = 0; k < 10; k++) window->tick();
    chart->flush();
    QCOMPARE(chart->total()->count(), 2);  // one sample every ten cycles at first
    trigger("speed16");
    window->setTickBudget(0);
    window->tick();  // cycle 26: one more sample
    chart->flush();
    QCOMPARE(chart->total()->count(), 3);
    const QPointF last = chart->total()->points().last();
    QCOMPARE(last.x(), 26.0);
    QCOMPARE(last.y(), chart->females()->points().last().y() + chart->males()->points().last().y());
    QCOMPARE(uint32_t(last.y()), control_population(simulation()));

    // A long run keeps the series bounded.
    chart->restart();
    for (uint64_t cycle = 0; cycle < 100000; cycle += 10) chart->sample(cycle, 3, 4);
    chart->flush();
    QVERIFY(chart->total()->count() <= PopulationChart::MAXIMUM_POINTS);
    QVERIFY(chart->total()->points().last().x() > 90000);
  }

  void chartDockShowsAndHides() {
    QAction* a = window->action("populationChart");
    QVERIFY(window->chartDock()->isVisible());
    a->trigger();
    QVERIFY(!window->chartDock()->isVisible());
    a->trigger();
    QVERIFY(window->chartDock()->isVisible());
  }

  void statusBarShowsClockAndPopulation() {
    const sim_record& sim = simulation()->sim;
    sim.land->time = 60;
    window->tick();
    const QString text = window->statusText();
    QVERIFY2(text.contains(QStringLiteral("Day 0 of century 0, 01:01")), qPrintable(text));
    uint32_t females = 0;  // counted from the records, not by the census the bar shows
    for (uint32_t i = 0; i < sim.number_beings; i++) females += (sim.beings[i].id_number & 3) == 3;
    QVERIFY2(text.contains(QStringLiteral("%1 apes (%2 female, %3 male)")
                               .arg(sim.number_beings)
                               .arg(females)
                               .arg(sim.number_beings - females)),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("cycles/s, tick ")) && text.contains(QStringLiteral("(worst ")),
             qPrintable(text));
    trigger("pause");
    QVERIFY(window->statusText().contains(QStringLiteral("| Paused, tick ")));
  }

  // Each window owns its world: commands and ticks of one leave the other as it was.
  void twoWindowsRunTheirOwnWorlds() {
    std::unique_ptr<ZelvoWindow> other = front_test_window();
    const uint32_t start = minutes();
    QCOMPARE(front_minutes(other->simulation()), start);
    trigger("next");
    trigger("justFear");
    window->tick();
    window->tick();
    QCOMPARE(minutes(), start + 2);
    QCOMPARE(front_minutes(other->simulation()), start);
    QCOMPARE(control_selected(other->simulation()), 0);
    QCOMPARE(int(control_brain_mode_of(other->simulation())), 3);
    other->tick();
    other->tick();
    QCOMPARE(front_minutes(other->simulation()), start + 2);
    other.reset();
    window->tick();  // closing the other window left this world running
    QCOMPARE(minutes(), start + 3);
    QCOMPARE(control_selected(simulation()), 1);
  }

  void quitClosesTheWindow() {
    trigger("quit");
    QVERIFY(!window->isVisible());
  }
};

QTEST_MAIN(MenuTest)
#include "menu_test.moc"
