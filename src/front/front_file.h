// The menu file commands: reading chosen files whole into the system's readers and
// writing the writers' blocks to a named file. The dialogs that choose the names live
// in the window; these take the names, so tests can drive them directly. The commands
// keep their given names (plat_file_*, prim_menuFile*).
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "control/control.h"

struct world;

// A reader takes a file's whole contents into the world (it may change them in place,
// not keep them) and gives 0 when it accepted them, adding to `notes` what a person
// should hear of an accepted file (never null). A writer gives a block with its
// length (released with control_release), or null when it failed.
using front_reader = int32_t (*)(world* w, uint8_t* bytes, int32_t length, QStringList* notes);
using front_writer = uint8_t* (*)(world* w, int32_t* length);

// Reads each file in turn, refusing one larger than an input of `kind` can be and a
// FIFO or device that gives nothing for CONTROL_INPUT_WAIT_MS, and hands it to the
// reader; after every accepted file calls `accepted` (may be null) and adds the
// reader's notes, each as "name: note", to *notes (may be null). Every failure beeps
// and leaves its reason in *failure (the last one wins; untouched when all succeed).
// Gives 1 when the last file was accepted, else 0.
uint8_t plat_file_open(world* w, const QStringList& paths, front_reader reader, control_input kind,
                       void (*accepted)(world* w), QString* failure, QStringList* notes = nullptr);

// Asks the writer for a block and makes it the whole new content of the file, which
// is replaced at once or not at all (control_replace_file). Gives 1 when written; 0 with a beep and the
// reason in *failure otherwise.
int32_t plat_file_save_as(world* w, const QString& path, front_writer writer, QString* failure);

// A file read off the window's thread and handed to a world on it: the read touches
// no world, so it may wait on a slow input while the world runs. `limits` are the
// world's bounds of a simulation file and of a checkpoint (or of a script), taken on
// the window's thread before the read; a regular file that opens with the
// checkpoint's magic word is read with the checkpoint's bound.
struct front_limits {
  control_input kind;  // simulation or script: what the file is taken for unless it is a checkpoint
  uint64_t simulation_or_script;
  uint64_t checkpoint;
};
front_limits front_limits_of(const world* w, bool simulation);
control_input_file front_read_file(const QString& path, front_limits limits, int32_t wait_ms);

// What became of a file handed to the world.
struct front_taken {
  bool accepted = false;
  bool checkpoint = false;  // it was a checkpoint, which became the whole world
  QString failure;          // why it was refused, naming the file
  QStringList lines;        // the reader's own lines (a script's with "line:column: "), unnamed
};
// Hands what was read of `path` to the world: a checkpoint becomes the whole world; a
// native file restarts it around what was read; a script replaces the loaded one.
// What the readers noticed of an accepted file goes to *notes as "name: note"; a
// refusal gives the reader's own reasons, as the runner prints them.
front_taken front_take(world* w, const QString& path, bool simulation, control_input_file& input, QStringList* notes);

// The four commands. Open restarts the world around each native file that reads
// successfully, so the world always matches its island; a checkpoint (told by its
// magic word) becomes the whole world as it was, with nothing restarted.
// What the readers noticed (a file that stopped early, values out of range, a
// script's warnings) goes to *notes.
uint8_t prim_menuFileOpen(world* w, const QStringList& paths, QString* failure, QStringList* notes = nullptr);
uint8_t prim_menuFileOpenScript(world* w, const QStringList& paths, QString* failure, QStringList* notes = nullptr);
int32_t prim_menuFileSaveAs(world* w, const QString& path, QString* failure);
int32_t prim_menuFileSaveAsXML(world* w, const QString& path, QString* failure);

// Whether a file looks like a simulation file (a regular file whose first 64 KiB hold
// the opening tag of the signature record, or a checkpoint) rather than a script; used
// for files dropped on the window.
bool front_is_simulation_file(const QString& path);

// What a simulation file holds, counted the way the reader sees it (block comments
// and white space removed first): the being records it opens, and whether the last of
// them is closed. Used to tell the user when a load read fewer beings than the file
// has; the count reads nothing into a world.
struct front_file_beings {
  int32_t records = 0;
  bool last_closed = true;
};
front_file_beings front_count_beings(const QByteArray& contents);
// The same for the file at `path` (nothing for a file that cannot be read).
front_file_beings front_count_beings_in(const QString& path);

// Whether a file opens with the checkpoint's magic word.
bool front_is_checkpoint_file(const QString& path);
// Save Checkpoint: the whole world written as a checkpoint, as Save As writes.
int32_t prim_menuFileSaveCheckpoint(world* w, const QString& path, QString* failure);
