// The widget-free rules of the desktop app: the wall clock's conversion to the first
// seed and to the ticks, the schedule of the ticks, the memory of a capacity, the File
// New counter and seed, and the key codes of Qt keys.
#include <QtTest/QtTest>
#include <cmath>
#include <limits>

#include "front/front_logic.h"

class LogicTest : public QObject {
  Q_OBJECT

 private slots:
  void clockConversionTruncatesAndClamps() {
    const struct {
      double seconds;
      uint32_t expected;
    } cases[] = {{700000000.7, 700000000u},
                 {0.9, 0u},
                 {-5.0, 0u},
                 {4294967295.0, 4294967295u},
                 {5e9, 4294967295u},
                 {std::nan(""), 0u},
                 {-std::numeric_limits<double>::infinity(), 0u},
                 {std::numeric_limits<double>::infinity(), 4294967295u}};
    for (const auto& c : cases) QCOMPARE(front_clock_convert(c.seconds), c.expected);
    // The wall clock counts from 2001, so today is well past 700 million seconds.
    QVERIFY(front_wall_clock() > 7e8);
  }

  void ticksAreWholeSecondsModulo2To26InSixtieths() {
    QCOMPARE(front_ticks(700000000.7), 1734681600u);
    QCOMPARE(front_ticks(67108864.0), 0u);
    QCOMPARE(front_ticks(67108863.9), 67108863u * 60u);
    QCOMPARE(front_ticks(-1.0), 0u);
  }

  // Tick k is due at k * 8,333,333 ns. A tick late by one is made up on the next
  // timeout; three or more due at once drop the missed ones.
  void theScheduleTakesTheNextTickOrDropsTheMissed() {
    const struct {
      int64_t due, done, expected;
    } cases[] = {{5, 5, 5}, {4, 5, 5}, {6, 5, 6}, {7, 5, 6}, {8, 5, 8}, {1000, 5, 1000}, {1, 0, 1}};
    for (const auto& c : cases) QCOMPARE(front_schedule_take(c.due, c.done), c.expected);
  }

  // The wait runs to the next tick's due time, rounded up to whole milliseconds so
  // the timeout never comes before it.
  void theScheduleWaitsForTheNextTicksDueTime() {
    const struct {
      int64_t done, now_ns;
      int expected;
    } cases[] = {{0, 0, 9},                // 8.33 ms to wait
                 {0, 5000000, 4},          // 3.33 ms
                 {0, 8333332, 1},          // one nanosecond
                 {0, 8333333, 0},          // due now
                 {0, 20000000, 0},         // late
                 {119, 999999960 - 1, 1},  // tick 120 is due at 999,999,960 ns
                 {119, 999999960 - 1000000, 1},
                 {119, 999999960 - 1000001, 2}};
    for (const auto& c : cases) QCOMPARE(front_schedule_wait_ms(c.done, c.now_ns), c.expected);
  }

  // The default request of 10 MiB carves 151 slots: the bytes of 151 fit in it and
  // those of 152 do not; the smallest and largest capacities by the sum.
  void capacityBytesAreTheCarvingOfTheRequest() {
    QVERIFY(front_capacity_bytes(151) <= 10485760u);
    QVERIFY(front_capacity_bytes(152) > 10485760u);
    QCOMPARE(front_capacity_bytes(8), uint64_t{1048916});
    QCOMPARE(front_capacity_bytes(20000), uint64_t{1312044308});
  }

  void theNewCounterRunsFrom2To254ThenFrom1() {
    int32_t generator = 1;  // its value at program start
    for (int32_t expected = 2; expected <= 254; expected++) {
      generator = front_next_generator(generator);
      QCOMPARE(generator, expected);
    }
    QCOMPARE(front_next_generator(generator), 1);
    QCOMPARE(front_next_generator(1), 2);
  }

  void theNewSeedIsCounterTimesClockClamped() {
    QCOMPARE(front_new_seed(2, 700000000.0), 1400000000u);
    QCOMPARE(front_new_seed(6, 700000000.0), 4200000000u);
    for (int32_t generator : {7, 100, 254}) QCOMPARE(front_new_seed(generator, 700000000.0), 4294967295u);
    QCOMPARE(front_new_seed(3, 0.5), 1u);  // the product, not the clock, is truncated
  }

  void keysMapToControlCodes() {
    const struct {
      int key;
      Qt::KeyboardModifiers modifiers;
      uint16_t code;
      bool arrow;
    } cases[] = {{Qt::Key_Left, Qt::NoModifier, 28, true},
                 {Qt::Key_Right, Qt::NoModifier, 29, true},
                 {Qt::Key_Up, Qt::KeypadModifier, 30, true},
                 {Qt::Key_Down, Qt::NoModifier, 31, true},
                 {Qt::Key_Left, Qt::ControlModifier, 2076, true},
                 {Qt::Key_Right, Qt::AltModifier, 2077, true},
                 {Qt::Key_Up, Qt::ControlModifier | Qt::AltModifier, 2078, true},
                 {Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier, 2079, true},
                 {Qt::Key_Up, Qt::ShiftModifier, 30, true},
                 {Qt::Key_A, Qt::ControlModifier, 2048, false},
                 {Qt::Key_A, Qt::NoModifier, 0, false},
                 {Qt::Key_Space, Qt::NoModifier, 0, false}};
    for (const auto& c : cases) {
      bool arrow = !c.arrow;
      QCOMPARE(front_key_value(c.key, static_cast<unsigned>(c.modifiers.toInt()), &arrow), c.code);
      QCOMPARE(arrow, c.arrow);
    }
  }
};

QTEST_GUILESS_MAIN(LogicTest)
#include "logic_test.moc"
