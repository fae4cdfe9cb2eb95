// Shared set-up of the desktop app's tests: settings kept out of the user's files,
// a window with its timer stopped (tests tick it by hand) and a fixed world. The
// window owns its world (window->simulation()); tests read it through the control
// layer, and reach into its records (record/world.h) only where no reading shows them.
#pragma once
#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest/QtTest>
#include <memory>

#include "control/control.h"
#include "front/FileCommands.h"
#include "front/MovieRecorder.h"
#include "front/RecentFiles.h"
#include "front/ZelvoWindow.h"
#include "record/world.h"

constexpr uint32_t FRONT_TEST_SEED = 305419896;

// Each test process keeps its settings (the recent files) in a folder of its own, so
// tests running in parallel cannot see each other's.
inline void front_test_settings() {
  static QTemporaryDir settings;
  QStandardPaths::setTestModeEnabled(true);
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  QApplication::setOrganizationName(QStringLiteral("ZelvoTest"));
  QApplication::setApplicationName(QStringLiteral("ZelvoTest"));
}

// A window on the fixed world, its timer stopped. Its opens wait for their files
// (read on their own thread all the same), and it is told to discard what a
// question about unsaved changes would ask for; tests of those set their own.
inline std::unique_ptr<ZelvoWindow> front_test_window() {
  auto window = std::make_unique<ZelvoWindow>(FRONT_TEST_SEED);
  window->timer()->stop();
  window->files()->setWaitForReads(true);
  window->chooseUnsaved = [](const QString&) { return ZelvoWindow::unsaved_answer::discard; };
  return window;
}

// Minutes since the world's clock started; one per cycle.
inline uint32_t front_minutes(const world* w) {
  const control_clock clock = control_time(w);
  return clock.time + 1440u * clock.day;
}
