// The menu commands of the desktop app: pause and weather on the running world
// whichever view has the focus, selection, brain modes, about, File New, the speeds
// and Step, the population chart, the status bar and message log, idling while
// paused, Help > Controls and the settings kept between runs.
#include "front_fixture.h"

#include <QAction>
#include <QTemporaryDir>
#include <QStatusBar>
#include <QLabel>
#include <QFile>
#include <QDockWidget>
#include <QMenu>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include "front/MessageLog.h"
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
    for (const char* name : {"new", "newWorld", "open", "openScript", "saveAs", "saveAsXML", "saveCheckpoint", "exportViews",
                             "quit", "pause", "noWeather", "step", "speed1", "speed2", "speed4", "speed16",
                             "speedFastest", "next", "previous", "justFear", "justDesire", "normalBrain",
                             "populationChart", "about", "recordMovie"}) {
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

  // Messages stay whole: the log keeps each one with its time, the status bar label
  // holds the latest in full (its tooltip too) however little of it fits.
  void theLogKeepsEveryMessageInFull() {
    const QString first = QStringLiteral("random.bin: not accepted, as the signature record does not come first");
    const QString second = QStringLiteral("Cannot write s.txt: Read-only file system ") + QString(200, QLatin1Char('x'));
    window->note(first, true);
    window->note(second, false);
    const auto& entries = window->messageLog()->entries();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].text, first);
    QVERIFY(entries[0].failure);
    QCOMPARE(entries[1].text, second);
    QVERIFY(window->messageLog()->text().contains(first));
    QCOMPARE(window->latestMessage(), second);
    auto* label = window->findChild<ElidedLabel*>();
    QVERIFY(label != nullptr);
    QVERIFY(label->toolTip().contains(second));
    label->resize(120, label->height());
    QVERIFY(label->text().size() < second.size());
    for (int k = 0; k < 20; k++) window->tick();  // no timeout clears it
    QCOMPARE(window->latestMessage(), second);
  }

  // Paused with nothing held, the timer slows down; a press brings the full rate back.
  void aPausedWindowIdlesUntilInput() {
    QVERIFY(!window->idling());
    trigger("pause");
    window->tick();
    QVERIFY(window->idling());
    QVERIFY(window->timer()->interval() > 20);
    QTest::keyPress(window->terrainView(), Qt::Key_Up);
    QVERIFY(!window->idling());
    QCOMPARE(window->timer()->interval(), 8);
    window->tick();
    QVERIFY(!window->idling());  // still held
    QTest::keyRelease(window->terrainView(), Qt::Key_Up);
    window->tick();
    QVERIFY(window->idling());
    trigger("pause");
    QVERIFY(!window->idling());
  }

  // Help > Controls lists every menu shortcut there is.
  void controlsListEveryShortcut() {
    const QString text = window->controlsText();
    int listed = 0;
    for (QAction* a : window->findChildren<QAction*>()) {
      if (a->shortcut().isEmpty() || a->menu() != nullptr) continue;
      QVERIFY2(text.contains(a->shortcut().toString(QKeySequence::NativeText).toHtmlEscaped()), qPrintable(a->objectName()));
      listed++;
    }
    QVERIFY(listed >= 25);
  }

  // Settings written when the window closes come back in the next window.
  void settingsAreKeptBetweenRuns() {
    trigger("speed4");
    trigger("noWeather");
    trigger("justDesire");
    trigger("zoom2");
    window->close();
    auto next = front_test_window();
    next->restoreSettings();
    QCOMPARE(next->speed(), 4);
    QCOMPARE(int(next->weatherShown()), 0);
    QCOMPARE(int(control_brain_mode_of(next->simulation())), 2);
    QVERIFY(next->action("justDesire")->isChecked());
    // zoom 2 is kept unless the screen is too small for it, when the views fit instead
    QVERIFY(next->views()->zoom() == 2 || next->views()->zoom() == 0);
  }

  // The count axis ends on a round step, at most four steps up: 4 apes give steps of
  // 1 to 4; 37 (axis top 40) steps of 10 to 40; 150 (top 165) steps of 50 to 200.
  void chartAxesEndOnRoundNumbers() {
    const struct {
      uint32_t females, males;
      double top, step;
    } cases[] = {{1, 3, 4, 1}, {20, 17, 40, 10}, {75, 75, 200, 50}};
    for (const auto& c : cases) {
      PopulationChart* chart = window->chart();
      chart->restart();
      chart->sample(0, c.females, c.males);
      chart->flush();
      auto* count = qobject_cast<QValueAxis*>(chart->chart()->axes(Qt::Vertical).first());
      QVERIFY(count != nullptr);
      QCOMPARE(count->max(), c.top);
      QCOMPARE(count->tickInterval(), c.step);
      QCOMPARE(count->tickType(), QValueAxis::TicksDynamic);
    }
  }

  // Recording: a frame a tick, or one whenever K more cycles ran; the status bar shows
  // the count while it records; stopping names the file, a bad target is refused.
  void recordMovieCountsItsFrames() {
    QTemporaryDir dir;
    window->setTickBudget(0);
    struct {
      int every;
      int speed;  // cycles a tick
      int ticks;
      uint64_t frames;  // the first tick's frame, then one per tick or per K cycles
    } cases[] = {{0, 1, 5, 6}, {3, 1, 7, 3}, {4, 2, 6, 4}};
    for (const auto& c : cases) {
      trigger(c.speed == 1 ? "speed1" : "speed2");
      const QString path = dir.filePath(QStringLiteral("run-%1.gif").arg(c.every));
      QVERIFY(window->startMovie(path, c.every));
      QVERIFY(window->recording());
      QVERIFY(window->action("recordMovie")->isChecked());
      for (int k = 0; k < c.ticks; k++) window->tick();
      QCOMPARE(window->movieFrames(), c.frames);
      QVERIFY(window->statusBar()->findChildren<QLabel*>().size() > 0);
      window->stopMovie();
      QVERIFY(!window->recording());
      QVERIFY(!window->action("recordMovie")->isChecked());
      QFile movie(path);
      QVERIFY(movie.open(QIODevice::ReadOnly));
      QCOMPARE(movie.read(6), QByteArray("GIF89a"));
      QVERIFY(window->latestMessage().contains(QStringLiteral("%1 frames").arg(c.frames)));
    }
    QVERIFY(!window->startMovie(dir.filePath(QStringLiteral("run.avi")), 0));
    QVERIFY(!window->recording());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("run.avi"))));
  }

  void quitClosesTheWindow() {
    trigger("quit");
    QVERIFY(!window->isVisible());
  }
};

QTEST_MAIN(MenuTest)
#include "menu_test.moc"
