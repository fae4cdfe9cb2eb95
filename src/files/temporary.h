// The temporary files of the writers in this folder: their names, the process-wide list
// of live ones that the signal handler removes, and the removal of stale ones left by a
// killed run. The writers themselves are in atomic.cpp; the public calls in atomic.h.
#pragma once
#include <cstdint>
#include <string>

// Creates a new, empty temporary file for the target called `target_name` in the open
// folder `folder`, with mode 0666 less the umask, and lists it as live. Its name is
// short (".zelvo-" and a hash of the target name, the process id and six random
// characters) whatever the target's length. Gives the open descriptor, with the name in
// `*temporary` and the list entry in `*slot` (-1 when the list was full: the file is then
// not removed on a signal); -1 with errno set when no file could be made.
int file_temporary_create(int folder, const std::string& target_name, std::string* temporary, int32_t* slot);

// Takes entry `slot` off the list (nothing for -1). The caller renames or removes the
// file first and closes `folder` only afterwards, so the handler never sees a stale
// descriptor.
void file_temporary_release(int32_t slot);

// Removes temporary files for `target_name` in `folder` left by a run that has ended:
// ours by name, owned by this user, last written before this process started, and made
// by a process that no longer exists (or by one that had this process's id before).
// Failures are ignored: a stale file left over harms nothing.
void file_temporary_remove_stale(int folder, const std::string& target_name);
