// Catching allocation failures at the event boundary. Qt cannot carry an exception
// through its event loop, so notify is the last place one can be caught; what failed
// is left as the failing step left it (the engine's calls either finish or change
// nothing), so the window and its world stay usable.
#include "front/ZelvoApplication.h"

#include <cstdio>
#include <new>

ZelvoApplication::ZelvoApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ZelvoApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::bad_alloc&) {
    failures++;
    std::fputs("zelvo: out of memory: what was under way was dropped, and the app goes on\n", stderr);
    if (outOfMemory) {
      try {
        outOfMemory(tr("Out of memory: what was under way was dropped; the world goes on"));
      } catch (const std::bad_alloc&) {
        // The message on standard error stands alone.
      }
    }
    return false;
  }
}
