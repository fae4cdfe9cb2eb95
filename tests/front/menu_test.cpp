// The menu commands of the desktop app: pause and weather on the running world
// whichever view has the focus, selection, brain modes, about, File New, the speeds
// and Step, the population chart and the status bar.
#include "front_fixture.h"

#include <QAction>
#include <QDockWidget>
#include <QtCharts/QLineSeries>

#include "draw/draw.h"
#include "front/PopulationChart.h"
#include "front/ZelvoView.h"

// Minutes since the world's clock started; one per cycle.
static uint32_t front_minutes() { return sim.land->time + 1440u * sim.land->day; }

class MenuTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ZelvoWindow> window;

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
  void cleanup() {
    window.reset();
    sim_braindisplay(3);
  }

  void everyCommandHasAKeyEquivalent() {
    for (const char* name : {"new", "open", "openScript", "saveAs", "saveAsXML", "exportViews", "quit",
                             "pause", "noWeather", "step", "speed1", "speed2", "speed4", "speed16",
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
    const uint32_t start = front_minutes();
    window->tick();
    window->tick();
    QCOMPARE(front_minutes(), start);
    window->terrainView()->setFocus();
    trigger("pause");
    QVERIFY(!window->action("pause")->isChecked());
    window->tick();
    QCOMPARE(front_minutes(), start + 1);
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
    QCOMPARE(sim.selected_being, 0);
    trigger("next");
    QCOMPARE(sim.selected_being, 1);
    trigger("previous");
    trigger("previous");
    QCOMPARE(sim.selected_being, int32_t(sim.number_beings - 1));
  }

  void brainModes() {
    QVERIFY(window->action("normalBrain")->isChecked());
    const struct {
      const char* name;
      uint8_t mode;
    } cases[] = {{"justFear", 1}, {"justDesire", 2}, {"normalBrain", 3}};
    for (const auto& c : cases) {
      trigger(c.name);
      QCOMPARE(int(braindisplay), int(c.mode));
      QVERIFY(window->action(c.name)->isChecked());
    }
  }

  void aboutPausesAndAClickDismissesIt() {
    window->tick();
    const QImage before = window->terrainView()->image();
    trigger("about");
    QCOMPARE(int(window->paused()), 1);
    QVERIFY(window->action("pause")->isChecked());
    QCOMPARE(int(check_about), 1);
    window->tick();
    QVERIFY(window->terrainView()->image() != before);
    const being_record saved = sim.beings[0];
    QTest::mousePress(window->terrainView(), Qt::LeftButton, Qt::NoModifier, QPoint(256, 10));
    window->tick();
    QTest::mouseRelease(window->terrainView(), Qt::LeftButton, Qt::NoModifier, QPoint(256, 10));
    QCOMPARE(int(check_about), 0);
    QCOMPARE(sim.beings[0].x, saved.x);  // the click only dismissed the screen
    QCOMPARE(int(window->paused()), 1);  // and the pause stays
  }

  void fileNewMakesAnotherIslandAndRestartsTheChart() {
    for (int k = 0; k < 11; k++) window->tick();
    window->chart()->flush();
    QCOMPARE(window->chart()->total()->count(), 2);
    const uint16_t g0 = sim.land->genetics[0];
    const uint16_t g1 = sim.land->genetics[1];
    trigger("new");
    QVERIFY(sim.land->genetics[0] != g0 || sim.land->genetics[1] != g1);
    QCOMPARE(front_minutes(), 0u);
    QCOMPARE(sim.number_beings, sim.max_beings / 4);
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
      const uint32_t start = front_minutes();
      const uint64_t cycles = window->worldCycles();
      window->tick();
      QCOMPARE(front_minutes(), start + c.cycles);
      QCOMPARE(window->worldCycles(), cycles + c.cycles);
    }
    trigger("speedFastest");
    QCOMPARE(window->speed(), int(ZelvoWindow::SPEED_FASTEST));
    const uint32_t start = front_minutes();
    window->tick();
    QVERIFY(front_minutes() >= start + 1);
  }

  void aSpeedThatDoesNotFitOwesTheRestToTheNextTick() {
    trigger("speed4");
    window->setTickBudget(1);  // every tick is over budget after its first cycle
    const uint32_t start = front_minutes();
    window->tick();
    QCOMPARE(front_minutes(), start + 2);  // one cycle, then the drawn one
    window->setTickBudget(0);
    window->tick();
    QCOMPARE(front_minutes(), start + 8);  // the two owed and this tick's four
    window->tick();
    QCOMPARE(front_minutes(), start + 12);
  }

  void stepRunsExactlyOneCycleWhilePaused() {
    QVERIFY(!window->action("step")->isEnabled());
    window->setTickBudget(0);
    const uint32_t start = front_minutes();
    window->menuControlStep();  // not paused: nothing
    QCOMPARE(front_minutes(), start);
    trigger("speed16");
    trigger("pause");
    QVERIFY(window->action("step")->isEnabled());
    trigger("step");
    QCOMPARE(front_minutes(), start + 1);
    window->tick();
    QCOMPARE(front_minutes(), start + 1);
    trigger("step");
    QCOMPARE(front_minutes(), start + 2);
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
    QCOMPARE(uint32_t(last.y()), sim.number_beings);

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
    sim.land->time = 60;
    window->tick();
    const QString text = window->statusText();
    QVERIFY2(text.contains(QStringLiteral("Day 0 of century 0, 01:01")), qPrintable(text));
    uint32_t females = 0;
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

  void quitClosesTheWindow() {
    trigger("quit");
    QVERIFY(!window->isVisible());
  }
};

QTEST_MAIN(MenuTest)
#include "menu_test.moc"
