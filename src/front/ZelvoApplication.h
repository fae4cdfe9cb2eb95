// The desktop app's application object: every event and slot is delivered through it,
// so an allocation that fails in any of them is caught here, told, and the event
// dropped, and the app goes on. What the window shows of it is the window's part.
#pragma once
#include <QApplication>
#include <functional>

class ZelvoApplication : public QApplication {
 public:
  ZelvoApplication(int& argc, char** argv);

  // Delivers as QApplication does; a std::bad_alloc from the receiver is told on
  // standard error and to `outOfMemory`, and the event counts as not handled.
  bool notify(QObject* receiver, QEvent* event) override;

  // Called with the message after it went to standard error, with the memory that is
  // left; an allocation failing in it too is dropped.
  std::function<void(const QString& message)> outOfMemory;
  // The allocation failures caught so far.
  int memoryFailures() const { return failures; }

 private:
  int failures = 0;
};
