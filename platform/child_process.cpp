#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

extern char** environ;

namespace tarvolin::platform {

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

}  // namespace tarvolin::platform
