// The widget-free rules of the desktop app: clock, schedule, seeds, capacity bytes and key codes.
#include "front/front_logic.h"

#include <QDateTime>
#include <Qt>

#include "control/control.h"

// Turns clock readings, tick counts and key events into plain numbers and keeps no state, so the
// caller holds the last tick and the counter. Times and seeds both pass through one saturating
// conversion.
double front_wall_clock() {
  constexpr double seconds_1970_to_2001 = 978307200.0;
  return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - seconds_1970_to_2001;
}

uint32_t front_clock_convert(double seconds) {
  // The negated test catches NaN, and both guards must precede the cast, which is undefined for
  // values out of range.
  if (!(seconds > 0.0)) return 0;  // NaN too
  if (seconds >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(seconds);
}

// The mask keeps the product within 32 bits: 67108863 * 60 = 4026531780.
uint32_t front_ticks(double seconds) { return (front_clock_convert(seconds) & 0x3FFFFFFu) * 60u; }

int64_t front_schedule_take(int64_t due, int64_t done) {
  if (due <= done) return done;
  // With done 3, due 5 gives 4, but due 6 gives 6 and skips 4 and 5.
  return due - done > 2 ? due : done + 1;
}

int front_schedule_wait_ms(int64_t done, int64_t now_ns) {
  const int64_t wait = (done + 1) * FRONT_TICK_NS - now_ns;
  // From 0 ns with done 0, the 8333333 ns wait becomes 9 ms.
  return wait <= 0 ? 0 : static_cast<int>((wait + 999999) / 1000000);
}

// The 64-bit factor keeps large capacities from wrapping.
uint64_t front_capacity_bytes(uint32_t capacity) { return 524308u + uint64_t{65576} * capacity; }

int32_t front_next_generator(int32_t generator) {
  const int32_t next = generator + 1;
  return next >= 255 ? 1 : next;
}

uint32_t front_new_seed(int32_t generator, double seconds) {
  return front_clock_convert(static_cast<double>(generator) * seconds);
}

uint16_t front_key_value(int key, unsigned modifiers, bool* arrow) {
  // Control and Alt together still add 2048 once.
  uint16_t value = (modifiers & (Qt::ControlModifier | Qt::AltModifier)) ? CONTROL_KEY_OPTION : 0;
  uint16_t offset = 0;
  switch (key) {
    case Qt::Key_Left: offset = CONTROL_KEY_LEFT; break;
    case Qt::Key_Right: offset = CONTROL_KEY_RIGHT; break;
    case Qt::Key_Up: offset = CONTROL_KEY_UP; break;
    case Qt::Key_Down: offset = CONTROL_KEY_DOWN; break;
    default: break;
  }
  *arrow = offset != 0;
  return static_cast<uint16_t>(value + offset);
}
