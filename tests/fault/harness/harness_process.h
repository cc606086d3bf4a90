// The real main window in a process of its own (fault_harness), run by the
// fault tests: its standard output read line by line, signals sent to it,
// its end awaited.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace tarvolin::fault {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

inline const char* HarnessPath() { return std::getenv("TARVOLIN_FAULT_HARNESS"); }

// One run of the harness, its standard output read line by line.
class Harness {
 public:
  // The harness's own errors go to harness.log beside the Windows directory.
  // env: more VAR=value settings, after the harness's own.
  Harness(const std::string& windows_dir, std::vector<std::string> args,
          const std::vector<std::string>& env = {})
      : log_(windows_dir + "/../harness.log") {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      const int err = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (err >= 0) dup2(err, STDERR_FILENO);
      setenv("TARVOLIN_WINDOWS_DIR", windows_dir.c_str(), 1);
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      for (const std::string& e : env) {
        const std::size_t eq = e.find('=');
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
      }
      std::vector<char*> argv{const_cast<char*>(HarnessPath())};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    out_ = fds[0];
  }
  ~Harness() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
    close(out_);
  }
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // The next line that starts with prefix; "" when the output ends or the
  // time runs out first. Lines before it are kept in Seen().
  std::string WaitFor(const std::string& prefix, milliseconds limit = milliseconds(120000)) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      const std::size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        seen_.push_back(line);
        if (line.rfind(prefix, 0) == 0) return line;
        continue;
      }
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return "";
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char chunk[4096];
      const ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Sends sig and waits for the end; gives the exit code, or 128 + the
  // signal that ended it. Whatever it wrote before the end goes to Seen().
  int Kill(int sig) {
    kill(pid_, sig);
    const int code = Wait();
    WaitFor("\x01", milliseconds(1000));  // drain
    return code;
  }
  // Sends sig without waiting.
  void Signal(int sig) { kill(pid_, sig); }
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  const std::vector<std::string>& Seen() const { return seen_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
  std::vector<std::string> seen_;
  std::string log_;
};

}  // namespace tarvolin::fault
