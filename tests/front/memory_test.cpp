// Memory refused inside the event loop: a std::bad_alloc from a slot or an event
// handler is caught where ZelvoApplication delivers the event, told in the window's
// message log as the app tells it, and the window and its world go on.
#include "front_fixture.h"

#include <QTimer>
#include <new>

#include "front/ZelvoApplication.h"

namespace {

// A widget whose handler of one event kind runs out of memory.
class Refusing : public QWidget {
 public:
  static constexpr QEvent::Type KIND = QEvent::User;
  int seen = 0;

 protected:
  bool event(QEvent* e) override {
    if (e->type() != KIND) return QWidget::event(e);
    seen++;
    throw std::bad_alloc();
  }
};

}  // namespace

class MemoryTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ZelvoWindow> window;
  ZelvoApplication* app() const { return static_cast<ZelvoApplication*>(QCoreApplication::instance()); }

  // A slot of the window's that runs out of memory, delivered by the event loop; true
  // once it ran.
  bool failInASlot() {
    bool ran = false;
    QTimer::singleShot(0, window.get(), [&ran] {
      ran = true;
      throw std::bad_alloc();
    });
    return QTest::qWaitFor([&ran] { return ran; });
  }

 private slots:
  void initTestCase() { front_test_settings(); }
  void init() {
    window = front_test_window();
    ZelvoWindow* w = window.get();
    app()->outOfMemory = [w](const QString& message) { w->note(message, true); };
  }
  void cleanup() {
    app()->outOfMemory = nullptr;
    window.reset();
  }

  // A timer's slot, a posted event and a sent one: each failure is counted and told,
  // the event counts as not handled, and the world steps on afterwards.
  void aFailedAllocationInASlotOrHandlerIsToldAndTheAppGoesOn() {
    const int before = app()->memoryFailures();
    QVERIFY(failInASlot());
    QCOMPARE(app()->memoryFailures(), before + 1);
    QCOMPARE(window->latestMessage(),
             QStringLiteral("Out of memory: what was under way was dropped; the world goes on"));

    Refusing widget;
    QCoreApplication::postEvent(&widget, new QEvent(Refusing::KIND));
    QTRY_COMPARE(widget.seen, 1);
    QEvent sent(Refusing::KIND);
    QVERIFY(!QCoreApplication::sendEvent(&widget, &sent));
    QCOMPARE(widget.seen, 2);
    QCOMPARE(app()->memoryFailures(), before + 3);

    const uint32_t minutes = front_minutes(window->simulation());
    window->tick();
    window->tick();
    QCOMPARE(front_minutes(window->simulation()), minutes + 2);
  }

  // Telling it may run out of memory too: that is dropped, the message on standard
  // error stands alone.
  void aFailureWhileTellingIsDroppedToo() {
    app()->outOfMemory = [](const QString&) { throw std::bad_alloc(); };
    const int before = app()->memoryFailures();
    QVERIFY(failInASlot());
    QCOMPARE(app()->memoryFailures(), before + 1);
  }
};

// The application object is the app's own, as main.cpp makes it.
int main(int argc, char** argv) {
  ZelvoApplication application(argc, argv);
  MemoryTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "memory_test.moc"
