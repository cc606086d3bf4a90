// The real program killed at any moment: a save of a 200,000-line list leaves
// the hosts file wholly old or wholly new, and whatever it leaves behind does
// not stop the next save; a Verify all killed outright leaves the file under
// its aside name for the next start-up to put back. Every other ending of a
// run puts it back before the process is gone, at once: SIGTERM, the exit
// key and the window's close over look-ups that never end, and the loss of
// the display.
//
// The program runs as fault_harness (the real window on the offscreen
// platform), which reports each step on a pipe, so a kill can be aimed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/fault/fault_support.h"
#include "tests/fault/harness/generations.h"
#include "tests/fault/harness/harness_process.h"
#include "tests/netbed/bed.h"

namespace tarvolin::fault {
namespace {

// Names created in or moved into a directory, as they happen.
class DirectoryWatch {
 public:
  explicit DirectoryWatch(const std::string& dir) : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    inotify_add_watch(fd_, dir.c_str(), IN_CREATE | IN_MOVED_TO);
  }
  ~DirectoryWatch() { close(fd_); }
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  // Waits for a name that starts with prefix to appear; false on time-out.
  bool WaitFor(const std::string& prefix, milliseconds limit = milliseconds(60000)) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      alignas(inotify_event) char buffer[4096];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && std::string(event->name).rfind(prefix, 0) == 0) return true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      if (n <= 0) {
        pollfd p{fd_, POLLIN, 0};
        poll(&p, 1, static_cast<int>(left));
      }
    }
  }

 private:
  int fd_;
};

class KillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (HarnessPath() == nullptr) GTEST_SKIP() << "the Qt program is not built (no fault_harness)";
    ASSERT_EQ(mkdir(windows_.c_str(), 0755), 0);
  }
  std::string Harness_Log() { return ReadBytes(dir_ / "harness.log"); }

  TempDir dir_;
  const std::string windows_ = dir_ / "windows";
  const std::string hosts_ = windows_ + "/hosts";
  const std::string aside_ = windows_ + "/host";
};

// The file's generation when it is one generation's file, whole; else -1.
long WholeGeneration(const std::string& bytes) {
  const long g = GenerationOf(bytes);
  return g >= 0 && bytes == GenerationFile(g) ? g : -1;
}

// Whether the saves run alone, or each merges with a line that another
// program has just appended to the file.
struct SaveKind {
  const char* name;
  const char* mode;  // of the harness
  int runs;
};
void PrintTo(const SaveKind& k, std::ostream* os) { *os << k.name; }

class SaveKillTest : public KillTest, public ::testing::WithParamInterface<SaveKind> {};

