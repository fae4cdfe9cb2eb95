// The menu commands of the desktop app: pause and weather on the running world
// whichever view has the focus, selection, brain modes, about, File New, the speeds
// and Step, the population chart, the status bar and message log, idling while
// paused, Help > Controls and the settings kept between runs.
#include "front_fixture.h"

#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <QMessageBox>
#include <QScreen>
#include <map>

#include "front/CycleRunner.h"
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
    for (const char* name : {"new",
                             "newWorld",
                             "open",
                             "openScript",
                             "saveAs",
                             "saveAsXML",
                             "saveCheckpoint",
                             "exportViews",
                             "quit",
                             "pause",
                             "noWeather",
                             "step",
                             "speed1",
                             "speed2",
                             "speed4",
                             "speed16",
                             "speedFastest",
                             "next",
                             "previous",
                             "justFear",
                             "justDesire",
                             "normalBrain",
                             "populationChart",
                             "about",
                             "recordMovie",
                             "stopScript",
                             "stepCycles",
                             "runUntil",
                             "scriptPane",
                             "aboutScreen",
                             "messageLog",
                             "inspector"}) {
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
    trigger("aboutScreen");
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
    QCOMPARE(int(window->paused()), 1);                // and the pause stays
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

  // A side dock shown gives the views back the width it took from them, as far as the
  // screen allows: from a narrow window it grows, never past the screen; a dock that
  // joins one already open takes nothing more.
  void aSideDockGrowsTheWindowWithinTheScreen() {
    const QRect room = window->screen()->availableGeometry();
    trigger("zoomFit");
    window->resize(360, window->height());
    QApplication::processEvents();
    const int views = window->centralWidget()->width();
    trigger("parametersDock");
    for (int k = 0; k < 3; k++) QApplication::processEvents();
    QVERIFY(window->paramsDock()->isVisible());
    // The views as wide as before, or the window as wide as the screen lets it be.
    const int outer = window->frameGeometry().width();
    QVERIFY2(window->centralWidget()->width() >= views || outer == room.width(),
             qPrintable(QStringLiteral("views %1 -> %2, window %3 on %4")
                            .arg(views)
                            .arg(window->centralWidget()->width())
                            .arg(outer)
                            .arg(room.width())));
    QVERIFY(outer <= room.width());
    trigger("inspector");
    for (int k = 0; k < 3; k++) QApplication::processEvents();
    QVERIFY(window->frameGeometry().width() <= room.width());
    trigger("inspector");
    trigger("parametersDock");
    QApplication::processEvents();
    QVERIFY(!window->paramsDock()->isVisible());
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

  // Messages stay whole: the log keeps each one with its time, the status bar's line
  // shows the latest in full (its tooltip too), wrapped however narrow it is.
  void theLogKeepsEveryMessageInFull() {
    const QString first = QStringLiteral("random.bin: not accepted, as the signature record does not come first");
    const QString second =
        QStringLiteral("Cannot write s.txt: Read-only file system ") + QString(200, QLatin1Char('x'));
    window->note(first, true);
    window->note(second, false);
    const auto& entries = window->messageLog()->entries();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].text, first);
    QVERIFY(entries[0].failure);
    QCOMPARE(entries[1].text, second);
    QVERIFY(window->messageLog()->text().contains(first));
    QCOMPARE(window->latestMessage(), second);
    auto* label = window->findChild<MessageLine*>();
    QVERIFY(label != nullptr);
    QVERIFY(label->toolTip().contains(second));
    label->resize(120, label->height());
    QCOMPARE(label->text(), second);
    QVERIFY(label->wordWrap());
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
    QVERIFY(window->timer()->interval() <= 9);  // back on the schedule: at most one tick's wait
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
      QVERIFY2(text.contains(a->shortcut().toString(QKeySequence::NativeText).toHtmlEscaped()),
               qPrintable(a->objectName()));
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
      QVERIFY(window->movies()->start(path, c.every, window->worldCycles()));
      QVERIFY(window->movies()->recording());
      QVERIFY(window->action("recordMovie")->isChecked());
      for (int k = 0; k < c.ticks; k++) window->tick();
      QCOMPARE(window->movies()->frames(), c.frames);
      QVERIFY(window->statusBar()->findChildren<QLabel*>().size() > 0);
      window->movies()->stop();
      QVERIFY(!window->movies()->recording());
      QVERIFY(!window->action("recordMovie")->isChecked());
      QFile movie(path);
      QVERIFY(movie.open(QIODevice::ReadOnly));
      QCOMPARE(movie.read(6), QByteArray("GIF89a"));
      QVERIFY(window->latestMessage().contains(QStringLiteral("%1 frames").arg(c.frames)));
    }
    QVERIFY(!window->movies()->start(dir.filePath(QStringLiteral("run.avi")), 0, window->worldCycles()));
    QVERIFY(!window->movies()->recording());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("run.avi"))));
  }

  // Every action of the window, menus and toolbar alike: no key sequence belongs to two
  // of them (Qt runs neither then), and none takes an arrow key, which the views read.
  void everyShortcutIsUnique() {
    std::map<QString, QString> owner;
    int walked = 0;
    for (QAction* a : window->findChildren<QAction*>()) {
      for (const QKeySequence& keys : a->shortcuts()) {
        const QString text = keys.toString(QKeySequence::PortableText);
        const auto [at, fresh] = owner.emplace(text, a->objectName());
        QVERIFY2(fresh, qPrintable(QStringLiteral("%1 is both %2 and %3").arg(text, at->second, a->objectName())));
        for (int k = 0; k < keys.count(); k++) {
          const Qt::Key key = keys[k].key();
          QVERIFY2(key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down,
                   qPrintable(text));
        }
        walked++;
      }
    }
    QVERIFY(walked >= 35);
    // The pair of old, by name: Save Checkpoint and Stop Script now differ.
    QVERIFY(window->action("saveCheckpoint")->shortcut() != window->action("stopScript")->shortcut());
  }

  // With a script loaded, the shortcuts of Save Checkpoint and Stop Script each act.
  void theOnceAmbiguousShortcutsBothAct() {
    QTemporaryDir dir;
    QFile script(dir.filePath(QStringLiteral("walk.zs")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("function(being){ facing = facing + 1; }");
    script.close();
    window->files()->openScripts({script.fileName()});
    QVERIFY(control_script_loaded(simulation()));
    const QString checkpoint = dir.filePath(QStringLiteral("c.zck"));
    window->files()->chooseSave = [&](const QString&, const QString&, const QString&) { return checkpoint; };
    window->activateWindow();
    QTest::keySequence(window.get(), window->action("saveCheckpoint")->shortcut());
    QVERIFY(QFile::exists(checkpoint));
    QVERIFY(control_script_loaded(simulation()));
    QTest::keySequence(window.get(), window->action("stopScript")->shortcut());
    QVERIFY(!control_script_loaded(simulation()));
  }

  // A whole zoom that would not fit the screen's available area gives the largest that
  // does (the views fitted when none does) and says so; the window stays on the screen.
  void aZoomNeverGrowsTheWindowPastTheScreen() {
    const QRect room = window->screen()->availableGeometry();
    for (const int zoom : {2, 3}) {
      trigger(zoom == 2 ? "zoom2" : "zoom3");
      QApplication::processEvents();
      QVERIFY2(window->frameGeometry().width() <= room.width() && window->frameGeometry().height() <= room.height(),
               qPrintable(QStringLiteral("%1x%2 on %3x%4")
                              .arg(window->frameGeometry().width())
                              .arg(window->frameGeometry().height())
                              .arg(room.width())
                              .arg(room.height())));
      // 768 x 512 at zoom 2 or 3 is larger than the offscreen screen of 800 x 600.
      QVERIFY(window->views()->zoom() < zoom);
      QVERIFY2(window->latestMessage().startsWith(QStringLiteral("Zoom %1x does not fit the screen").arg(zoom)),
               qPrintable(window->latestMessage()));
      QVERIFY(window->statusBar()->isVisible());
    }
  }

  // At the default size the latest message reads in full on its own line, wrapped
  // when long, and nothing of it is cut; the fields keep their own line under it.
  void theLatestMessageReadsInFullAtTheDefaultSize() {
    const QString long_one = QStringLiteral(
        "Cannot open /home/someone/a/rather/long/folder/of/saved/worlds/world-7.txt: "
        "Is a directory (a folder cannot be read as a simulation file)");
    window->note(QStringLiteral("New world"), false);
    auto* line = window->findChild<MessageLine*>();
    QApplication::processEvents();
    QCOMPARE(line->text(), QStringLiteral("New world"));
    window->note(long_one, true);
    QApplication::processEvents();
    QCOMPARE(line->text(), long_one);
    QVERIFY(line->wordWrap());
    QVERIFY2(line->height() >= line->heightForWidth(line->width()),
             qPrintable(QStringLiteral("%1 < %2").arg(line->height()).arg(line->heightForWidth(line->width()))));
    QVERIFY(line->width() > window->width() / 2);  // its own line, not a corner of one
    const QRect on_window(line->mapTo(window.get(), QPoint(0, 0)), line->size());
    QVERIFY(window->rect().contains(on_window));
  }

  // A world at its capacity refuses every birth: the log says so once, with the way
  // to a larger world.
  void aFullWorldSaysSoOnce() {
    QTemporaryDir dir;
    QVERIFY(window->newWorld(5, 40));  // ten apes
    const QString file = dir.filePath(QStringLiteral("ten.txt"));
    window->files()->saveSimulation(file);
    QVERIFY(window->newWorld(5, 11));
    window->files()->openSimulations({file});
    QCOMPARE(control_population(simulation()), 10u);  // ten in eleven slots: full
    const qsizetype before = window->messageLog()->entries().size();
    for (int k = 0; k < 5; k++) window->tick();
    int told = 0;
    for (const MessageLog::entry& e : window->messageLog()->entries().mid(before)) {
      told += e.text.startsWith(QStringLiteral("The world is full: 10 apes in 11 slots"));
    }
    QCOMPARE(told, 1);
    QVERIFY(window->messageLog()->text().contains(QStringLiteral("File > New World...")));
    window->newWorld(5, 40);
    for (int k = 0; k < 3; k++) window->tick();
    QVERIFY(!window->latestMessage().startsWith(QStringLiteral("The world is full")));
  }

  // Help > About is a plain dialog with this program's version and date; the world's
  // about screen (its fixed texts) is Help > About Screen.
  void aboutGivesTheVersionAndDate() {
    trigger("about");
    auto* about = window->findChild<QMessageBox*>(QStringLiteral("aboutDialog"));
    QVERIFY(about != nullptr);
    QVERIFY(about->isVisible());
    QVERIFY2(about->text().contains(QStringLiteral("Version " ZELVO_VERSION ", of " ZELVO_DATE)),
             qPrintable(about->text()));
    QVERIFY(!about->text().contains(QStringLiteral("2010")));
    QCOMPARE(QString::fromLatin1(ZELVO_DATE).size(), 10);  // YYYY-MM-DD
    QCOMPARE(int(window->paused()), 0);                    // the dialog leaves the world running
    QVERIFY(!control_about_shown(simulation()));
    about->close();
  }

  // Step N runs exactly N cycles and pauses; Run Until stops at the cycle asked, or
  // at the first minute of the day asked (10 minutes from 23:50 of the day before).
  void stepAndRunUntilStopExactly() {
    QVERIFY(window->stepCycles(50));
    for (int k = 0; k < 200 && window->cycles().targeted(); k++) window->tick();
    QCOMPARE(window->worldCycles(), uint64_t(50));
    QCOMPARE(int(window->paused()), 1);
    QVERIFY(window->latestMessage().startsWith(QStringLiteral("Reached cycle 50")));
    window->tick();
    QCOMPARE(window->worldCycles(), uint64_t(50));  // paused there

    QVERIFY(window->runUntilCycle(300));
    for (int k = 0; k < 400 && window->cycles().targeted(); k++) window->tick();
    QCOMPARE(window->worldCycles(), uint64_t(300));

    simulation()->sim.land->time = 1430;
    const uint16_t day = control_time(simulation()).day;
    QVERIFY(window->runUntilDay(day + 1u));
    for (int k = 0; k < 400 && window->cycles().targeted(); k++) window->tick();
    QCOMPARE(window->worldCycles(), uint64_t(310));
    QCOMPARE(int(control_time(simulation()).day), day + 1);
    QCOMPARE(int(control_time(simulation()).time), 0);

    // Targets already passed change nothing and say so.
    QVERIFY(!window->runUntilCycle(310));
    QVERIFY(!window->runUntilDay(day + 1u));
    QVERIFY(!window->cycles().targeted());
    QVERIFY(window->latestMessage().contains(QStringLiteral("has come already")));
    // Pause stops a run toward a target where it stands.
    trigger("pause");
    QVERIFY(window->stepCycles(1000000));
    window->tick();
    trigger("pause");
    QVERIFY(!window->cycles().targeted());
    QCOMPARE(int(window->paused()), 1);
  }

  // The fastest speed's ticks follow each other at once instead of waiting for the
  // 1/120 s schedule, each ends within three quarters of a tick (on a clock where every
  // reading costs 1 ms, so that a cycle and a frame each cost about that), and it
  // draws a frame at most 1/30 s apart, skipping the others. Its rate against the
  // whole speeds is measured with zelvo --measure (docs/desktop.md).
  void theFastestSpeedKeepsItsBudgetAndStillDraws() {
    CycleRunner runner(simulation());
    auto now = std::make_shared<int64_t>(0);
    runner.setClock([now] { return *now += 1000000; });
    runner.setSpeed(CycleRunner::FASTEST);
    QVERIFY(runner.unscheduled(0));
    QVERIFY(!runner.unscheduled(1));  // paused: the schedule again
    int ticks = 0;
    int frames = 0;
    uint64_t cycles = 0;
    int64_t last_frame = 0;
    int64_t worst_tick = 0;
    int64_t worst_gap = 0;
    while (*now < 500000000) {  // half a second of the clock: some 400 cycles
      const int64_t start = *now;
      bool drawn = false;
      cycles += runner.tick(0, 1, 0, &drawn);
      ticks++;
      if (ticks > 1) worst_tick = std::max(worst_tick, *now - start);  // the first learns the frame's cost
      if (drawn) {
        worst_gap = std::max(worst_gap, *now - last_frame);
        last_frame = *now;
        frames++;
      }
    }
    const double seconds = static_cast<double>(*now) / 1e9;
    // The tick's own first reading comes on top of the budget.
    QVERIFY2(worst_tick <= CycleRunner::FASTEST_BUDGET_NS + 1000000, qPrintable(QString::number(worst_tick)));
    QVERIFY2(frames / seconds >= 30.0, qPrintable(QStringLiteral("%1 frames in %2 s").arg(frames).arg(seconds)));
    QVERIFY2(worst_gap <= 1000000000 / 30, qPrintable(QString::number(worst_gap)));
    QVERIFY(frames * 2 < ticks);  // most ticks run cycles only
    QVERIFY(cycles > uint64_t(3 * ticks));
    for (const int speed : {1, 2, 4, 16}) {
      runner.setSpeed(speed);
      QVERIFY(!runner.unscheduled(0));
    }
  }

  // Quit, New and Open ask first when the world changed since it was made, opened or
  // saved: Cancel keeps everything, Discard goes on, Save writes the file first.
  void unsavedChangesAreAskedAbout() {
    QTemporaryDir dir;
    QStringList asked;
    ZelvoWindow::unsaved_answer answer = ZelvoWindow::unsaved_answer::cancel;
    window->chooseUnsaved = [&](const QString& what) {
      asked.append(what);
      return answer;
    };
    window->menuFileNew();  // nothing ran yet: nothing to ask
    QVERIFY(asked.isEmpty());
    window->tick();
    const control_summary before = control_summarise(simulation());
    window->menuFileNew();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(control_summarise(simulation()).genetics[0], before.genetics[0]);  // cancelled
    QCOMPARE(window->worldCycles(), uint64_t(1));
    window->close();
    QVERIFY(window->isVisible());  // cancelled
    QCOMPARE(asked.size(), 2);
    bool opened = false;
    window->files()->chooseOpen = [&](const QString&, const QString&) {
      opened = true;
      return QStringList();
    };
    window->files()->menuFileOpen();
    QVERIFY(!opened);  // asked first, and cancelled
    QCOMPARE(asked.size(), 3);

    answer = ZelvoWindow::unsaved_answer::save;
    const QString file = dir.filePath(QStringLiteral("kept.txt"));
    window->files()->chooseSave = [&](const QString&, const QString&, const QString&) { return file; };
    window->menuFileNew();
    QVERIFY(QFile::exists(file));
    QCOMPARE(window->worldCycles(), uint64_t(0));  // then the new world
    QCOMPARE(asked.size(), 4);

    answer = ZelvoWindow::unsaved_answer::discard;
    window->tick();
    QTest::keyClick(window->terrainView(), Qt::Key_Left);
    window->close();
    QCOMPARE(asked.size(), 5);
    QVERIFY(!window->isVisible());
  }

  void quitClosesTheWindow() {
    trigger("quit");
    QVERIFY(!window->isVisible());
  }
};

QTEST_MAIN(MenuTest)
#include "menu_test.moc"
