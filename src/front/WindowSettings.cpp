// The settings kept between runs, read back within their ranges.
#include "front/WindowSettings.h"

#include <QSettings>

#include "control/control.h"
#include "front/ZelvoView.h"
#include "front/ZelvoWindow.h"

// Carries the window's choices and layout from one run to the next through QSettings. Restoring
// applies them through the same commands the menus use, with a default for each missing value, so
// the menus and toolbar must be built first.
void front_settings_save(const ZelvoWindow& window) {
  QSettings settings;
  settings.setValue(QStringLiteral("speed"), window.speed());
  settings.setValue(QStringLiteral("weather"), int(window.weatherShown()));
  settings.setValue(QStringLiteral("brainMode"), int(control_brain_mode_of(window.simulation())));
  settings.setValue(QStringLiteral("zoom"), window.views()->zoom());
  settings.setValue(QStringLiteral("geometry"), window.saveGeometry());
  settings.setValue(QStringLiteral("windowState"), window.saveState());
}

void front_settings_restore(ZelvoWindow& window) {
  QSettings settings;
  const int speed = settings.value(QStringLiteral("speed"), 1).toInt();
  // A stored speed that the menu does not offer is ignored, leaving the current one.
  if (speed == ZelvoWindow::SPEED_FASTEST || speed == 1 || speed == 2 || speed == 4 || speed == 16) {
    window.menuControlSpeed(speed);
  }
  // The command flips the setting, so it is called only when the two differ.
  if (settings.value(QStringLiteral("weather"), 1).toInt() != int(window.weatherShown())) window.menuControlNoWeather();
  const int mode = settings.value(QStringLiteral("brainMode"), 3).toInt();
  window.menuControlBrainMode(static_cast<uint8_t>(mode >= 1 && mode <= 3 ? mode : 3));
  window.menuViewZoom(settings.value(QStringLiteral("zoom"), 1).toInt(), true);
  window.restoreState(settings.value(QStringLiteral("windowState")).toByteArray());
  const bool placed = window.restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray());
  // Without a usable stored geometry, as on a first run, the window takes its preferred size.
  if (!placed) window.resize(window.sizeHint());
  window.fitScreen();
}
