// Safe writing of output files: whole-file replacement with a caller's write operations,
// the stream writer for long outputs that grow row by row, and the process-wide list of
// live temporary files that a signal handler removes. Saving a world through one of its
// writers (file_save) is declared in files/file.h; what is written belongs to the callers.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/file.h"

// The calls the writers make for the bytes of a file. A null member means the system
// call (write(2), fsync(2)); tests give their own to inject a full disk, short writes
// or interrupted calls. Each returns what the system call would and sets errno the same
// way. `context` is handed back to both unchanged.
struct file_writer_ops {
  ssize_t (*write)(int fd, const void* data, size_t length, void* context) = nullptr;
  int (*sync)(int fd, void* context) = nullptr;
  void* context = nullptr;
};

// Every temporary file starts with this, so that one left by a killed run is never taken
// for data and can be recognised and removed by a later save of the same target.
constexpr char FILE_TEMPORARY_PREFIX[] = ".zelvo-";

// Replaces the file at `path` with `length` bytes: written to a temporary file beside
// it, flushed to disk, then renamed over it, so the old file stays whole whenever the
// write fails. A symbolic link is followed and its target replaced. 0, or -1 with
// errno set; the error list is not touched.
int32_t file_write_atomic(const char* path, const uint8_t* data, size_t length);

// file_write_atomic with the caller's write operations (null: the system calls).
//  - A regular file, or a name not yet taken, is replaced through a short-named
//    temporary file in the same folder: written, synced, renamed over the target, then
//    the folder synced, so the old file stays whole whenever the write fails and a power
//    cut after success keeps the new one. The replaced file's permission bits (never
//    setuid, setgid or sticky) and, where allowed, its owner are kept; a new file gets
//    0666 less the umask.
//  - A symbolic link is followed to its final target and that file replaced; the link
//    stays. A dangling link fails with ENOENT, a loop with ELOOP.
//  - A device, a FIFO or a socket is written in place: opened for writing without
//    blocking (a FIFO with no reader fails with ENXIO, as does a socket), no temporary,
//    no rename. A folder fails with EISDIR.
//  - Stale temporaries of an earlier, dead run for the same target are removed first.
// 0, or -1 with errno set. -1 with the target already renamed happens only when syncing
// the folder failed: the new file is in place but may not survive a power cut.
int32_t file_write_atomic_with(const char* path, const uint8_t* data, size_t length, const file_writer_ops* ops);

// file_save with the caller's write operations (null: the system calls).
int32_t file_save_with(world* w, const char* path, file_writer writer, const file_writer_ops* ops);

// How a stream's bytes reach their target.
enum class file_stream_kind : uint8_t {
  closed,           // not open, or already committed or aborted
  standard_output,  // "-": written to standard output, every write checked
  in_place,         // a device, a FIFO: written straight into it
  replace,          // a regular or new file: through a temporary, renamed on commit
};

// A long output written as it is produced (the runner's time series). Open it, append
// whole rows, then commit or abort. Every append goes straight to the file descriptor
// with no buffering of its own, so a reader of the temporary file (or of the FIFO, or of
// standard output) sees each row as soon as it is appended; the target itself is
// replaced only on commit. The first failure is kept: every later call fails with it.
// A stream that goes out of scope while open is aborted. Not for use by two threads at
// once.
struct file_stream {
  file_stream_kind kind = file_stream_kind::closed;
  int fd = -1;            // where the bytes go (STDOUT_FILENO for standard output)
  int folder = -1;        // the target's folder, open while a temporary is written
  int32_t slot = -1;      // its entry in the list of live temporaries, -1 when none
  int error = 0;          // errno of the first failure, 0 while all is well
  std::string name;       // the target's name within `folder`
  std::string temporary;  // the temporary's name within `folder`
  const file_writer_ops* ops = nullptr;

  file_stream() = default;
  file_stream(const file_stream&) = delete;
  file_stream& operator=(const file_stream&) = delete;
  ~file_stream();
};

// Opens `stream` for `path`: "-" is standard output; any other path is treated as by
// file_write_atomic_with (links followed, devices and FIFOs written in place, a
// temporary file beside a regular target). 0, or -1 with errno set (EINVAL for an empty
// path or a stream already open) and the stream left closed with nothing on disk.
int32_t file_stream_open(file_stream* stream, const char* path, const file_writer_ops* ops = nullptr);

// Opens `stream` as file_stream_open does, but a regular or new file is written under
// its own name from the first row on (truncated at the open), so that a reader of the
// named file (tail -f) follows it; commit syncs it. What was written stays when the
// stream is aborted: the file then holds the rows made so far.
int32_t file_stream_open_growing(file_stream* stream, const char* path, const file_writer_ops* ops = nullptr);

// Writes `length` bytes (whole rows) at once. Standard output is flushed first, so that
// what was printed before stays in order. 0, or -1 with errno set the moment a write
// fails.
int32_t file_stream_append(file_stream* stream, const void* data, size_t length);

// Finishes the stream: a temporary is synced and renamed over the target and the folder
// synced; a device is synced where it can be; standard output is flushed. The stream is
// closed afterwards whatever happened. 0, or -1 with errno set (a failed replace leaves
// the old target whole and no temporary).
int32_t file_stream_commit(file_stream* stream);

// Closes the stream and removes its temporary, so the old target stays as it was. What
// went to standard output or a device cannot be taken back. Safe on a closed stream.
void file_stream_abort(file_stream* stream);

// Installs handlers for SIGINT and SIGTERM that remove every live temporary file and
// then let the signal take its course: a handler installed before is called, a default
// action is taken by raising the signal again, an ignored signal stays ignored (and no
// handler is installed for it). Call it once, early, from the program's main thread;
// later calls do nothing. 0, or -1 with errno set when sigaction failed.
int32_t file_temporary_cleanup_install();

// Removes every live temporary file now; what the signal handler does, async-signal-safe.
// The writers that own them then fail with ENOENT when they try to finish.
void file_temporary_remove_all();

// How many temporary files are live at the moment (for tests and diagnostics).
int32_t file_temporary_count();
