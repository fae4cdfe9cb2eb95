// The menu file commands on Qt's file access: whole-file reads into the readers,
// atomic whole-file writes of the writers' blocks, a beep and a reason on failure.
#include "front/front_file.h"

#include <sys/stat.h>
#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "control/control.h"

// The newest line of the error list if `before` lines were listed before the call,
// or `fallback` when the call recorded nothing that can be shown.
static QString front_new_error(const world* w, uint32_t before, const QString& fallback) {
  const uint32_t count = control_error_count(w);
  if (count > before) return QString::fromLatin1(control_error(w, count - 1)).trimmed();
  return fallback;
}

// Every line of the error list recorded since `before`, joined, or `fallback` when the
// call recorded none.
static QString front_new_errors(const world* w, uint32_t before, const QString& fallback) {
  QStringList lines;
  for (uint32_t k = before; k < control_error_count(w); k++) {
    lines.append(QString::fromLatin1(control_error(w, k)).trimmed());
  }
  return lines.isEmpty() ? fallback : lines.join(QStringLiteral("; "));
}

// Why an input that was not read whole gave nothing usable.
static QString front_unread(const world* w, const QString& name, control_input kind, const control_input_file& input) {
  const QString why = QString::fromLocal8Bit(control_input_reason(w, kind, input, CONTROL_INPUT_WAIT_MS).c_str());
  return input.result == control_input_result::failed ? QStringLiteral("Cannot open %1: %2").arg(name, why)
                                                      : QStringLiteral("Cannot read %1: %2").arg(name, why);
}

// What a refused file says: for a simulation file the reader's reason (the slots it
// needs, or why a file the reader gave no message for is none), else the reader's own
// lines. `as_read` are the file's bytes as they were before the reader changed them.
static QString front_refusal(world* w, const QString& name, control_input kind, const std::vector<uint8_t>& as_read,
                             uint32_t before, const QStringList& said) {
  const control_refusal why = kind == control_input::simulation
                                  ? control_read_refusal(w, as_read.data(), as_read.size(), before)
                                  : control_refusal{control_refusal_kind::messages, 0, 0, ""};
  if (why.kind == control_refusal_kind::too_many_beings && why.slots_needed != 0) {
    return QStringLiteral("%1 holds %2 beings, more than this world's %3 slots: make a New World of %4 or more")
        .arg(name)
        .arg(why.beings)
        .arg(control_capacity(w))
        .arg(why.slots_needed);
  }
  if (why.kind == control_refusal_kind::other) {
    return QStringLiteral("%1 cannot be loaded: %2").arg(name, QString::fromStdString(why.text));
  }
  return QStringLiteral("%1: %2").arg(
      name, said.isEmpty() ? front_new_errors(w, before, QStringLiteral("it is not a file that can be loaded"))
                           : said.join(QStringLiteral("; ")));
}

