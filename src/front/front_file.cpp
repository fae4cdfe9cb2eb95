// The menu file commands on Qt's file access: whole-file reads into the readers,
// atomic whole-file writes of the writers' blocks, a beep and a reason on failure.
#include "front/front_file.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <limits>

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

static bool front_is_regular(const QString& path) {
  struct stat status {};
  return stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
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

// A checkpoint is read through the control layer, which checks it whole first; its
// reason names what is wrong with it.
static uint8_t front_open_checkpoint(world* w, const QString& path, QString* failure) {
  control_position position{};
  const char* reason = "";
  if (control_resume(w, QFile::encodeName(path).constData(), &position, &reason) == 0) return 1;
  QApplication::beep();
  if (failure != nullptr) {
    *failure = QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), QString::fromUtf8(reason));
  }
  return 0;
}

uint8_t prim_menuFileOpen(world* w, const QStringList& paths, QString* failure, QStringList* notes) {
  uint8_t result = 0;
  for (const QString& path : paths) {
    result = front_is_checkpoint_file(path)
                 ? front_open_checkpoint(w, path, failure)
                 : plat_file_open(w, {path}, front_read_simulation, control_input::simulation, front_restart_loaded,
                                  failure, notes);
  }
  return result;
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
  if (!front_is_regular(path)) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = file.read(1 << 16);
  return control_is_checkpoint(reinterpret_cast<const uint8_t*>(head.constData()), static_cast<size_t>(head.size())) ||
         head.contains("sim{");
}

bool front_is_checkpoint_file(const QString& path) {
  if (!front_is_regular(path)) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = file.read(64);
  return control_is_checkpoint(reinterpret_cast<const uint8_t*>(head.constData()), static_cast<size_t>(head.size()));
}

// The desktop app keeps no runner's timer: its checkpoints stand at tick 0 of second 0.
static uint8_t* front_checkpoint(world* w, int32_t* length) {
  size_t size = 0;
  uint8_t* block = control_checkpoint_write(w, control_position{}, &size);
  if (block != nullptr && size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    control_release(block);
    block = nullptr;
  }
  *length = static_cast<int32_t>(block ? size : 0);
  return block;
}

int32_t prim_menuFileSaveCheckpoint(world* w, const QString& path, QString* failure) {
  return plat_file_save_as(w, path, front_checkpoint, failure);
}

// The reader's own stripping, step for step: a "/*" comment ends at the first "*/"
// past it (or at the end), a "/" takes the byte after it along unless that is white
// space, and the six white-space bytes go.
static bool front_is_space(char c) { return c == ' ' || (c >= 9 && c <= 13); }

front_file_beings front_count_beings(const QByteArray& contents) {
  QByteArray plain;
  plain.reserve(contents.size());
  const qsizetype size = contents.size();
  qsizetype r = 0;
  while (r < size) {
    const char c = contents[r];
    if (c == '/' && r + 1 < size) {
      const char next = contents[r + 1];
      if (next == '*') {
        const qsizetype end = contents.indexOf("*/", r + 2);
        r = end < 0 ? size : end + 2;
        continue;
      }
      plain.append('/');
      if (!front_is_space(next)) plain.append(next);
      r += 2;
      continue;
    }
    if (!front_is_space(c)) plain.append(c);
    r++;
  }
  front_file_beings found;
  qsizetype at = plain.indexOf("bng{");
  while (at >= 0) {
    found.records++;
    const qsizetype next = plain.indexOf("bng{", at + 4);
    const qsizetype close = plain.indexOf("};", at + 4);
    found.last_closed = close >= 0 && (next < 0 || close < next);
    at = next;
  }
  return found;
}

front_file_beings front_count_beings_in(const QString& path) {
  if (!front_is_regular(path)) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return front_count_beings(file.readAll());
}
