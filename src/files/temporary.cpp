// The writers' temporary files: naming, the one process-wide list of live ones, the
// SIGINT/SIGTERM handler that removes them and the removal of stale ones. Writing and
// renaming them is the writers' work, in atomic.cpp.
#include "files/temporary.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/atomic.h"

namespace {

// Live temporaries at once, across all threads. More than this still work, only
// without removal on a signal.
constexpr int32_t FILE_TEMPORARY_SLOTS = 32;

// Room for a temporary's name: the prefix, 8 hex digits, a process id of up to 10
// digits, 6 random characters, two dashes and the final NUL.
constexpr size_t FILE_TEMPORARY_NAME = 40;

constexpr size_t FILE_TEMPORARY_RANDOM = 6;

// The states of a list entry. Only a `live` entry is read by the signal handler; the
// writer that claimed an entry is the only one to change it otherwise.
enum file_temporary_state : int32_t { FILE_SLOT_FREE = 0, FILE_SLOT_BUSY = 1, FILE_SLOT_LIVE = 2 };

static_assert(std::atomic<int32_t>::is_always_lock_free, "the signal handler reads the states");

// The list of live temporary files and what the signal handler needs. It is
// process-wide by nature (a signal is delivered to the process, not to a world), so it
// is the one writable table of the writers: fixed arrays only, since the handler may
// neither allocate nor lock. `start` is when this process began, as near as a static
// initialiser can tell: anything of ours older than that is from an earlier run.
struct file_temporary_table {
  std::atomic<int32_t> state[FILE_TEMPORARY_SLOTS];
  int folder[FILE_TEMPORARY_SLOTS];
  char name[FILE_TEMPORARY_SLOTS][FILE_TEMPORARY_NAME];
  std::atomic<int32_t> installed;
  struct sigaction previous_interrupt;
  struct sigaction previous_terminate;
  timespec start;

  file_temporary_table() : state{}, folder{}, name{}, installed(0), previous_interrupt{}, previous_terminate{} {
    clock_gettime(CLOCK_REALTIME, &start);
  }
};

file_temporary_table file_temporaries;

// FNV-1a of the target's name: ties a temporary to its target without its length.
uint32_t file_temporary_hash(const std::string& target_name) {
  uint32_t hash = 2166136261u;
  for (const char c : target_name) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  return hash;
}

// The name's beginning shared by every temporary of one target: prefix, hash, dash.
std::string file_temporary_stem(const std::string& target_name) {
  char hash[16];
  std::snprintf(hash, sizeof hash, "%08x-", file_temporary_hash(target_name));
  return std::string(FILE_TEMPORARY_PREFIX) + hash;
}

// Six characters from [0-9a-z], from the system's random source or, failing that, the
// clock and a counter of tries.
void file_temporary_random(char* out, uint32_t attempt) {
  static constexpr char letters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  uint8_t bytes[FILE_TEMPORARY_RANDOM];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t mix = static_cast<uint64_t>(now.tv_nsec) * 6364136223846793005ull + attempt + 1442695040888963407ull;
    for (uint8_t& b : bytes) {
      b = static_cast<uint8_t>(mix >> 56);
      mix = mix * 6364136223846793005ull + 1442695040888963407ull;
    }
  }
  for (size_t i = 0; i < FILE_TEMPORARY_RANDOM; i++) out[i] = letters[bytes[i] % (sizeof letters - 1)];
  out[FILE_TEMPORARY_RANDOM] = 0;
}

// Lists `name` in `folder` as live: the entry, or -1 when every entry is taken.
int32_t file_temporary_claim(int folder, const std::string& name) {
  if (name.size() >= FILE_TEMPORARY_NAME) return -1;
  for (int32_t i = 0; i < FILE_TEMPORARY_SLOTS; i++) {
    int32_t expected = FILE_SLOT_FREE;
    if (!file_temporaries.state[i].compare_exchange_strong(expected, FILE_SLOT_BUSY)) continue;
    file_temporaries.folder[i] = folder;
    std::memcpy(file_temporaries.name[i], name.c_str(), name.size() + 1);
    file_temporaries.state[i].store(FILE_SLOT_LIVE);
    return i;
  }
  return -1;
}