TEST_P(SaveKillTest, ASaveKilledAtAnyMomentLeavesTheOldFileOrTheNew) {
  WriteBytes(hosts_, GenerationFile(0));
  const bool shared = std::string(GetParam().mode) == "save-shared";
  const int kRuns = GetParam().runs;
  // The file's generation when it is whole, else -1.
  const auto whole = [shared](const std::string& bytes) {
    return shared ? WholeSharedGeneration(bytes, 0) : WholeGeneration(bytes);
  };

  // How long one save takes here, and the part of it from the new file's
  // creation beside the old one to its rename over it, to aim the kills.
  milliseconds save_time{0};
  milliseconds write_time{0};
  bool made_beside = false;
  {
    DirectoryWatch watch(windows_);
    Harness h(windows_, {GetParam().mode, "1"});
    ASSERT_NE(h.WaitFor("saving"), "") << Harness_Log();
    const auto start = Clock::now();
    made_beside = watch.WaitFor(".hosts.", milliseconds(10000));
    const auto created = Clock::now();
    if (made_beside && watch.WaitFor("hosts")) {
      write_time = std::chrono::duration_cast<milliseconds>(Clock::now() - created);
    }
    ASSERT_NE(h.WaitFor("saved"), "") << Harness_Log();
    save_time = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    ASSERT_EQ(h.Wait(), 0) << Harness_Log();
  }
  long generation = whole(ReadBytes(hosts_));
  ASSERT_EQ(generation, 1);

  // The first half of the runs spread their kills over a whole save from
  // its start; the second half over the writing of the new file, from the
  // moment it appears (when the save makes one that can be seen).
  // A loaded machine can make a save finish before its kill arrives; the
  // runs then go on (over the same spread again, up to three rounds) until
  // half of them have landed inside a save.
  int mid_save = 0;
  int runs = 0;
  for (; runs < 3 * kRuns && (runs < kRuns || mid_save < kRuns / 2); ++runs) {
    const int run = runs % kRuns;
    SCOPED_TRACE("run " + std::to_string(runs));
    DirectoryWatch watch(windows_);
    Harness h(windows_, {GetParam().mode});
    ASSERT_NE(h.WaitFor("saving"), "") << Harness_Log();
    if (run < kRuns / 2 || !made_beside) {
      std::this_thread::sleep_for(save_time * 6 * run / (5 * (kRuns / 2)));
    } else {
      watch.WaitFor(".hosts.", save_time * 2 + milliseconds(5000));
      std::this_thread::sleep_for(write_time * 6 * (run - kRuns / 2) / (5 * (kRuns / 2)));
    }
    EXPECT_EQ(h.Kill(SIGKILL), 128 + SIGKILL);
    const std::string last = h.Seen().back();
    const bool during_save = last.rfind("saving", 0) == 0;
    mid_save += during_save;

    const long g = whole(ReadBytes(hosts_));
    ASSERT_NE(g, -1) << "the hosts file is not one whole generation after: " << last;
    // Killed while saving g: the file is g - 1 or, when the rename was done, g.
    if (during_save) {
      const long saving = std::stol(last.substr(last.find(' ') + 1));
      EXPECT_TRUE(g == saving || g == saving - 1) << g << " after: " << last;
    }
    EXPECT_GE(g, generation);
    generation = g;
  }
  std::set<std::string> left = Names(windows_);
  left.erase("hosts");
  std::cout << "[ kills    ] " << runs << " runs, " << mid_save << " killed inside a save of "
            << save_time.count() << " ms (" << write_time.count() << " ms of writing), "
            << left.size() << " temporary files left behind\n";
  EXPECT_GE(mid_save, kRuns / 2) << "too few kills landed inside a save";
  for (const std::string& name : left) EXPECT_EQ(name.rfind(".hosts.", 0), 0u) << name;

  // Whatever was left behind, the next save goes through and clears it away.
  Harness h(windows_, {GetParam().mode, "1"});
  ASSERT_EQ(h.WaitFor("saved"), "saved " + std::to_string(generation + 1)) << Harness_Log();
  EXPECT_EQ(h.Wait(), 0);
  EXPECT_EQ(whole(ReadBytes(hosts_)), generation + 1);
  EXPECT_EQ(Names(windows_), std::set<std::string>{"hosts"});
  if (shared) {
    // Every line the other program added is in the file.
    const std::string file = ReadBytes(hosts_);
    for (long k = 1; k <= generation + 1; ++k) {
      EXPECT_NE(file.find(OtherLine(k)), std::string::npos) << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Saves, SaveKillTest,
                         ::testing::Values(SaveKind{"Alone", "save", 30},
                                           SaveKind{"MergingWithAnotherProgram", "save-shared",
                                                    20}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KillTest, VerifyAllKilledLeavesTheFileAsideAndTheNextStartPutsItBack) {
  const std::string original = VerifyHostsFile();
  WriteBytes(hosts_, original);
  {
    Harness h(windows_, {"verify", "200"});
    ASSERT_NE(h.WaitFor("looking-up host39.example"), "") << Harness_Log();
    EXPECT_EQ(h.Kill(SIGKILL), 128 + SIGKILL);
  }
  // The rest of the system has the lines that were not looked up.
  EXPECT_EQ(ReadBytes(hosts_), "127.0.0.1  localhost\r\n");
  EXPECT_EQ(ReadBytes(aside_), original);

  Harness h(windows_, {"start"});
  EXPECT_EQ(h.WaitFor("ready"), "ready 41") << Harness_Log();
  EXPECT_EQ(h.Wait(), 0);
  EXPECT_EQ(ReadBytes(hosts_), original);
  EXPECT_EQ(Names(windows_), std::set<std::string>{"hosts"});
}

// Killed outright, and then another program makes a new hosts file before
// the next start: that start merges the two and says so once.
TEST_F(KillTest, AfterAKilledVerifyAllTheNextStartMergesWithANewHostsFile) {
  const std::string original = VerifyHostsFile();
  WriteBytes(hosts_, original);
  {
    Harness h(windows_, {"verify", "200"});
    ASSERT_NE(h.WaitFor("looking-up host39.example"), "") << Harness_Log();
    EXPECT_EQ(h.Kill(SIGKILL), 128 + SIGKILL);
  }
  ASSERT_EQ(ReadBytes(aside_), original);
  WriteBytes(hosts_, "127.0.0.1  localhost\r\n10.8.0.1 vpn.internal\r\n");

  Harness h(windows_, {"start"});
  EXPECT_NE(h.WaitFor("told"), "") << Harness_Log();
  EXPECT_EQ(h.WaitFor("ready"), "ready 42") << Harness_Log();
  EXPECT_EQ(h.Wait(), 0);
  EXPECT_EQ(Names(windows_), std::set<std::string>{"hosts"});
  const std::string merged = ReadBytes(hosts_);
  const std::vector<std::string_view> lines = Lines(merged);
  std::vector<std::string> trimmed;
  for (std::string_view line : lines) {
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    trimmed.emplace_back(line);
  }
  std::vector<std::string> expected;
  for (const std::string_view line : Lines(original)) expected.emplace_back(line);
  expected.emplace_back("10.8.0.1 vpn.internal");
  EXPECT_EQ(trimmed, expected);
}

// The lines of a file, each without its line end and trailing blanks.
std::vector<std::string> TrimmedLines(const std::string& bytes) {
  std::vector<std::string> trimmed;
  for (std::string_view line : Lines(bytes)) {
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    trimmed.emplace_back(line);
  }
  return trimmed;
}

TEST_F(KillTest, SigtermDuringVerifyAllPutsTheFileBackAtOnce) {
  const std::string original = VerifyHostsFile();
  WriteBytes(hosts_, original);
  Harness h(windows_, {"verify", "200"});
  ASSERT_NE(h.WaitFor("looking-up host39.example"), "") << Harness_Log();
  // Meanwhile the rest of the system has every line that is not looked up.
  ASSERT_EQ(ReadBytes(aside_), original) << "the file was not moved aside during the run";
  EXPECT_EQ(ReadBytes(hosts_), "127.0.0.1  localhost\r\n");
  const auto sent = Clock::now();
  EXPECT_EQ(h.Kill(SIGTERM), 128 + SIGTERM);
  EXPECT_LT(Clock::now() - sent, milliseconds(3000));
  EXPECT_EQ(ReadBytes(hosts_), original);
  EXPECT_EQ(Names(windows_), std::set<std::string>{"hosts"});
}

// SIGTERM (a logout, a shutdown) after another program made a new hosts file
// during the run: the program ends the orderly way, merging the two, and
// writes nothing that the user did not save.
TEST_F(KillTest, SigtermAfterAnotherProgramMadeANewHostsFileMergesAndSavesNothing) {
  const std::string original = VerifyHostsFile();
  WriteBytes(hosts_, original);
  Harness h(windows_, {"verify-edited", "200"});
  ASSERT_NE(h.WaitFor("looking-up host39.example"), "") << Harness_Log();
  WriteBytes(windows_ + "/new", "127.0.0.1  localhost\r\n10.8.0.1 vpn.internal\r\n");
  ASSERT_EQ(rename((windows_ + "/new").c_str(), hosts_.c_str()), 0);
  const auto sent = Clock::now();
  EXPECT_EQ(h.Kill(SIGTERM), 128 + SIGTERM);
  EXPECT_LT(Clock::now() - sent, milliseconds(3000));
  EXPECT_EQ(Names(windows_), std::set<std::string>{"hosts"});
  std::vector<std::string> expected = TrimmedLines(original);
  expected.emplace_back("10.8.0.1 vpn.internal");
  EXPECT_EQ(TrimmedLines(ReadBytes(hosts_)), expected);
}

// The exit key and the window's close during a run whose name server never
// answers end the process at once, the file back in its place. In the
// real-resolver test bed only (netbed.end_during_lookups), with a silent
// name server.
TEST_F(KillTest, ExitAndCloseDuringLookupsThatNeverEndEndAtOnce) {
  NETBED_REQUIRE_BED();
  for (const char* how : {"exit", "close"}) {
    SCOPED_TRACE(how);
    const std::string original = VerifyHostsFile();
    WriteBytes(hosts_, original);
    Harness h(windows_, {"verify-end", how});
    ASSERT_NE(h.WaitFor("ending", milliseconds(30000)), "") << Harness_Log();
    const auto asked = Clock::now();
    EXPECT_EQ(h.Wait(), 0);
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - asked);
    std::cout << "[ ended    ] " << how << ": the process ended " << took.count()
              << " ms after the request\n";
    EXPECT_LT(took, milliseconds(3000));
    EXPECT_EQ(ReadBytes(hosts_), original);
    EXPECT_EQ(Names(windows_), std::set<std::string>{"hosts"});
  }
}

// The program loses its display during a run (the X server ends): Qt ends
// the process, and the file is back in its place first.
TEST_F(KillTest, TheDisplayLostDuringVerifyAllLeavesTheFileWhole) {
  if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  const pid_t xvfb = fork();
  if (xvfb == 0) {
    dup2(fds[1], 3);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-noreset", "-nolisten", "tcp", "-screen",
          "0", "640x480x24", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  char ch = 0;
  while (read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
  close(fds[0]);
  ASSERT_FALSE(number.empty()) << "Xvfb did not start";

  const std::string original = VerifyHostsFile();
  WriteBytes(hosts_, original);
  Harness h(windows_, {"verify", "200"}, {"QT_QPA_PLATFORM=xcb", "DISPLAY=:" + number});
  ASSERT_NE(h.WaitFor("looking-up host39.example"), "") << Harness_Log();
  ASSERT_EQ(ReadBytes(aside_), original);
  kill(xvfb, SIGKILL);
  waitpid(xvfb, nullptr, 0);
  const int code = h.Wait();
  EXPECT_NE(code, 128 + SIGKILL);
  EXPECT_EQ(ReadBytes(hosts_), original) << "ended with " << code << "\n" << Harness_Log();
  EXPECT_EQ(Names(windows_), std::set<std::string>{"hosts"});
}

TEST_F(KillTest, VerifyAllKilledAtAnyMomentLosesNothing) {
  const std::string original = VerifyHostsFile();
  WriteBytes(hosts_, original);
  constexpr int kRuns = 10;
  constexpr int kLookupMs = 20;  // 41 look-ups: a run of about a second
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    {
      Harness h(windows_, {"verify", std::to_string(kLookupMs)});
      ASSERT_NE(h.WaitFor("ready"), "") << Harness_Log();
      std::this_thread::sleep_for(milliseconds(kLookupMs * 45 * run / kRuns));
      h.Kill(SIGKILL);
    }
    // The user's file is whole in one of its two places; beside the aside
    // file the hosts file holds nothing but lines of it.
    if (PathExists(aside_)) {
      EXPECT_EQ(ReadBytes(aside_), original);
      if (PathExists(hosts_)) {
        const std::string left = ReadBytes(hosts_);
        EXPECT_TRUE(left == original || left == "127.0.0.1  localhost\r\n") << left;
      }
    } else {
      EXPECT_EQ(ReadBytes(hosts_), original);
    }

    Harness h(windows_, {"start"});
    EXPECT_EQ(h.WaitFor("ready"), "ready 41") << Harness_Log();
    EXPECT_EQ(h.Wait(), 0);
    EXPECT_EQ(ReadBytes(hosts_), original);
    EXPECT_EQ(Names(windows_), std::set<std::string>{"hosts"});
  }
}

// ---------------------------------------------------------------------------
// A kill at each step of the move aside and its return.

// The harness, its main thread traced at every system call: Run stops it at
// each call's entry and exit, and kills it where at_stop answers false.
class TracedHarness {
 public:
  // A system call stop: the call's number and arguments (at its entry and
  // its exit alike) and whether it is its exit.
  struct Stop {
    long nr = -1;
    uint64_t args[6] = {};
    bool exit = false;
  };

  TracedHarness(const std::string& windows_dir, std::vector<std::string> args)
      : log_(windows_dir + "/../harness.log") {
    pid_ = fork();
    if (pid_ == 0) {
      // Its steps and its own errors go to harness.log beside the Windows
      // directory.
      const int log = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (log >= 0) {
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
      }
      setenv("TARVOLIN_WINDOWS_DIR", windows_dir.c_str(), 1);
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      std::vector<char*> argv{const_cast<char*>(HarnessPath())};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
      raise(SIGSTOP);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~TracedHarness() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  TracedHarness(const TracedHarness&) = delete;
  TracedHarness& operator=(const TracedHarness&) = delete;

  // Runs the harness to its end; the exit code, or 128 + the signal that
  // ended it.
  int Run(const std::function<bool(const Stop&)>& at_stop) {
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_ || !WIFSTOPPED(status)) return -1;
    ptrace(PTRACE_SETOPTIONS, pid_, nullptr,
           PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC);
    Stop stop;
    int pass = 0;  // the signal to pass on
    for (;;) {
      ptrace(PTRACE_SYSCALL, pid_, nullptr, pass);
      pass = 0;
      if (waitpid(pid_, &status, 0) != pid_) return -1;
      if (WIFEXITED(status) || WIFSIGNALED(status)) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (!WIFSTOPPED(status)) continue;
      if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
        // A ptrace event stop passes nothing on; a signal is delivered.
        if (status >> 16 == 0) pass = WSTOPSIG(status);
        continue;
      }
      __ptrace_syscall_info info{};
      if (ptrace(PTRACE_GET_SYSCALL_INFO, pid_, sizeof info, &info) <= 0) continue;
      if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
        stop.nr = static_cast<long>(info.entry.nr);
        std::copy(std::begin(info.entry.args), std::end(info.entry.args), stop.args);
        stop.exit = false;
      } else if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
        stop.exit = true;
      } else {
        continue;
      }
      if (!at_stop(stop)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return 128 + SIGKILL;
      }
    }
  }

  // A text the stopped harness holds at the address (at most 4 KB).
  std::string TextAt(uint64_t address) const {
    std::string text;
    for (uint64_t at = address; text.size() < 4096; at += sizeof(long)) {
      errno = 0;
      const long word = ptrace(PTRACE_PEEKDATA, pid_, reinterpret_cast<void*>(at), nullptr);
      if (errno != 0) break;
      const auto* bytes = reinterpret_cast<const char*>(&word);
      for (std::size_t i = 0; i < sizeof word; ++i) {
        if (bytes[i] == '\0') return text;
        text += bytes[i];
      }
    }
    return text;
  }

 private:
  pid_t pid_ = -1;
  std::string log_;
};

// Whether the traced call changes the names "hosts" or "host" of the
// Windows directory, or makes a new file beside them: a step of the move
// aside or of its return.
bool ChangesTheHostsNames(const TracedHarness& h, const TracedHarness::Stop& stop) {
  const auto ours = [&h](uint64_t address) {
    std::string name = h.TextAt(address);
    name = name.substr(name.rfind('/') + 1);
    return name == "hosts" || name == "host" || name.starts_with(".hosts.");
  };
  switch (stop.nr) {
    case SYS_rename:
    case SYS_link:
      return ours(stop.args[0]) || ours(stop.args[1]);
    case SYS_unlink:
      return ours(stop.args[0]);
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_linkat:
      return ours(stop.args[1]) || ours(stop.args[3]);
    case SYS_unlinkat:
      return ours(stop.args[1]);
    case SYS_open:
      return (stop.args[1] & O_CREAT) != 0 && ours(stop.args[0]);
    case SYS_openat:
      return (stop.args[2] & O_CREAT) != 0 && ours(stop.args[1]);
    default:
      return false;
  }
}

// Another process that looks for the hosts file as fast as it can until it
// is stopped, and counts the looks that found none.
class HostsWatcher {
 public:
  explicit HostsWatcher(const std::string& hosts) {
    int stop[2], report[2];
    if (pipe2(stop, O_CLOEXEC) != 0 || pipe2(report, O_CLOEXEC) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      close(stop[1]);
      close(report[0]);
      long looks = 0, missing = 0;
      for (;;) {
        struct stat st;
        ++looks;
        if (lstat(hosts.c_str(), &st) != 0) ++missing;
        pollfd p{stop[0], POLLIN, 0};
        if (poll(&p, 1, 0) > 0) break;  // its other end closed
      }
      char line[64];
      const int n = std::snprintf(line, sizeof line, "%ld %ld", missing, looks);
      if (write(report[1], line, static_cast<std::size_t>(n)) != n) _exit(1);
      _exit(0);
    }
    close(stop[0]);
    close(report[1]);
    stop_ = stop[1];
    report_ = report[0];
  }
  ~HostsWatcher() { Stop(); }
  HostsWatcher(const HostsWatcher&) = delete;
  HostsWatcher& operator=(const HostsWatcher&) = delete;

  // Stops it: the looks that found no hosts file, and all its looks.
  std::pair<long, long> Stop() {
    if (pid_ < 0) return {0, 0};
    close(stop_);
    std::string line;
    char buffer[64];
    ssize_t n;
    while ((n = read(report_, buffer, sizeof buffer)) > 0)
      line.append(buffer, static_cast<std::size_t>(n));
    close(report_);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    long missing = -1, looks = 0;
    std::sscanf(line.c_str(), "%ld %ld", &missing, &looks);
    return {missing, looks};
  }

 private:
  pid_t pid_ = -1;
  int stop_ = -1;
  int report_ = -1;
};

TEST_F(KillTest, AKillAtEachStepOfTheMoveAsideAndItsReturnLeavesAHostsFile) {
  const std::string original = VerifyHostsFile();
  const std::string reduced = "127.0.0.1  localhost\r\n";
  // Every stop of the traced harness: a hosts file is there; the steps
  // counted and the harness killed at the one asked for (-1: none). At the
  // entry of step k nothing of it is done yet; the last kill comes at the
  // exit of the last step.
  const auto run = [&](int kill_at, int& steps, int& stops_without_hosts) {
    steps = 0;
    stops_without_hosts = 0;
    HostsWatcher watcher(hosts_);
    TracedHarness h(windows_, {"verify", "5"});
    bool in_step = false;
    const int code = h.Run([&](const TracedHarness::Stop& stop) {
      struct stat st;
      if (lstat(hosts_.c_str(), &st) != 0) ++stops_without_hosts;
      if (!stop.exit) {
        in_step = ChangesTheHostsNames(h, stop);
        if (in_step && steps++ == kill_at) return false;
      } else if (in_step && steps == kill_at) {
        return false;  // at the exit of the last step
      }
      return true;
    });
    const auto [watched_missing, looks] = watcher.Stop();
    EXPECT_EQ(watched_missing, 0) << "of " << looks << " looks from another process";
    EXPECT_GT(looks, 0);
    return code;
  };

  WriteBytes(hosts_, original);
  int steps = 0;
  int missing = 0;
  ASSERT_EQ(run(-1, steps, missing), 0) << Harness_Log();
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(ReadBytes(hosts_), original);
  // A new file beside the hosts file, the link, its rename; the rename back.
  EXPECT_GE(steps, 4);
  std::cout << "[ steps    ] " << steps << " steps change the names of the hosts file\n";

  for (int kill_at = 0; kill_at <= steps; ++kill_at) {
    SCOPED_TRACE("killed at step " + std::to_string(kill_at));
    WriteBytes(hosts_, original);
    int seen = 0;
    EXPECT_EQ(run(kill_at, seen, missing), 128 + SIGKILL) << Harness_Log();
    EXPECT_EQ(missing, 0);
    // The user's file whole in one of its places; the hosts file beside it
    // holds nothing but its lines.
    ASSERT_TRUE(PathExists(hosts_));
    const std::string left = ReadBytes(hosts_);
    if (PathExists(aside_)) {
      EXPECT_EQ(ReadBytes(aside_), original);
      EXPECT_TRUE(left == original || left == reduced) << left;
    } else {
      EXPECT_EQ(left, original);
    }

    // The next start-up puts the user's file back, and nothing else stays.
    Harness h(windows_, {"start"});
    EXPECT_EQ(h.WaitFor("ready"), "ready 41") << Harness_Log();
    EXPECT_EQ(h.Wait(), 0);
    EXPECT_EQ(ReadBytes(hosts_), original);
    EXPECT_EQ(Names(windows_), std::set<std::string>{"hosts"});
  }
}

}  // namespace
}  // namespace tarvolin::fault
