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
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <ostream>
#include <set>
#include <string>
#include <thread>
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
    execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
          "640x480x24", static_cast<char*>(nullptr));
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

}  // namespace
}  // namespace tarvolin::fault