// True when the process `pid` cannot be running any more.
bool file_temporary_process_gone(long pid) {
  if (pid <= 0) return false;
  if (pid == static_cast<long>(getpid())) return true;  // a process of our id that ran before us
  return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// The process id in a temporary's name after the stem ("<pid>-<random>"), or -1 when the
// rest does not have that form.
long file_temporary_pid(const char* rest) {
  long pid = 0;
  const char* c = rest;
  for (; *c >= '0' && *c <= '9'; c++) {
    if (c - rest >= 10) return -1;
    pid = pid * 10 + (*c - '0');
  }
  if (c == rest || *c != '-' || std::strlen(c + 1) != FILE_TEMPORARY_RANDOM) return -1;
  return pid;
}

bool file_temporary_older(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The handler for SIGINT and SIGTERM: removes the temporaries, then hands the signal on.
void file_temporary_on_signal(int signal_number, siginfo_t* info, void* context) {
  const int saved = errno;
  file_temporary_remove_all();
  const struct sigaction& previous =
      signal_number == SIGINT ? file_temporaries.previous_interrupt : file_temporaries.previous_terminate;
  if (previous.sa_flags & SA_SIGINFO) {
    previous.sa_sigaction(signal_number, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal_number);
  } else {
    // Back to the default action and raised again: delivered when this handler returns,
    // so the process ends by the signal as it would have without us.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    raise(signal_number);
  }
  errno = saved;
}

// Installs the handler for one signal unless the signal is ignored.
int32_t file_temporary_install_one(int signal_number, struct sigaction* previous) {
  if (sigaction(signal_number, nullptr, previous) != 0) return -1;
  if (!(previous->sa_flags & SA_SIGINFO) && previous->sa_handler == SIG_IGN) return 0;
  struct sigaction action {};
  action.sa_sigaction = file_temporary_on_signal;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  return sigaction(signal_number, &action, nullptr) == 0 ? 0 : -1;
}

}  // namespace

int file_temporary_create(int folder, const std::string& target_name, std::string* temporary, int32_t* slot) {
  char stem_end[32];
  std::snprintf(stem_end, sizeof stem_end, "%ld-", static_cast<long>(getpid()));
  const std::string stem = file_temporary_stem(target_name) + stem_end;
  // Names clash only by chance (or with a stale file of a dead process of our id), so a
  // few tries are plenty; O_EXCL makes sure no one else's file is ever opened.
  for (uint32_t attempt = 0; attempt < 64; attempt++) {
    char random[FILE_TEMPORARY_RANDOM + 1];
    file_temporary_random(random, attempt);
    const std::string name = stem + random;
    const int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    *temporary = name;
    *slot = file_temporary_claim(folder, name);
    return fd;
  }
  errno = EEXIST;
  return -1;
}

void file_temporary_release(int32_t slot) {
  if (slot < 0 || slot >= FILE_TEMPORARY_SLOTS) return;
  file_temporaries.state[slot].store(FILE_SLOT_BUSY);
  file_temporaries.folder[slot] = -1;
  file_temporaries.name[slot][0] = 0;
  file_temporaries.state[slot].store(FILE_SLOT_FREE);
}

void file_temporary_remove_stale(int folder, const std::string& target_name) {
  const int listing = dup(folder);
  if (listing < 0) return;
  DIR* dir = fdopendir(listing);
  if (dir == nullptr) {
    close(listing);
    return;
  }
  const std::string stem = file_temporary_stem(target_name);
  const int saved = errno;
  while (const dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, stem.c_str(), stem.size()) != 0) continue;
    const long pid = file_temporary_pid(entry->d_name + stem.size());
    struct stat st;
    if (pid < 0 || fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
    if (!file_temporary_older(st.st_mtim, file_temporaries.start) || !file_temporary_process_gone(pid)) continue;
    unlinkat(folder, entry->d_name, 0);
  }
  closedir(dir);
  errno = saved;
}

int32_t file_temporary_cleanup_install() {
  int32_t expected = 0;
  if (!file_temporaries.installed.compare_exchange_strong(expected, 1)) return 0;
  if (file_temporary_install_one(SIGINT, &file_temporaries.previous_interrupt) != 0 ||
      file_temporary_install_one(SIGTERM, &file_temporaries.previous_terminate) != 0) {
    file_temporaries.installed.store(0);
    return -1;
  }
  return 0;
}

void file_temporary_remove_all() {
  for (int32_t i = 0; i < FILE_TEMPORARY_SLOTS; i++) {
    if (file_temporaries.state[i].load() == FILE_SLOT_LIVE)
      unlinkat(file_temporaries.folder[i], file_temporaries.name[i], 0);
  }
}

int32_t file_temporary_count() {
  int32_t live = 0;
  for (int32_t i = 0; i < FILE_TEMPORARY_SLOTS; i++) live += file_temporaries.state[i].load() == FILE_SLOT_LIVE;
  return live;
}
