// The menu file commands on Qt's file access: whole-file reads into the readers,
// atomic whole-file writes of the writers' blocks, a beep and a reason on failure.
#include "front/front_file.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <cerrno>
#include <cstring>

#include "control/control.h"

// The newest line of the error list if `before` lines were listed before the call,
// or `fallback` when the call recorded nothing that can be shown.
static QString front_new_error(const world* w, uint32_t before, const QString& fallback) {
  const uint32_t count = control_error_count(w);
  if (count > before) return QString::fromLatin1(control_error(w, count - 1)).trimmed();
  return fallback;
}

// Reads one file whole, within the bound of its kind and the wait for a FIFO or a
// device, into a fresh block and hands it to the reader.
static bool front_read_one(world* w, const QString& path, front_reader reader, control_input kind, QString* failure,
                           QStringList* notes) {
  const QString name = QFileInfo(path).fileName();
  control_input_file input =
      control_read_input(QFile::encodeName(path).constData(), control_input_limit(w, kind), CONTROL_INPUT_WAIT_MS);
  if (input.result != control_input_result::read) {
    const QString why = QString::fromLocal8Bit(control_input_reason(w, kind, input, CONTROL_INPUT_WAIT_MS).c_str());
    *failure = input.result == control_input_result::failed ? QStringLiteral("Cannot open %1: %2").arg(name, why)
                                                            : QStringLiteral("Cannot read %1: %2").arg(name, why);
    return false;
  }
  if (input.bytes.empty()) {
    *failure = QStringLiteral("%1 is empty").arg(name);
    return false;
  }
  const uint32_t before = control_error_count(w);
  QStringList said;
  const int32_t refused = reader(w, input.bytes.data(), static_cast<int32_t>(input.bytes.size()), &said);
  if (refused != 0) {
    *failure = QStringLiteral("%1: %2").arg(name, front_new_error(w, before, QStringLiteral("not accepted")));
    return false;
  }
  if (notes != nullptr) {
    for (const QString& note : said) notes->append(QStringLiteral("%1: %2").arg(name, note));
  }
  return true;
}

uint8_t plat_file_open(world* w, const QStringList& paths, front_reader reader, control_input kind,
                       void (*accepted)(world* w), QString* failure, QStringList* notes) {
  uint8_t result = 0;
  for (const QString& path : paths) {
    QString reason;
    if (front_read_one(w, path, reader, kind, &reason, notes)) {
      result = 1;
      if (accepted != nullptr) accepted(w);
    } else {
      result = 0;
      QApplication::beep();
      if (failure != nullptr) *failure = reason;
    }
  }
  return result;
}

int32_t plat_file_save_as(world* w, const QString& path, front_writer writer, QString* failure) {
  const QString name = QFileInfo(path).fileName();
  QString reason;
  const uint32_t before = control_error_count(w);
  int32_t length = 0;
  uint8_t* block = writer(w, &length);
  if (block == nullptr || length < 0) {
    // A writer gives nothing only when it failed: that is a failure, not an empty save.
    reason = QStringLiteral("%1: %2").arg(name, front_new_error(w, before, QStringLiteral("nothing to write")));
  } else if (control_replace_file(QFile::encodeName(path).constData(), block, static_cast<size_t>(length)) != 0) {
    reason = QStringLiteral("Cannot write %1: %2").arg(name, QString::fromLocal8Bit(std::strerror(errno)));
  }
  control_release(block);
  if (reason.isEmpty()) return 1;
  QApplication::beep();
  if (failure != nullptr) *failure = reason;
  return 0;
}

static void front_restart_loaded(world* w) { control_init(w, control_start::loaded, 0); }

static uint8_t* front_native(world* w, int32_t* length) { return control_write(w, control_format::native, length); }
static uint8_t* front_xml(world* w, int32_t* length) { return control_write(w, control_format::xml, length); }

// The readers of the two Open commands, which also say what they noticed: an early
// stop and values out of range of a simulation file, a script's warnings.
static int32_t front_read_simulation(world* w, uint8_t* bytes, int32_t length, QStringList* notes) {
  control_read_report report{};
  const int32_t result = control_read_reported(w, bytes, length, &report);
  if (result == 0) {
    for (const std::string& note : control_read_notes(report)) notes->append(QString::fromStdString(note));
  }
  return result;
}

static int32_t front_read_script(world* w, uint8_t* bytes, int32_t length, QStringList* notes) {
  control_script_report report{};
  const int32_t result = control_script_noted(w, bytes, length, &report);
  if (result == 0) {  // the warnings only: a refusal's reason is the error list's
    for (const std::string& line : control_script_lines(w, report, 0, "")) notes->append(QString::fromStdString(line));
  }
  return result;
}

uint8_t prim_menuFileOpen(world* w, const QStringList& paths, QString* failure, QStringList* notes) {
  return plat_file_open(w, paths, front_read_simulation, control_input::simulation, front_restart_loaded, failure,
                        notes);
}

uint8_t prim_menuFileOpenScript(world* w, const QStringList& paths, QString* failure, QStringList* notes) {
  return plat_file_open(w, paths, front_read_script, control_input::script, nullptr, failure, notes);
}

int32_t prim_menuFileSaveAs(world* w, const QString& path, QString* failure) {
  return plat_file_save_as(w, path, front_native, failure);
}

int32_t prim_menuFileSaveAsXML(world* w, const QString& path, QString* failure) {
  return plat_file_save_as(w, path, front_xml, failure);
}

bool front_is_simulation_file(const QString& path) {
  // Opening a FIFO to look into it would wait for its writer: only regular files are
  // looked into; anything else goes to the script reader, which reads it bounded.
  struct stat status {};
  if (stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  return file.read(1 << 16).contains("sim{");
}
