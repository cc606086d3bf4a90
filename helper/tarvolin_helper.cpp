// tarvolin-helper: the only part of Tarvolin that runs with administrator
// rights, started by pkexec once the user has given them. It changes the
// system's hosts file and nothing else: its paths are fixed, it reads nothing
// of its environment, and it takes exactly one of six commands:
//
//   tarvolin-helper replace NEW    new contents on standard input, exactly
//                                  as NEW (SIZE:HASH) announces them
//   tarvolin-helper replace-if HELD NEW
//                                  the same, only while /etc/hosts still holds
//                                  what the new contents were made from
//                                  ("absent", or SIZE:HASH); else it ends with 4
//   tarvolin-helper set-aside HELD NEW
//                                  /etc/hosts, while it holds HELD, linked as
//                                  /etc/host (never replacing), then the new
//                                  contents (the reduced file) renamed over it
//   tarvolin-helper put-back HELD  /etc/host renamed over /etc/hosts while
//                                  that holds HELD ("absent": none)
//   tarvolin-helper move-back      /etc/host -> /etc/hosts (never replacing)
//   tarvolin-helper remove-aside   removes /etc/host while /etc/hosts is there
//
// It ends with 0 when done; otherwise it writes one line
// "tarvolin-helper: REASON" on standard error and ends with 2 (the request was
// refused), 3 (the file system refused the change), 4 (the file holds
// something else than HELD now) or 5 (another program held the writer lock
// of /etc for longer than the helper waits). Whatever it refuses, it changes
// nothing.
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/held_contents.h"
#include "helper/etc_files.h"
#include "platform/system_hosts.h"

namespace {

using namespace tarvolin;
namespace hosts = platform::system_hosts;

int Say(int status, std::string_view message) {
  const std::string line = hosts::HelperLine(message);
  if (std::fwrite(line.data(), 1, line.size(), stderr) != line.size()) return status;
  std::fflush(stderr);
  return status;
}

const std::string kCommands =
    "the commands are \"replace\", \"replace-if\", \"set-aside\", \"put-back\", "
    "\"move-back\" and \"remove-aside\"";

// Before anything else, whoever started the helper and however: a crash, if
// one ever happens, leaves no file (no core dump, which the kernel would
// write as root into the working folder, and the process may not be traced
// or read by its caller's user); the working folder is "/", and new files
// get the usual system mode whatever the caller's umask. The helper keeps
// its buffers off the stack, and its stack may still grow to what the C
// library may want, whatever stack limit it was started with.
void Harden() {
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  if (chdir("/") != 0) std::_Exit(hosts::kChangeFailed);
  umask(022);
  constexpr rlim_t kStack = rlim_t{8} << 20;
  rlimit stack;
  if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY &&
      stack.rlim_cur < kStack) {
    rlimit raised{kStack, std::max(stack.rlim_max, kStack)};
    if (stack.rlim_max == RLIM_INFINITY) raised.rlim_max = RLIM_INFINITY;
    if (setrlimit(RLIMIT_STACK, &raised) != 0) {
      raised = {std::min(kStack, stack.rlim_max), stack.rlim_max};
      setrlimit(RLIMIT_STACK, &raised);
    }
  }
}

// Cuts the helper off from whoever started it, so that nothing of theirs
// ends a change half made: the terminal's and the pipe's signals ignored, a
// session of its own (no terminal: a ^C or a hang-up there does not reach
// it), and the resource limits that could cut a write short lifted as far
// as root may (without the capability to raise a hard limit, to that
// limit: a file-size limit left is checked before anything is written).
// Other signals can come only from root: the caller's user may not signal
// a process of root's.
void StandAlone() {
  for (const int signal_number :
       {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP, SIGPIPE, SIGXFSZ, SIGXCPU}) {
    signal(signal_number, SIG_IGN);
  }
  for (const int resource : {RLIMIT_FSIZE, RLIMIT_CPU, RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
    if (setrlimit(resource, &limit) != 0 && getrlimit(resource, &limit) == 0) {
      limit.rlim_cur = limit.rlim_max;
      setrlimit(resource, &limit);
    }
  }
  // A few descriptors: the folders on the way, the file, the new file.
  rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 64) {
    files.rlim_cur = std::min<rlim_t>(64, files.rlim_max);
    setrlimit(RLIMIT_NOFILE, &files);
  }
  setsid();  // fails only for a group leader, whose signals are ignored above
}

// Why new contents of the size cannot be written whole under the file-size
// limit that is left; "" when they can.
std::string FileSizeLimitProblem(uint64_t size) {
  rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      size <= limit.rlim_cur) {
    return {};
  }
  return "the new contents (" + std::to_string(size) + " bytes) are larger than the file-size " +
         "limit of " + std::to_string(limit.rlim_cur) +
         " bytes that the helper was started with and may not lift";
}