// Reads one file whole, within the bound of its kind and the wait for a FIFO or a
// device, into a fresh block and hands it to the reader.
static bool front_read_one(world* w, const QString& path, front_reader reader, control_input kind, QString* failure,
                           QStringList* notes) {
  const QString name = QFileInfo(path).fileName();
  control_input_file input = control_read_input(w, kind, QFile::encodeName(path).constData(), CONTROL_INPUT_WAIT_MS);
  if (input.result != control_input_result::read) {
    *failure = front_unread(w, name, kind, input);
    return false;
  }
  if (input.bytes.empty()) {
    *failure = QStringLiteral("%1 is empty").arg(name);
    return false;
  }
  const uint32_t before = control_error_count(w);
  QStringList said;
  const std::vector<uint8_t> as_read = kind == control_input::simulation ? input.bytes : std::vector<uint8_t>{};
  const int32_t refused = reader(w, input.bytes.data(), static_cast<int32_t>(input.bytes.size()), &said);
  if (refused != 0) {
    *failure = front_refusal(w, name, kind, as_read, before, said);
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

static uint8_t* front_native(world* w, int32_t* length) { return control_write(w, control_format::native, length); }
static uint8_t* front_xml(world* w, int32_t* length) { return control_write(w, control_format::xml, length); }

// The readers of the two Open commands, which also say what they noticed: an early
// stop and values out of range of a simulation file, a script's warnings. A simulation
// file that is accepted restarts the world around it; a refused one gives the reader's
// messages with the runner's closing words; a script that does not compile says where
// compiling stopped.
static int32_t front_read_simulation(world* w, uint8_t* bytes, int32_t length, QStringList* notes) {
  const uint32_t before = control_error_count(w);
  control_read_report report{};
  const int32_t result = control_load(w, bytes, length, &report);
  if (result == 0) {
    for (const std::string& note : control_read_notes(report)) notes->append(QString::fromStdString(note));
  } else {
    const QString listed = front_new_errors(w, before, QString());
    notes->append(listed.isEmpty() ? QStringLiteral("it is not a simulation file that can be loaded")
                                   : listed + QStringLiteral("; it is not a simulation file that can be loaded"));
  }
  return result;
}

static int32_t front_read_script(world* w, uint8_t* bytes, int32_t length, QStringList* notes) {
  const uint32_t before = control_error_count(w);
  control_script_report report{};
  const int32_t result = control_script_noted(w, bytes, length, &report);
  for (const std::string& line : control_script_lines(w, report, before, ""))
    notes->append(QString::fromStdString(line));
  if (result != 0 && notes->isEmpty())
    notes->append(front_new_errors(w, before, QStringLiteral("it does not compile")));
  return result;
}

front_limits front_limits_of(const world* w, bool simulation) {
  const control_input kind = simulation ? control_input::simulation : control_input::script;
  return {kind, control_input_limit(w, kind), control_input_limit(w, control_input::checkpoint)};
}

control_input_file front_read_file(const QString& path, front_limits limits, int32_t wait_ms) {
  const bool checkpoint = front_is_checkpoint_file(path);
  return control_read_input_limited(checkpoint ? control_input::checkpoint : limits.kind,
                                    QFile::encodeName(path).constData(),
                                    checkpoint ? limits.checkpoint : limits.simulation_or_script, wait_ms);
}

front_taken front_take(world* w, const QString& path, bool simulation, control_input_file& input, QStringList* notes) {
  front_taken taken;
  const QString name = QFileInfo(path).fileName();
  const bool checkpoint = simulation && input.result == control_input_result::read &&
                          control_is_checkpoint(input.bytes.data(), input.bytes.size());
  if (input.result != control_input_result::read) {
    const bool big_checkpoint =
        simulation && input.result == control_input_result::too_large && front_is_checkpoint_file(path);
    taken.failure = front_unread(w, name,
                                 big_checkpoint ? control_input::checkpoint
                                 : simulation   ? control_input::simulation
                                                : control_input::script,
                                 input);
  } else if (input.bytes.empty()) {
    taken.failure = QStringLiteral("%1 is empty").arg(name);
  } else if (checkpoint) {
    // Read through the control layer, which checks it whole first; its reason names
    // what is wrong with it.
    control_position position{};
    const char* reason = "";
    if (control_checkpoint_read(w, input.bytes.data(), input.bytes.size(), &position, &reason) == 0) {
      taken.accepted = true;
      taken.checkpoint = true;
    } else {
      taken.failure = QStringLiteral("%1: %2").arg(name, QString::fromUtf8(reason));
    }
  } else if (input.bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    taken.failure = QStringLiteral("Cannot read %1: it is too large").arg(name);
  } else {
    QStringList said;
    const uint32_t before = control_error_count(w);
    const std::vector<uint8_t> as_read = simulation ? input.bytes : std::vector<uint8_t>{};
    const int32_t length = static_cast<int32_t>(input.bytes.size());
    const int32_t refused = simulation ? front_read_simulation(w, input.bytes.data(), length, &said)
                                       : front_read_script(w, input.bytes.data(), length, &said);
    taken.lines = said;
    if (refused != 0) {
      taken.failure =
          front_refusal(w, name, simulation ? control_input::simulation : control_input::script, as_read, before, said);
    } else {
      taken.accepted = true;
      if (notes != nullptr) {
        for (const QString& note : said) notes->append(QStringLiteral("%1: %2").arg(name, note));
      }
    }
  }
  if (!taken.accepted) QApplication::beep();
  return taken;
}

uint8_t prim_menuFileOpen(world* w, const QStringList& paths, QString* failure, QStringList* notes) {
  uint8_t result = 0;
  for (const QString& path : paths) {
    control_input_file input = front_read_file(path, front_limits_of(w, true), CONTROL_INPUT_WAIT_MS);
    const front_taken taken = front_take(w, path, true, input, notes);
    result = taken.accepted ? 1 : 0;
    if (!taken.accepted && failure != nullptr) *failure = taken.failure;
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
