#include "platform/program_end.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "core/content_hash.h"
#include "platform/files.h"
#include "platform/safe_replace.h"

namespace tarvolin::platform {

namespace {

// Stored once, read by the signal handlers: plain C strings, no allocation.
char g_aside[PATH_MAX];
char g_hosts[PATH_MAX];
char g_folder[PATH_MAX];  // that holds the hosts file, whose writer lock is taken
volatile sig_atomic_t g_ready = 0;

// The reduced file, while the hosts file holds it.
volatile sig_atomic_t g_reduced = 0;
std::uint64_t g_reduced_size = 0;
std::uint64_t g_reduced_hash = 0;

// How long the last resort waits for another writer's change to end.
constexpr int kLastResortLockWaitMs = 1000;

// The pipe to the event loop, and the first termination signal.
int g_pipe_write = -1;
volatile sig_atomic_t g_first_signal = 0;

void CopyPath(char* to, const std::string& from) {
  const std::size_t n = from.size() < PATH_MAX - 1 ? from.size() : PATH_MAX - 1;
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

// Whether the file at path holds exactly the reduced file. Reads with system
// calls into a buffer of its own; the handlers that call it block each
// other, so it never runs twice at once.
bool HoldsReducedFile(const char* path) {
  if (!g_reduced) return false;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  static char buffer[1 << 16];
  core::ContentHash hash;
  bool ok = true;
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    hash.Update(std::string_view(buffer, static_cast<std::size_t>(n)));
    if (hash.Size() > g_reduced_size) break;
  }
  close(fd);
  return ok && hash.Size() == g_reduced_size && hash.Value() == g_reduced_hash;
}

[[noreturn]] void LastResort(int sig) {
  RecoverAsideNow();
  _exit(128 + sig);
}

void OnTerminationSignal(int sig) {
  if (g_pipe_write >= 0 && g_first_signal == 0) {
    g_first_signal = sig;
    const int saved_errno = errno;
    const auto byte = static_cast<unsigned char>(sig);
    if (write(g_pipe_write, &byte, 1) == 1) {
      // The loop may be held up: the last resort follows after a while.
      alarm(kTerminationGraceSeconds);
      errno = saved_errno;
      return;
    }
    errno = saved_errno;
  }
  LastResort(sig);
}

void OnGraceOver(int /*sig*/) { LastResort(g_first_signal != 0 ? g_first_signal : SIGTERM); }

void OnAbort(int sig) {
  RecoverAsideNow();
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void SetAsideRecovery(const std::string& aside_native, const std::string& hosts_native) {
  g_ready = 0;
  CopyPath(g_aside, aside_native);
  CopyPath(g_hosts, hosts_native);
  const std::size_t slash = hosts_native.rfind('/');
  CopyPath(g_folder, slash == std::string::npos ? std::string(".")
                     : slash == 0               ? std::string("/")
                                                : hosts_native.substr(0, slash));
  g_ready = (g_aside[0] != '\0' && g_hosts[0] != '\0') ? 1 : 0;
}

void SetReducedHosts(const core::HeldContents* held) {
  g_reduced = 0;
  if (held == nullptr || !held->exists) return;
  g_reduced_size = held->size;
  g_reduced_hash = held->hash;
  g_reduced = 1;
}

bool RecoverAsideNow() {
  if (!g_ready) return false;
  const int saved_errno = errno;
  // Under the writer lock, where it can be had within a moment: this very
  // process may hold it (a signal during its own change), and then only
  // what needs no lock is done.
  const int folder = open(g_folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool locked = folder >= 0 && TakeWriterLockNow(folder, kLastResortLockWaitMs);
  bool moved = RenameNoReplace(g_aside, g_hosts) == 0;
  struct stat aside, hosts;
  if (!moved && lstat(g_aside, &aside) == 0 && lstat(g_hosts, &hosts) == 0) {
    if (aside.st_dev == hosts.st_dev && aside.st_ino == hosts.st_ino) {
      // A move aside cut short between its link and its rename: both names
      // are the user's file.
      moved = unlink(g_aside) == 0;
    } else if (locked && HoldsReducedFile(g_hosts)) {
      moved = rename(g_aside, g_hosts) == 0;
    }
  }
  if (moved) g_reduced = 0;
  if (folder >= 0) close(folder);  // which lets the lock go
  errno = saved_errno;
  return moved;
}

void EndProgramAtOnce(int code) {
  RecoverAsideNow();
  _exit(code);
}

void InstallTerminationHandlers() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  sigemptyset(&action.sa_mask);
  // While one handler runs, the others wait: the recovery runs once at a time.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGALRM, SIGABRT}) sigaddset(&action.sa_mask, sig);
  action.sa_handler = OnTerminationSignal;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  action.sa_handler = OnGraceOver;
  sigaction(SIGALRM, &action, nullptr);
  action.sa_handler = OnAbort;
  sigaction(SIGABRT, &action, nullptr);
}

int TakeTerminationSignals() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  g_pipe_write = fds[1];
  return fds[0];
}

int ReadTerminationSignal(int fd) {
  unsigned char byte = 0;
  return read(fd, &byte, 1) == 1 ? byte : 0;
}

}  // namespace tarvolin::platform