// Reads standard input, which must be exactly the contents announced; "" or
// why it was refused. Input that stops arriving for kInputWaitSeconds is
// given up.
std::string ReadInput(const core::HeldContents& announced, std::string& bytes) {
  if (announced.size > hosts::kMaxBytes) return hosts::kTooLarge;
  bytes.reserve(static_cast<std::size_t>(announced.size));
  hosts::ContentCheck check;
  constexpr std::size_t kPiece = std::size_t{1} << 16;
  static char buffer[kPiece];  // off the stack
  for (;;) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, hosts::kInputWaitSeconds * 1000);
    if (ready == 0) {
      return "the new contents stopped arriving after " + std::to_string(bytes.size()) +
             " of the " + std::to_string(announced.size) + " bytes announced: nothing came for " +
             std::to_string(hosts::kInputWaitSeconds) + " seconds";
    }
    const ssize_t n = ready < 0 ? -1 : read(STDIN_FILENO, buffer, kPiece);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return std::string("the new contents could not be read: ") + std::strerror(errno);
    }
    const std::string_view piece(buffer, static_cast<std::size_t>(n));
    check.Add(piece);
    // Stops at the first piece a hosts file cannot hold, unwritten.
    if (std::string problem = check.Problem(); !problem.empty()) return problem;
    if (bytes.size() + piece.size() > announced.size) {
      return "the new contents run on past the " + std::to_string(announced.size) +
             " bytes announced";
    }
    bytes.append(piece);
  }
  if (bytes.size() < announced.size) {
    return "the new contents ended after " + std::to_string(bytes.size()) + " of the " +
           std::to_string(announced.size) + " bytes announced";
  }
  if (check.Held() != announced) return "the new contents differ from those announced";
  return {};
}

int Finish(const helper::Outcome& outcome) {
  if (outcome.status == 0) return 0;
  return Say(outcome.status, outcome.message);
}

}  // namespace

int main(int argc, char** argv) {
  Harden();
  // Nothing inherited beyond the three standard streams.
  close_range(3, ~0U, 0);
  StandAlone();

  if (argc < 2) return Say(hosts::kRequestRefused, "no command given; " + kCommands);
  const std::string_view command = argv[1];
  const bool known = command == hosts::kReplace || command == hosts::kReplaceIf ||
                     command == hosts::kSetAside || command == hosts::kPutBack ||
                     command == hosts::kMoveBack || command == hosts::kRemoveAside;
  if (!known) {
    std::string shown(command.substr(0, 64));
    for (char& ch : shown) {
      if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = '?';
    }
    return Say(hosts::kRequestRefused, "unknown command \"" + shown + "\"; " + kCommands);
  }
  const bool with_held =
      command == hosts::kReplaceIf || command == hosts::kSetAside || command == hosts::kPutBack;
  const bool with_new =
      command != hosts::kPutBack && command != hosts::kMoveBack && command != hosts::kRemoveAside;
  const int arguments = (with_held ? 1 : 0) + (with_new ? 1 : 0);
  if (argc != 2 + arguments) {
    static const char* const kTakes[] = {"no arguments", "one argument", "two arguments"};
    return Say(hosts::kRequestRefused,
               "the command \"" + std::string(command) + "\" takes " + kTakes[arguments]);
  }

  core::HeldContents held;
  // The move aside is made from the hosts file as it is: never from none.
  const bool parsed = command == hosts::kSetAside ? hosts::ParseAnnounced(argv[2], held)
                                                  : !with_held || hosts::ParseHeld(argv[2], held);
  if (!parsed) {
    return Say(hosts::kRequestRefused,
               command == hosts::kSetAside
                   ? "what the hosts file holds is given as SIZE:HASH (16 hex digits)"
                   : "what the hosts file holds is given as \"absent\" or SIZE:HASH (16 hex "
                     "digits)");
  }
  std::string bytes;
  if (with_new) {
    core::HeldContents announced;
    if (!hosts::ParseAnnounced(argv[argc - 1], announced)) {
      return Say(hosts::kRequestRefused,
                 "the new contents are announced as SIZE:HASH (16 hex digits)");
    }
    if (std::string problem = FileSizeLimitProblem(announced.size); !problem.empty()) {
      return Say(hosts::kRequestRefused, problem);
    }
    if (std::string problem = ReadInput(announced, bytes); !problem.empty()) {
      return Say(hosts::kRequestRefused, problem);
    }
  }

  if (command == hosts::kReplace || command == hosts::kReplaceIf) {
    return Finish(helper::ReplaceFile(hosts::kHostsFile, bytes,
                                      command == hosts::kReplaceIf ? &held : nullptr));
  }
  if (command == hosts::kSetAside) {
    return Finish(helper::SetAside(hosts::kHostsFile, hosts::kAsideFile, bytes, held));
  }
  if (command == hosts::kPutBack) {
    return Finish(helper::PutBack(hosts::kAsideFile, hosts::kHostsFile, held));
  }
  if (command == hosts::kMoveBack) {
    return Finish(helper::MoveFile(hosts::kAsideFile, hosts::kHostsFile));
  }
  return Finish(helper::RemoveAside(hosts::kAsideFile, hosts::kHostsFile));
}
