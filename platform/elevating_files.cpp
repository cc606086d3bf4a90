#include "platform/elevating_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>

#include "platform/system_hosts.h"

namespace tarvolin::platform {

using core::IoResult;
namespace hosts = system_hosts;

namespace {

// The line of output from where phrase begins to its end; "" when absent.
std::string LineFrom(std::string_view output, std::string_view phrase) {
  const std::size_t at = output.find(phrase);
  if (at == std::string_view::npos) return {};
  std::string_view line = output.substr(at);
  line = line.substr(0, line.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  return std::string(line);
}

// Why pkexec ended with 127: the user was not authorized (the rights were
// not given), or pkexec could not ask anyone, which says what is missing.
std::string Pkexec127Reason(std::string_view output) {
  if (std::string line = LineFrom(output, "No authentication agent found"); !line.empty()) {
    return std::string(kNoAgentReason) + " (pkexec: " + line + ")";
  }
  for (const std::string_view phrase :
       {"Error getting authority", "Error checking for authorization",
        "Error enumerating actions"}) {
    if (std::string line = LineFrom(output, phrase); !line.empty()) {
      return std::string(kNoPolkitReason) + " (pkexec: " + line + ")";
    }
  }
  std::string reason = kRightsNotGiven;
  constexpr std::string_view kLead = "Error executing command as another user: ";
  std::string why = LineFrom(output, kLead);
  if (!why.empty()) why.erase(0, kLead.size());
  if (!why.empty() && why != "Not authorized" && why != "Request dismissed") {
    reason += " (pkexec: " + why + ")";
  }
  return reason;
}

bool IsExecutable(const std::string& path) {
  struct stat st;
  return !path.empty() && path.front() == '/' && stat(path.c_str(), &st) == 0 &&
         S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string NoPkexecReason() {
  return "administrator rights are needed to change the hosts file, and polkit's pkexec, "
         "which asks for them, is not installed: install the package \"pkexec\", or start "
         "Tarvolin as root";
}

std::string NoHelperReason(const std::string& helper) {
  return "administrator rights are needed to change the hosts file, and Tarvolin's helper "
         "that changes it with them is not installed (" +
         helper +
         "): install Tarvolin with its package or \"cmake --install\", or start Tarvolin as root";
}

ElevatingFileSystem::ElevatingFileSystem(core::FileSystem& inner, RightsHelper helper, Waiter wait)
    : inner_(inner), helper_(std::move(helper)), wait_(std::move(wait)) {}

IoResult ElevatingFileSystem::MoveFile(const std::string& from, const std::string& to) {
  IoResult result = inner_.MoveFile(from, to);
  if (!result.rights_refused) return result;
  const std::string native_from = inner_.NativePath(from), native_to = inner_.NativePath(to);
  if (native_from == helper_.aside_file && native_to == helper_.hosts_file) {
    return Ask(hosts::kMoveBack, nullptr);
  }
  return result;
}

IoResult ElevatingFileSystem::RemoveFile(const std::string& path) {
  IoResult result = inner_.RemoveFile(path);
  if (!result.rights_refused || inner_.NativePath(path) != helper_.aside_file) return result;
  return Ask(hosts::kRemoveAside, nullptr);
}

bool ElevatingFileSystem::AreHostsAndAside(const std::string& path, const std::string& aside) {
  return inner_.NativePath(path) == helper_.hosts_file &&
         inner_.NativePath(aside) == helper_.aside_file;
}

IoResult ElevatingFileSystem::Announce(core::ByteSource& source, std::string& announced) {
  // A first pass over the pieces: what the helper would refuse is refused
  // here, before anyone is asked for rights, and the size and hash that the
  // helper must receive are announced to it. The second pass streams them.
  hosts::ContentCheck check;
  source.Rewind();
  std::string_view piece;
  while (source.Next(piece)) {
    check.Add(piece);
    if (std::string problem = check.Problem(); !problem.empty()) return IoResult::Fail(problem);
  }
  announced = hosts::FormatHeld(check.Held());
  return IoResult::Ok();
}

IoResult ElevatingFileSystem::ReplaceFileFrom(const std::string& path, core::ByteSource& source) {
  IoResult result = inner_.ReplaceFileFrom(path, source);
  if (!result.rights_refused || inner_.NativePath(path) != helper_.hosts_file) return result;
  std::string announced;
  if (IoResult checked = Announce(source, announced); !checked.ok) return checked;
  // The user may take a while to answer: the helper replaces the file only
  // while it still holds what the new contents were made from.
  if (const core::HeldContents* held = source.MadeFrom()) {
    return Ask(hosts::kReplaceIf, &source, {hosts::FormatHeld(*held), announced});
  }
  return Ask(hosts::kReplace, &source, {announced});
}

IoResult ElevatingFileSystem::SetAside(const std::string& path, const std::string& aside,
                                       core::ByteSource& source) {
  IoResult result = inner_.SetAside(path, aside, source);
  const core::HeldContents* held = source.MadeFrom();
  if (!result.rights_refused || !AreHostsAndAside(path, aside) || held == nullptr) return result;
  std::string announced;
  if (IoResult checked = Announce(source, announced); !checked.ok) return checked;
  return Ask(hosts::kSetAside, &source, {hosts::FormatHeld(*held), announced});
}

IoResult ElevatingFileSystem::PutBack(const std::string& aside, const std::string& path,
                                      const core::HeldContents& holds) {
  IoResult result = inner_.PutBack(aside, path, holds);
  if (!result.rights_refused || !AreHostsAndAside(path, aside)) return result;
  return Ask(hosts::kPutBack, nullptr, {hosts::FormatHeld(holds)});
}

IoResult ElevatingFileSystem::Ask(std::string_view command, core::ByteSource* input,
                                  const std::vector<std::string>& arguments) {
  if (!IsExecutable(helper_.pkexec)) return IoResult::Refused(NoPkexecReason());
  if (!IsExecutable(helper_.helper)) return IoResult::Refused(NoHelperReason(helper_.helper));
  // One question at a time: a second change while the first waits for the
  // user's answer is refused as it was.
  if (asking_) {
    return IoResult::Refused(
        "another change of the hosts file is waiting for administrator rights");
  }
  asking_ = true;
  std::vector<std::string> argv{helper_.pkexec, helper_.helper, std::string(command)};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const ChildRun run = RunChild(argv, input, wait_);
  asking_ = false;

  if (!run.started) {
    return IoResult::Fail(std::string("pkexec could not be started: ") +
                          std::strerror(run.start_error));
  }
  switch (run.status) {
    case 0:
      return IoResult::Ok();
    case 126:  // the authentication dialog was dismissed
      return IoResult::Refused(kRightsNotGiven);
    case 127:  // not authorized, or nobody could be asked
      return IoResult::Refused(Pkexec127Reason(run.output));
    case hosts::kRequestRefused:
    case hosts::kChangeFailed:
      return IoResult::Fail(hosts::HelperMessage(run.output));
    case hosts::kChangedMeanwhile:
      return IoResult::ChangedMeanwhile(hosts::HelperMessage(run.output));
    case hosts::kBusy:
      return IoResult::Busy(hosts::HelperMessage(run.output));
    default:
      return IoResult::Fail(
          "the helper that changes the hosts file with administrator rights "
          "ended with status " +
          std::to_string(run.status));
  }
}

}  // namespace tarvolin::platform
