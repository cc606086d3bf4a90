#include "platform/elevating_files.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/system_hosts.h"

extern char** environ;

namespace tarvolin::platform {

using core::IoResult;
namespace hosts = system_hosts;

namespace {

// Feeds the pieces of input (none when null) to the child's standard input
// and collects its output until it ends, then reaps it. Runs on a thread of
// its own; input is read only here until the child ends.
void Converse(pid_t pid, int in, int out, core::ByteSource* input, ChildRun& run) {
  // A child that stops reading makes the write fail with EPIPE; the signal
  // that comes with it stays blocked on this thread and is taken back below.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigset_t old_mask;
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);

  fcntl(in, F_SETFL, fcntl(in, F_GETFL) | O_NONBLOCK);
  std::string_view piece;  // what is left of the piece being written
  if (input != nullptr) input->Rewind();
  const auto next_piece = [&] {
    while (piece.empty()) {
      if (input == nullptr || !input->Next(piece)) return false;
    }
    return true;
  };
  if (!next_piece()) {
    close(in);
    in = -1;
  }
  char buffer[4096];
  while (out >= 0) {
    pollfd fds[2] = {{out, POLLIN, 0}, {in, POLLOUT, 0}};
    const int count = in >= 0 ? 2 : 1;
    if (poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (in >= 0 && fds[1].revents != 0) {
      const ssize_t n = write(in, piece.data(), piece.size());
      if (n > 0) piece.remove_prefix(static_cast<std::size_t>(n));
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || !next_piece()) {
        close(in);
        in = -1;
      }
    }
    if (fds[0].revents != 0) {
      const ssize_t n = read(out, buffer, sizeof buffer);
      if (n > 0) {
        run.output.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        close(out);
        out = -1;
      }
    }
  }
  if (in >= 0) close(in);
  if (out >= 0) close(out);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(status)     ? WEXITSTATUS(status)
               : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                     : 255;

  const timespec none{0, 0};
  while (sigtimedwait(&pipe_signal, nullptr, &none) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
}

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

ChildRun RunChild(const std::vector<std::string>& argv, std::string_view input,
                  const Waiter& wait) {
  core::StringSource source(input);
  return RunChild(argv, &source, wait);
}

ChildRun RunChild(const std::vector<std::string>& argv, core::ByteSource* input,
                  const Waiter& wait) {
  ChildRun run;
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) {
    run.start_error = errno;
    return run;
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    run.start_error = errno;
    close(in[0]);
    close(in[1]);
    return run;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  // The child starts with no blocked signals and SIGPIPE at its default.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigaddset(&signals, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int err = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(in[0]);
  close(out[1]);
  if (err != 0) {
    close(in[1]);
    close(out[0]);
    run.start_error = err;
    return run;
  }
  run.started = true;

  std::atomic<bool> done{false};
  std::thread talk;
  try {
    talk = std::thread([&] {
      Converse(pid, in[1], out[0], input, run);
      done = true;
    });
  } catch (const std::system_error&) {
    // No thread to spare: the conversation runs here, the events wait.
    Converse(pid, in[1], out[0], input, run);
    return run;
  }
  wait([&] { return done.load(); });
  talk.join();
  return run;
}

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
  if (native_from == helper_.hosts_file && native_to == helper_.aside_file) {
    return Ask(hosts::kMoveAside, nullptr);
  }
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

IoResult ElevatingFileSystem::ReplaceFileFrom(const std::string& path, core::ByteSource& source) {
  IoResult result = inner_.ReplaceFileFrom(path, source);
  if (!result.rights_refused || inner_.NativePath(path) != helper_.hosts_file) return result;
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
  const std::string announced = hosts::FormatHeld(check.Held());
  // The user may take a while to answer: the helper replaces the file only
  // while it still holds what the new contents were made from.
  if (const core::HeldContents* held = source.MadeFrom()) {
    return Ask(hosts::kReplaceIf, &source, {hosts::FormatHeld(*held), announced});
  }
  return Ask(hosts::kReplace, &source, {announced});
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
    default:
      return IoResult::Fail(
          "the helper that changes the hosts file with administrator rights "
          "ended with status " +
          std::to_string(run.status));
  }
}

}  // namespace tarvolin::platform
