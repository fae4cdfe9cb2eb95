// The background thread of the fastest speed and of Step N in the real event loop:
// the cycles it runs are the ones the world runs by hand, a target ends exactly, an
// event stops it at once (Pause holds from there), and within a dialog's own event
// loop it stands while the ticks run the cycles themselves.
#include "front_fixture.h"

#include <QDialog>
#include <QEventLoop>
#include <QTimer>

#include "front/CycleRunner.h"

namespace {
// Fewer cycles under the sanitizers, where a cycle takes some 10 to 20 times as long.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uint64_t STEPS = 60;
#else
constexpr uint64_t STEPS = 300;
#endif

// The summary's fields that the cycles decide (the rate sample follows the wall clock).
QString front_state(const control_summary& s) {
  return QStringLiteral("%1 %2 %3:%4 beings %5 ratio %6/%7 map %8 weather %9/%10 brains %11")
      .arg(s.genetics[0])
      .arg(s.genetics[1])
      .arg(s.day)
      .arg(s.time)
      .arg(s.number_beings)
      .arg(s.ratio_female)
      .arg(s.ratio_male)
      .arg(s.map_sum)
      .arg(s.weather_sum)
      .arg(s.weather_total)
      .arg(s.brain_sum);
}
}  // namespace

class CyclesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ZelvoWindow> window;

  world* simulation() const { return window->simulation(); }

  // The application's own event loop (level 1, as under app.exec()) until `done`
  // says so or a minute passed; the background thread is stopped afterwards.
  void runLoop(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (done()) loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    window->timer()->start();
    loop.exec();
    window->timer()->stop();
    window->cycles().hold();
  }

 private slots:
  void initTestCase() { front_test_settings(); }
  void init() {
    window = front_test_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  }
  void cleanup() { window.reset(); }

  // Step N in the event loop runs on the thread and stops at exactly N; the world
  // then equals one that ran N cycles by hand from the same start.
  void aBackgroundRunIsTheRunByHand() {
    QVERIFY(window->stepCycles(STEPS));
    runLoop([this] { return !window->cycles().targeted() && window->paused() == 1; });
    QCOMPARE(window->worldCycles(), STEPS);
    QCOMPARE(int(window->paused()), 1);
    QVERIFY2(window->cycles().backgroundCycles() > STEPS / 2,
             qPrintable(QString::number(window->cycles().backgroundCycles())));
    QVERIFY(window->latestMessage().startsWith(QStringLiteral("Reached cycle %1").arg(STEPS)));

    const control_world by_hand(control_new());
    control_init(by_hand.get(), control_start::first, FRONT_TEST_SEED);
    for (uint64_t k = 0; k < STEPS; k++) control_advance(by_hand.get(), 0, 0);
    QCOMPARE(front_state(control_summarise(simulation())), front_state(control_summarise(by_hand.get())));
  }

  // At the fastest speed the thread runs while the loop waits and frames are still
  // drawn; Pause, an event like any other, stops it where it stands.
  void anEventStopsTheThreadAtOnce() {
    window->menuControlSpeed(ZelvoWindow::SPEED_FASTEST);
    window->measureFrom();
    uint64_t at_pause = 0;
    bool paused = false;
    QElapsedTimer since;
    runLoop([&] {
      if (!paused && window->cycles().backgroundCycles() >= 20) {
        window->menuControlPause();
        at_pause = window->worldCycles();
        paused = true;
        since.start();
      }
      return paused && since.elapsed() >= 200;
    });
    QVERIFY(paused);
    QCOMPARE(window->worldCycles(), at_pause);
    QVERIFY(window->measured().frames > 0);
  }

  // A dialog's own event loop: the thread stands while it is open, and the ticks
  // run the fastest speed's cycles themselves.
  void withinADialogTheTicksRunTheCycles() {
    window->menuControlSpeed(ZelvoWindow::SPEED_FASTEST);
    uint64_t thread_before = 0;
    uint64_t thread_after = 0;
    uint64_t cycles_before = 0;
    uint64_t cycles_after = 0;
    bool shown = false;
    runLoop([&] {
      if (shown || window->cycles().backgroundCycles() < 5) return shown;
      shown = true;
      thread_before = window->cycles().backgroundCycles();
      cycles_before = window->worldCycles();
      QDialog dialog(window.get());
      QTimer::singleShot(400, &dialog, &QDialog::accept);
      dialog.exec();
      thread_after = window->cycles().backgroundCycles();
      cycles_after = window->worldCycles();
      return true;
    });
    QVERIFY(shown);
    QCOMPARE(thread_after, thread_before);
    QVERIFY2(cycles_after > cycles_before, qPrintable(QStringLiteral("%1 %2").arg(cycles_before).arg(cycles_after)));
  }
};

QTEST_MAIN(CyclesTest)
#include "cycles_test.moc"
