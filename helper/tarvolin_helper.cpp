// tarvolin-helper: the only part of Tarvolin that runs with administrator
// rights, started by pkexec once the user has given them. It changes the
// system's hosts file and nothing else: its paths are fixed, it reads nothing
// of its environment, and it takes exactly one of four commands:
//
//   tarvolin-helper replace        new contents on standard input
//   tarvolin-helper replace-if HELD
//                                  the same, only while /etc/hosts still holds
//                                  what the new contents were made from
//                                  ("absent", or SIZE:HASH); else it ends with 4
//   tarvolin-helper move-aside     /etc/hosts -> /etc/host (never replacing)
//   tarvolin-helper move-back      /etc/host -> /etc/hosts (never replacing)
//   tarvolin-helper remove-aside   removes /etc/host
//
// It ends with 0 when done; otherwise it writes one line
// "tarvolin-helper: REASON" on standard error and ends with 2 (the request was
// refused), 3 (the file system refused the change) or 4 (replace-if: the file
// holds something else now).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "core/interfaces.h"
#include "platform/native_files.h"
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
    "the commands are \"replace\", \"replace-if\", \"move-aside\", \"move-back\" and "
    "\"remove-aside\"";

// Reads standard input whole; "" or why it was refused.
std::string ReadInput(std::string& bytes) {
  hosts::ContentCheck check;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::string("the new contents could not be read: ") + std::strerror(errno);
    }
    const std::string_view piece(buffer, static_cast<std::size_t>(n));
    check.Add(piece);
    // Stops at the first piece a hosts file cannot hold, unwritten.
    if (std::string problem = check.Problem(); !problem.empty()) return problem;
    bytes.append(piece);
  }
  return {};
}

int Finish(const core::IoResult& result) {
  if (result.ok) return 0;
  return Say(hosts::kChangeFailed, result.reason);
}

}  // namespace

int main(int argc, char** argv) {
  // Nothing inherited beyond the three standard streams, and new files get
  // the usual system mode.
  close_range(3, ~0U, 0);
  umask(022);

  if (argc < 2) return Say(hosts::kRequestRefused, "no command given; " + kCommands);
  const std::string_view command = argv[1];
  const bool known = command == hosts::kReplace || command == hosts::kReplaceIf ||
                     command == hosts::kMoveAside || command == hosts::kMoveBack ||
                     command == hosts::kRemoveAside;
  if (!known) {
    std::string shown(command.substr(0, 64));
    for (char& ch : shown) {
      if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = '?';
    }
    return Say(hosts::kRequestRefused, "unknown command \"" + shown + "\"; " + kCommands);
  }
  const bool with_argument = command == hosts::kReplaceIf;
  if (with_argument && argc != 3) {
    return Say(hosts::kRequestRefused,
               "the command \"" + std::string(command) + "\" takes one argument");
  }
  if (!with_argument && argc > 2) {
    return Say(hosts::kRequestRefused,
               "the command \"" + std::string(command) + "\" takes no arguments");
  }
  core::HeldContents expected;
  if (with_argument && !hosts::ParseHeld(argv[2], expected)) {
    return Say(hosts::kRequestRefused,
               "the argument of \"replace-if\" is \"absent\" or SIZE:HASH (16 hex digits)");
  }

  if (command == hosts::kReplace || command == hosts::kReplaceIf) {
    std::string bytes;
    if (std::string problem = ReadInput(bytes); !problem.empty()) {
      return Say(hosts::kRequestRefused, problem);
    }
    // What the file holds is checked last, right before it is replaced.
    if (with_argument && hosts::HeldNow(hosts::kHostsFile) != expected) {
      return Say(hosts::kChangedMeanwhile,
                 "the hosts file was changed by another program meanwhile");
    }
    core::StringSource source(bytes);
    return Finish(platform::ReplaceNativeFile(hosts::kHostsFile, source));
  }
  if (command == hosts::kMoveAside) {
    return Finish(platform::MoveNativeFile(hosts::kHostsFile, hosts::kAsideFile));
  }
  if (command == hosts::kMoveBack) {
    return Finish(platform::MoveNativeFile(hosts::kAsideFile, hosts::kHostsFile));
  }
  return Finish(platform::RemoveNativeFile(hosts::kAsideFile));
}
