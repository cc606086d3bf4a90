/*
 * Tests the last-resort recovery that moves the set-aside hosts file ("host") back to the hosts
 * path, and the ways the program ends through it. Recovery renames the aside file only when the
 * hosts path is missing, or, once reduced contents are registered, when it holds exactly those
 * contents. EndProgramAtOnce and the termination-signal handlers recover first and then exit: with
 * the given code, or with 128 plus the signal. Paths and reduced contents are process-wide
 * settings, so the fixture sets them before each test and clears them after it. Every exit runs in
 * a forked child.
 */
#include "platform/program_end.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/content_hash.h"
#include "tests/support/real_files.h"

namespace tarvolin::platform {
namespace {

using testing::PathExists;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

class ProgramEndTest : public ::testing::Test {
 protected:
  // Each test gets fresh paths under its own TempDir; tests that need the unset state clear them
  // again themselves.
  ProgramEndTest() { SetAsideRecovery(Aside(), Hosts()); }
  ~ProgramEndTest() override {
    // Clears the process-wide paths and the reduced contents so the next test starts unset; the
    // HeldContents a test registers is a local of that test.
    SetAsideRecovery("", "");
    SetReducedHosts(nullptr);
  }
  std::string Aside() const { return dir_ / "host"; }
  std::string Hosts() const { return dir_ / "hosts"; }

