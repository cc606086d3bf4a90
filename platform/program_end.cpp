#include "platform/program_end.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/files.h"

namespace tarvolin::platform {

namespace {

// Stored once, read by the signal handler: plain C strings, no allocation.
char g_aside[PATH_MAX];
char g_hosts[PATH_MAX];
volatile sig_atomic_t g_ready = 0;

void CopyPath(char* to, const std::string& from) {
  const std::size_t n = from.size() < PATH_MAX - 1 ? from.size() : PATH_MAX - 1;
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

void OnTerminationSignal(int sig) {
  RecoverAsideNow();
  _exit(128 + sig);
}

}  // namespace

void SetAsideRecovery(const std::string& aside_native, const std::string& hosts_native) {
  g_ready = 0;
  CopyPath(g_aside, aside_native);
  CopyPath(g_hosts, hosts_native);
  g_ready = (g_aside[0] != '\0' && g_hosts[0] != '\0') ? 1 : 0;
}

bool RecoverAsideNow() {
  if (!g_ready) return false;
  const int saved_errno = errno;
  const bool moved = RenameNoReplace(g_aside, g_hosts) == 0;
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
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  // While one handler runs, the others wait: the recovery runs once.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGHUP);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

}  // namespace tarvolin::platform
