// The menu file commands on Qt's file access: whole-file reads into the readers,
// atomic whole-file writes of the writers' blocks, a beep and a reason on failure.
#include "front/front_file.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <limits>

#include "control/control.h"
#include "files/file.h"
#include "script/sketch.h"
#include "util/error.h"
#include "util/io.h"

// The newest line of the error list if `before` lines were listed before the call,
// or `fallback` when the call recorded nothing that can be shown.
static QString front_new_error(uint8_t before, const QString& fallback) {
  if (number_errors > before) return QString::fromLatin1(error_array[number_errors - 1]).trimmed();
  return fallback;
}

// Reads one file whole into a fresh block and hands it to the reader.
static bool front_read_one(const QString& path, front_reader reader, QString* failure) {
  const QString name = QFileInfo(path).fileName();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *failure = QStringLiteral("Cannot open %1: %2").arg(name, file.errorString());
    return false;
  }
  const qint64 size = file.size();
  if (size <= 0) {
    *failure = QStringLiteral("%1 is empty").arg(name);
    return false;
  }
  if (size > std::numeric_limits<int32_t>::max()) {
    *failure = QStringLiteral("%1 is too large").arg(name);
    return false;
  }
  uint8_t* bytes = static_cast<uint8_t*>(io_new(static_cast<size_t>(size)));
  if (bytes == nullptr) {
    *failure = QStringLiteral("No memory to read %1").arg(name);
    return false;
  }
  const qint64 got = file.read(reinterpret_cast<char*>(bytes), size);
  file.close();
  if (got != size) {
    io_free(bytes);
    *failure = QStringLiteral("Cannot read %1").arg(name);
    return false;
  }
  const uint8_t before = number_errors;
  const int32_t refused = reader(bytes, static_cast<int32_t>(got));
  io_free(bytes);
  if (refused != 0) {
    *failure = QStringLiteral("%1: %2").arg(name, front_new_error(before, QStringLiteral("not accepted")));
    return false;
  }
  return true;
}

uint8_t plat_file_open(const QStringList& paths, front_reader reader, void (*accepted)(),
                       QString* failure) {
  uint8_t result = 0;
  for (const QString& path : paths) {
    QString reason;
    if (front_read_one(path, reader, &reason)) {
      result = 1;
      if (accepted != nullptr) accepted();
    } else {
      result = 0;
      QApplication::beep();
      if (failure != nullptr) *failure = reason;
    }
  }
  return result;
}

int32_t plat_file_save_as(const QString& path, front_writer writer, QString* failure) {
  const QString name = QFileInfo(path).fileName();
  QString reason;
  const uint8_t before = number_errors;
  int32_t length = 0;
  uint8_t* block = writer(&length);
  if (block == nullptr || length < 0) {
    // A writer gives nothing only when it failed: that is a failure, not an empty save.
    reason = QStringLiteral("%1: %2").arg(name, front_new_error(before, QStringLiteral("nothing to write")));
  } else if (file_write_atomic(QFile::encodeName(path).constData(), block, static_cast<size_t>(length)) != 0) {
    reason = QStringLiteral("Cannot write %1: %2").arg(name, QString::fromLocal8Bit(std::strerror(errno)));
  }
  io_free(block);
  if (reason.isEmpty()) return 1;
  QApplication::beep();
  if (failure != nullptr) *failure = reason;
  return 0;
}

static void front_restart_loaded() { control_init(0, 0); }

uint8_t prim_menuFileOpen(const QStringList& paths, QString* failure) {
  return plat_file_open(paths, sim_filein, front_restart_loaded, failure);
}

uint8_t prim_menuFileOpenScript(const QStringList& paths, QString* failure) {
  return plat_file_open(paths, sim_interpret, nullptr, failure);
}

int32_t prim_menuFileSaveAs(const QString& path, QString* failure) {
  return plat_file_save_as(path, sim_fileout, failure);
}

int32_t prim_menuFileSaveAsXML(const QString& path, QString* failure) {
  return plat_file_save_as(path, sim_fileoutXML, failure);
}

bool front_is_simulation_file(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  return file.read(1 << 16).contains("sim{");
}