  // Runs body in a child process and returns its exit status.
  static int StatusOfChild(void (*body)()) {
    // The child can end through _exit or a signal handler without ending the test runner, and the
    // parent reads only its exit status and the files it left.
    const pid_t pid = fork();
    if (pid == 0) {
      body();
      // A body that returns instead of ending the process shows up as status 99, which no test
      // expects; _exit skips the child's copy of gtest's teardown.
      _exit(99);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }

  TempDir dir_;
};

// The second call returns false because the first rename left nothing aside.
TEST_F(ProgramEndTest, RecoverMovesTheAsideFileBack) {
  WriteBytes(Aside(), "aside\n");
  EXPECT_TRUE(RecoverAsideNow());
  EXPECT_EQ(ReadBytes(Hosts()), "aside\n");
  EXPECT_FALSE(PathExists(Aside()));
  EXPECT_FALSE(RecoverAsideNow());
}

// With a hosts file present, recovery refuses and leaves both files as they were.
TEST_F(ProgramEndTest, RecoverNeverReplacesAHostsFile) {
  WriteBytes(Aside(), "aside\n");
  WriteBytes(Hosts(), "hosts\n");
  EXPECT_FALSE(RecoverAsideNow());
  EXPECT_EQ(ReadBytes(Hosts()), "hosts\n");
  EXPECT_EQ(ReadBytes(Aside()), "aside\n");
}

TEST_F(ProgramEndTest, RecoverWithNothingAside) {
  EXPECT_FALSE(RecoverAsideNow());
  EXPECT_EQ(dir_.Names(), std::set<std::string>());
}

// Empty paths make recovery a no-op even though a file named like the aside exists.
TEST_F(ProgramEndTest, RecoverDoesNothingBeforeThePathsAreSet) {
  SetAsideRecovery("", "");
  WriteBytes(Aside(), "aside\n");
  EXPECT_FALSE(RecoverAsideNow());
  EXPECT_TRUE(PathExists(Aside()));
}

TEST_F(ProgramEndTest, EndProgramAtOnceRecoversThenEndsWithTheCode) {
  WriteBytes(Aside(), "aside\n");
  const int status = StatusOfChild([] { EndProgramAtOnce(3); });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(ReadBytes(Hosts()), "aside\n");
  EXPECT_FALSE(PathExists(Aside()));
}

// While Verify all runs the hosts file holds its reduced file: the last
// resort puts the user's file over it, but never over anything else.
TEST_F(ProgramEndTest, RecoverGoesOverTheReducedFileOnly) {
  // Registering the reduced contents lets recovery go over a hosts file only if it matches byte
  // for byte: the extra line makes the first try fail, and the exact "reduced\n" lets the second
  // one succeed.
  const core::HeldContents reduced = core::ContentHash::Of("reduced\n");
  SetReducedHosts(&reduced);
  WriteBytes(Aside(), "aside\n");
  WriteBytes(Hosts(), "reduced\nand another program's line\n");
  EXPECT_FALSE(RecoverAsideNow());
  EXPECT_EQ(ReadBytes(Aside()), "aside\n");

  WriteBytes(Hosts(), "reduced\n");
  EXPECT_TRUE(RecoverAsideNow());
  EXPECT_EQ(ReadBytes(Hosts()), "aside\n");
  EXPECT_FALSE(PathExists(Aside()));
  EXPECT_FALSE(RecoverAsideNow());
}

// Once the event loop takes the termination signals, the first one goes to
// it and recovers nothing; a second one takes the last resort at once, and
// so does a first one the loop leaves alone for the grace period.
TEST_F(ProgramEndTest, TheFirstSignalGoesToTheLoopASecondOneEndsAtOnce) {
  WriteBytes(Aside(), "aside\n");
  // Static, because a lambda turned into a plain function pointer cannot capture; the forked child
  // sees the value assigned just before the fork.
  static std::string aside;
  aside = Aside();
  int status = StatusOfChild([] {
    InstallTerminationHandlers();
    const int fd = TakeTerminationSignals();
    raise(SIGTERM);
    // Exactly one queued signal is expected: SIGTERM, then 0 once the queue is empty; codes 1 and
    // 2 tell the failures apart.
    if (ReadTerminationSignal(fd) != SIGTERM || ReadTerminationSignal(fd) != 0) _exit(1);
    if (access(aside.c_str(), F_OK) != 0) _exit(2);  // nothing recovered yet
    // This second signal takes the last resort, so the child exits 128 + SIGINT and never returns
    // from pause.
    raise(SIGINT);
    pause();
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
  EXPECT_EQ(ReadBytes(Hosts()), "aside\n");

  // Puts the recovered file aside again for the second child.
  std::rename(Hosts().c_str(), Aside().c_str());
  status = StatusOfChild([] {
    InstallTerminationHandlers();
    TakeTerminationSignals();
    raise(SIGHUP);
    // The child never reads the signal descriptor; the loop keeps it waiting after each handler
    // return until the grace period runs out and the handler recovers and exits 128 + SIGHUP.
    for (;;) pause();
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGHUP);
  EXPECT_EQ(ReadBytes(Hosts()), "aside\n");
}

class TerminationSignalTest : public ProgramEndTest, public ::testing::WithParamInterface<int> {};

TEST_P(TerminationSignalTest, RecoversThenEndsWith128PlusTheSignal) {
  WriteBytes(Aside(), "aside\n");
  static int sig;
  sig = GetParam();
  const int status = StatusOfChild([] {
    InstallTerminationHandlers();
    // Without TakeTerminationSignals the first signal takes the last resort at once, e.g. SIGTERM
    // exits with 128 + 15 = 143.
    kill(getpid(), sig);
    pause();
  });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
  EXPECT_EQ(WEXITSTATUS(status), 128 + GetParam());
  EXPECT_EQ(ReadBytes(Hosts()), "aside\n");
  EXPECT_FALSE(PathExists(Aside()));
}

// Even when recovery refuses because a hosts file exists, the handler still exits with 128 plus
// the signal.
TEST_P(TerminationSignalTest, LeavesAnExistingHostsFile) {
  WriteBytes(Aside(), "aside\n");
  WriteBytes(Hosts(), "hosts\n");
  static int sig;
  sig = GetParam();
  const int status = StatusOfChild([] {
    InstallTerminationHandlers();
    raise(sig);
    pause();
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + GetParam());
  EXPECT_EQ(ReadBytes(Hosts()), "hosts\n");
  EXPECT_EQ(ReadBytes(Aside()), "aside\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // sigabbrev_np gives the name without its SIG prefix, so the tests are
                           // named INT, TERM and HUP.
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace tarvolin::platform
