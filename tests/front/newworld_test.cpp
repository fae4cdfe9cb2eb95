// New worlds of a chosen seed and capacity: File > New World... through its chooser,
// newWorld at several capacities with the table of beings following them, capacities
// out of range, a request the machine refuses in part or in full, and the dialog's own
// fields.
#include "front_fixture.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "control/census.h"
#include "front/BeingsDock.h"
#include "front/MessageLog.h"
#include "front/NewWorldDialog.h"
#include "front/front_logic.h"

namespace {
// Lets through only requests of at most 20,000,000 bytes.
bool front_refuse_large(size_t size) { return size <= 20000000; }
bool front_refuse_all(size_t) { return false; }
}  // namespace

class NewWorldTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ZelvoWindow> window;

  world* simulation() const { return window->simulation(); }

 private slots:
  void initTestCase() { front_test_settings(); }
  void init() { window = front_test_window(); }
  void cleanup() { window.reset(); }

  // Each capacity is had in full with a quarter of it alive, and the table lists them
  // all; the world starts afresh with its chart and count.
  void newWorldMakesTheCapacityAsked() {
    for (const uint32_t capacity : {8u, 151u, 1500u}) {
      window->tick();
      QVERIFY(window->newWorld(4242, capacity));
      QCOMPARE(control_capacity(simulation()), capacity);
      QCOMPARE(control_population(simulation()), capacity / 4);
      QCOMPARE(window->worldCycles(), uint64_t{0});
      QVERIFY2(window->latestMessage().contains(QStringLiteral("room for %1 apes").arg(capacity)),
               qPrintable(window->latestMessage()));
      window->tick();
      window->beings()->refresh();
      QCOMPARE(window->beings()->table()->model()->rowCount(), int(control_population(simulation())));
    }
  }

  // The same seed and capacity make the same world; File > New keeps the capacity.
  void aSeedMakesTheSameWorldAndFileNewKeepsTheCapacity() {
    QVERIFY(window->newWorld(99, 600));
    const control_counts first = control_census(simulation());
    window->menuFileNew();
    QCOMPARE(control_capacity(simulation()), 600u);
    QVERIFY(window->newWorld(99, 600));
    const control_counts again = control_census(simulation());
    QCOMPARE(again.females, first.females);
    QCOMPARE(again.energy, first.energy);
  }

  void capacitiesOutOfRangeChangeNothing() {
    QVERIFY(window->newWorld(7, 200));
    window->tick();
    for (const uint32_t capacity : {0u, 7u, 20001u, 4294967295u}) {
      QVERIFY(!window->newWorld(8, capacity));
      QCOMPARE(control_capacity(simulation()), 200u);
      QCOMPARE(window->worldCycles(), uint64_t{1});
      QVERIFY(window->messageLog()->entries().last().failure);
      QVERIFY(window->latestMessage().contains(QStringLiteral("not %1").arg(capacity)));
    }
  }

  // Refused requests shrink by a quarter at a time; the log names what was had.
  void aRefusedRequestSaysWhatWasHad() {
    simulation()->new_hook = front_refuse_large;
    QVERIFY(!window->newWorld(5, 1500));
    simulation()->new_hook = nullptr;
    const uint32_t had = control_capacity(simulation());
    QVERIFY2(had >= CONTROL_CAPACITY_LEAST && had < 1500, qPrintable(QString::number(had)));
    QVERIFY(front_capacity_bytes(had) <= 20000000);
    QCOMPARE(control_population(simulation()), had / 4);
    QVERIFY(window->messageLog()->entries().last().failure);
    QVERIFY2(window->latestMessage().contains(QStringLiteral("Memory for 1500 apes was refused")),
             qPrintable(window->latestMessage()));
    QVERIFY(window->latestMessage().contains(QStringLiteral("holds %1 apes").arg(had)));
  }

  // With every request refused there is no world; the window runs on showing none, and
  // the next new world that finds its memory stands as usual.
  void noMemoryAtAllLeavesNoWorldUntilTheNext() {
    simulation()->new_hook = front_refuse_all;
    QVERIFY(!window->newWorld(5, 151));
    simulation()->new_hook = nullptr;
    QVERIFY(!control_started(simulation()));
    QVERIFY(window->latestMessage().startsWith(QStringLiteral("No memory for a world of 151 apes")));
    window->tick();
    window->beings()->refresh();
    QCOMPARE(window->beings()->table()->model()->rowCount(), 0);
    QVERIFY(window->newWorld(5, 151));
    QCOMPARE(control_population(simulation()), 37u);
  }

  // The menu offers the seed File > New would take next and the default capacity, and
  // makes what the chooser gives; a cancelled chooser changes nothing.
  void theMenuOffersTheNextNewSeedAndTheDefaultCapacity() {
    uint32_t offered_seed = 0;
    uint32_t offered_capacity = 0;
    bool accept = false;
    window->chooseNewWorld = [&](uint32_t* seed, uint32_t* capacity) {
      offered_seed = *seed;
      offered_capacity = *capacity;
      *capacity = 40;
      return accept;
    };
    window->tick();
    window->menuFileNewWorld();
    QCOMPARE(window->worldCycles(), uint64_t{1});
    QCOMPARE(control_capacity(simulation()), 151u);

    accept = true;
    const uint32_t before = front_new_seed(2, front_wall_clock());  // the counter starts at 1
    window->menuFileNewWorld();
    const uint32_t after = front_new_seed(2, front_wall_clock());
    QVERIFY(offered_seed >= before && offered_seed <= after);
    control_world fresh(control_new());
    QCOMPARE(offered_capacity, control_capacity_requested(fresh.get()));
    QCOMPARE(control_capacity(simulation()), 40u);
    QCOMPARE(control_population(simulation()), 10u);
  }

  // The seed takes every unsigned 32-bit number and no more; the capacity field holds
  // the world's limits; the hint follows the capacity.
  void theDialogTakesTheWholeRanges() {
    NewWorldDialog dialog(7, NewWorldDialog::DEFAULT_CAPACITY);
    QCOMPARE(dialog.seed(), 7u);
    QCOMPARE(dialog.capacity(), 151u);
    auto* seed = dialog.findChild<QLineEdit*>(QStringLiteral("seed"));
    auto* capacity = dialog.findChild<QLineEdit*>(QStringLiteral("capacity"));
    QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    const struct {
      const char* text;
      bool accepted;
    } seeds[] = {{"0", true}, {"4294967295", true}, {"4294967296", false}, {"", false}, {"12a", false}};
    for (const auto& s : seeds) {
      seed->setText(QString::fromLatin1(s.text));
      QCOMPARE(ok->isEnabled(), s.accepted);
      if (s.accepted) QCOMPARE(QString::number(dialog.seed()), QString::fromLatin1(s.text));
    }
    seed->setText(QStringLiteral("7"));
    const struct {
      const char* typed;
      bool accepted;
    } capacities[] = {{"3", false},     {"7", false},     {"8", true}, {"1500", true}, {"20000", true},
                      {"20001", false}, {"30000", false}, {"", false}, {"-5", false}};
    for (const auto& c : capacities) {
      capacity->setText(QString::fromLatin1(c.typed));
      QCOMPARE(ok->isEnabled(), c.accepted);
      if (!c.accepted) continue;
      const uint32_t held = QString::fromLatin1(c.typed).toUInt();
      QCOMPARE(dialog.capacity(), held);
      bool hinted = false;
      for (const QLabel* label : dialog.findChildren<QLabel*>())
        hinted |= label->text() == NewWorldDialog::memoryHint(held);
      QVERIFY(hinted);
    }
    QCOMPARE(NewWorldDialog::memoryHint(151),
             QStringLiteral("Takes 10,426,284 bytes (9.9 MiB) of memory\n37 apes at the start"));
    QCOMPARE(NewWorldDialog::memoryHint(20000),
             QStringLiteral("Takes 1,312,044,308 bytes (1.22 GiB) of memory\n5000 apes at the start"));
  }

  // Typed as a person types, every wrong value keeps its text on screen, greys OK and
  // says beside its field what is wrong; OK (or Enter) never makes a world of another
  // value than the one shown.
  void theDialogSaysWhatIsWrongBesideTheField() {
    NewWorldDialog dialog(7, 2500);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* seed = dialog.findChild<QLineEdit*>(QStringLiteral("seed"));
    auto* capacity = dialog.findChild<QLineEdit*>(QStringLiteral("capacity"));
    auto* seed_error = dialog.findChild<QLabel*>(QStringLiteral("seedError"));
    auto* capacity_error = dialog.findChild<QLabel*>(QStringLiteral("capacityError"));
    QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QVERIFY(!seed_error->isVisible());
    QVERIFY(!capacity_error->isVisible());
    const struct {
      QLineEdit* field;
      const char* typed;
      QLabel* error;
      const char* says;
    } cases[] = {{capacity, "5", capacity_error, "5 is too few: a world holds 8 to 20,000 apes"},
                 {capacity, "25000", capacity_error, "25,000 is too many: a world holds 8 to 20,000 apes"},
                 {seed, "4294967296", seed_error, "4294967296 is too large: a seed is at most 4,294,967,295"}};
    for (const auto& c : cases) {
      c.field->selectAll();
      QTest::keyClicks(c.field, QString::fromLatin1(c.typed));
      QCOMPARE(c.field->text(), QString::fromLatin1(c.typed));  // every digit stays
      QVERIFY(!ok->isEnabled());
      QVERIFY(c.error->isVisible());
      QCOMPARE(c.error->text(), QString::fromLatin1(c.says));
      QTest::keyClick(c.field, Qt::Key_Return);
      QVERIFY(dialog.isVisible());  // not accepted
      QCOMPARE(c.field->text(), QString::fromLatin1(c.typed));
      c.field->setText(c.field == seed ? QStringLiteral("7") : QStringLiteral("2500"));
      QVERIFY(!c.error->isVisible());
      QVERIFY(ok->isEnabled());
    }
    capacity->selectAll();
    QTest::keyClicks(capacity, QStringLiteral("40"));
    QTest::keyClick(capacity, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.capacity(), 40u);
    QCOMPARE(dialog.seed(), 7u);
  }
};

QTEST_MAIN(NewWorldTest)
#include "newworld_test.moc"
