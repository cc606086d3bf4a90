// Without the right to write the hosts file or its directory: the list still
// shows, a save reports the system's reason and keeps Saved, Verify all that
// may not set the file aside says so and looks nothing up (its answers would
// come from the very file it verifies), and the file comes out of it all
// exactly as it went in.
//
// The tests run as root in CI, where permission bits do not bind: each
// scenario runs in a child process that has dropped to the user nobody.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "tests/fault/fault_support.h"

namespace tarvolin::fault {
namespace {

using core::kMbOkCritical;
using core::Option;
using core::ToolbarCommand;

const std::string kOriginalHosts =
    "127.0.0.1  localhost\r\n10.0.0.1  alpha.example\r\n# a comment\r\n10.0.0.2  beta.example\r\n";

// Runs body in a child process as the user nobody. The child's failed
// expectations are printed as they happen; its exit code says whether any
// failed (or 99 when it could not drop its rights).
int RunAsNobody(uid_t uid, gid_t gid, const std::function<void()>& body) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
        setresuid(uid, uid, uid) != 0) {
      _exit(99);
    }
    body();
    std::fflush(stdout);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct RightsCase {
  const char* name;
  bool user_owns_directory;  // else root owns it, mode 0755
  mode_t file_mode;
  bool user_owns_file;
  bool save_works;  // the user may write the file itself
  // Why a save fails; "": the system's reason for want of rights.
  const char* reason = "";
};
void PrintTo(const RightsCase& c, std::ostream* os) { *os << c.name; }

class RightsTest : public ::testing::TestWithParam<RightsCase> {};

TEST_P(RightsTest, NothingIsLostAndNothingUntrueIsTold) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root, to run the scenario as the user nobody whose rights it takes away";
  }
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr) << "no user nobody on this system";
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  const RightsCase& c = GetParam();

  TempDir dir;
  const std::string windows = dir / "windows";
  const std::string hosts = windows + "/hosts";
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(mkdir(windows.c_str(), 0755), 0);
  WriteBytes(hosts, kOriginalHosts);
  ASSERT_EQ(chmod(hosts.c_str(), c.file_mode), 0);
  if (c.user_owns_directory) {
    ASSERT_EQ(chown(windows.c_str(), uid, gid), 0);
  }
  if (c.user_owns_file) {
    ASSERT_EQ(chown(hosts.c_str(), uid, gid), 0);
  }
  struct stat before;
  ASSERT_EQ(stat(hosts.c_str(), &before), 0);

  const std::string denied = *c.reason != '\0' ? c.reason : std::strerror(EACCES);
  const int code = RunAsNobody(uid, gid, [&] {
    RealFilesCore f(windows);
    ASSERT_TRUE(f.env_set);

    // The list shows the file, with no message.
    f.core.StartUp();
    EXPECT_TRUE(f.messages.shown.empty());
    ASSERT_EQ(f.core.Hosts().Count(), 4u);
    EXPECT_EQ(f.core.HostsPath(), core::kHostsPath);

    // Save: the system's reason, and the list still counts as unsaved.
    testing::MakeUnsaved(f, "gamma.example", "10.0.0.3");
    f.core.RunToolbarCommand(ToolbarCommand::kSave);
    if (c.save_works) {
      EXPECT_TRUE(f.messages.shown.empty());
      EXPECT_EQ(f.core.Saved(), 0);
    } else {
      ASSERT_EQ(f.messages.shown.size(), 1u);
      EXPECT_EQ(f.messages.shown[0],
                (testing::ShownMessage{"The hosts file " + hosts + " could not be saved: " + denied,
                                       kMbOkCritical, core::kAppTitle}));
      EXPECT_EQ(f.core.Saved(), 1);
    }

    // Verify all: where the directory may be written, the file is set aside
    // for the run (the hosts file holding the rest of it) and back at its
    // end, and the run tells nothing; where it may not, the run says so and
    // looks nothing up.
    f.messages.shown.clear();
    f.options.selected = Option::kVerifyAll;
    f.network.table["alpha.example"] = "10.9.9.1";
    bool file_stayed_during_run = true;
    f.network.before_answer = [&](const std::string&) {
      file_stayed_during_run = file_stayed_during_run && !PathExists(windows + "/host") &&
                               ReadBytes(hosts).find("alpha.example") != std::string::npos;
    };
    const bool may_set_aside = c.user_owns_directory;
    f.core.RunSelectedOption();
    EXPECT_EQ(!f.network.looked_up.empty(), may_set_aside);
    if (may_set_aside) {
      EXPECT_FALSE(file_stayed_during_run);
      EXPECT_TRUE(f.messages.shown.empty());
      EXPECT_EQ(f.core.Hosts().At(1), "10.9.9.1  alpha.example");
    } else {
      EXPECT_TRUE(f.network.looked_up.empty());
      ASSERT_EQ(f.messages.shown.size(), 1u);
      EXPECT_EQ(f.messages.shown[0],
                (testing::ShownMessage{
                    "The hosts file " + hosts + " could not be set aside for Verify all: " + denied,
                    kMbOkCritical, core::kAppTitle}));
      EXPECT_NE(f.core.Hosts().At(1).find("10.0.0.1  alpha.example"), std::string::npos);
    }
    EXPECT_EQ(f.network.running, 0);
    EXPECT_EQ(Names(windows), std::set<std::string>{"hosts"});

    // Exit with Yes: the same refusal, and the program stays with the
    // changes; a second exit, answered No, ends it.
    // An entry added and deleted again: the list as it was, but unsaved.
    testing::MakeUnsaved(f);
    testing::DeletePicked(f, f.core.Hosts().Count() - 1);
    f.messages.shown.clear();
    f.messages.answers = {core::kIdYes};
    f.core.RunToolbarCommand(ToolbarCommand::kExit);
    if (c.save_works) {
      EXPECT_EQ(f.messages.shown.size(), 1u);
      EXPECT_EQ(f.shell.ended, 1);
    } else {
      ASSERT_EQ(f.messages.shown.size(), 2u);
      EXPECT_EQ(f.messages.shown[1].text,
                "The hosts file " + hosts + " could not be saved: " + denied);
      EXPECT_EQ(f.shell.ended, 0);
      f.messages.answers = {core::kIdNo};
      f.core.RunToolbarCommand(ToolbarCommand::kExit);
      EXPECT_EQ(f.shell.ended, 1);
    }
  });
  ASSERT_EQ(code, 0) << (code == 99 ? "the child could not become nobody" : "the child failed");

  // Back as root: the file is where it was, as it was, and alone.
  struct stat after;
  ASSERT_EQ(stat(hosts.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(Names(windows), std::set<std::string>{"hosts"});
  const std::string now = ReadBytes(hosts);
  if (c.save_works) {
    // The saves went through: every old line is still there, in order (no
    // run, so alpha keeps its address).
    EXPECT_NE(now.find("10.0.0.1  alpha.example"), std::string::npos);
    EXPECT_NE(now.find("10.0.0.3  gamma.example\r\n"), std::string::npos);
    EXPECT_EQ(Lines(now).size(), 5u);
  } else {
    EXPECT_EQ(now, kOriginalHosts);
  }
}

INSTANTIATE_TEST_SUITE_P(
    AsNobody, RightsTest,
    ::testing::Values(RightsCase{"ReadOnlyFileAndDirectory", false, 0644, false, false},
                      // Read-only, for its owner too: it stays as it is, for root as well.
                      RightsCase{"ReadOnlyFileInOwnDirectory", true, 0444, true, false,
                                 "it is read-only (its owner may not write it)"},
                      RightsCase{"WritableFileInReadOnlyDirectory", false, 0644, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvolin::fault
