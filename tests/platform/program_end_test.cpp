#include "platform/program_end.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/real_files.h"

namespace tarvolin::platform {
namespace {

using testing::PathExists;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

class ProgramEndTest : public ::testing::Test {
 protected:
  ProgramEndTest() { SetAsideRecovery(Aside(), Hosts()); }
  ~ProgramEndTest() override { SetAsideRecovery("", ""); }
  std::string Aside() const { return dir_ / "host"; }
  std::string Hosts() const { return dir_ / "hosts"; }

  // Runs body in a child process and returns its exit status.
  static int StatusOfChild(void (*body)()) {
    const pid_t pid = fork();
    if (pid == 0) {
      body();
      _exit(99);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }

  TempDir dir_;
};

TEST_F(ProgramEndTest, RecoverMovesTheAsideFileBack) {
  WriteBytes(Aside(), "aside\n");
  EXPECT_TRUE(RecoverAsideNow());
  EXPECT_EQ(ReadBytes(Hosts()), "aside\n");
  EXPECT_FALSE(PathExists(Aside()));
  EXPECT_FALSE(RecoverAsideNow());
}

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

class TerminationSignalTest : public ProgramEndTest, public ::testing::WithParamInterface<int> {};

TEST_P(TerminationSignalTest, RecoversThenEndsWith128PlusTheSignal) {
  WriteBytes(Aside(), "aside\n");
  static int sig;
  sig = GetParam();
  const int status = StatusOfChild([] {
    InstallTerminationHandlers();
    kill(getpid(), sig);
    pause();
  });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
  EXPECT_EQ(WEXITSTATUS(status), 128 + GetParam());
  EXPECT_EQ(ReadBytes(Hosts()), "aside\n");
  EXPECT_FALSE(PathExists(Aside()));
}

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
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace tarvolin::platform
