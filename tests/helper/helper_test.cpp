// The privileged helper on its own, as root, on the test bed's private /etc:
// each command does its one change to the system's hosts file with the same
// safe write as the program, and everything else is refused with a clear
// message, a non-zero status and nothing changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/content_hash.h"
#include "netbed/bed.h"
#include "platform/system_hosts.h"
#include "tests/support/real_files.h"

namespace tarvolin {
namespace {

namespace hosts = platform::system_hosts;
using testing::PathExists;
using testing::ReadBytes;
using testing::WriteBytes;

struct HelperRun {
  int status = -1;
  std::string errors;
};

// Runs the helper with args, input on its standard input, and env as its
// whole environment.
HelperRun Helper(std::vector<std::string> args, const std::string& input = "",
                 std::vector<std::string> env = {}) {
  const char* helper = std::getenv("TARVOLIN_HELPER");
  int in[2], err[2];
  if (pipe(in) != 0 || pipe(err) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(err[1], 2);
    close(in[0]), close(in[1]), close(err[0]), close(err[1]);
    std::vector<char*> argv{const_cast<char*>(helper)};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(helper, argv.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  close(err[1]);
  signal(SIGPIPE, SIG_IGN);  // the helper may stop reading early
  std::size_t done = 0;
  while (done < input.size()) {
    const ssize_t n = write(in[1], input.data() + done, input.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(in[1]);
  HelperRun run;
  char buffer[4096];
  ssize_t n;
  while ((n = read(err[0], buffer, sizeof buffer)) > 0)
    run.errors.append(buffer, static_cast<std::size_t>(n));
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

class HelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NETBED_REQUIRE_BED();
    ASSERT_NE(std::getenv("TARVOLIN_HELPER"), nullptr);
    ASSERT_EQ(geteuid(), 0u);
    std::filesystem::remove(hosts::kAsideFile);
    std::filesystem::remove(hosts::kHostsFile);
    std::filesystem::remove("/etc/hosts.real");
    WriteBytes(hosts::kHostsFile, kOld);
    ASSERT_EQ(chmod(hosts::kHostsFile, 0644), 0);
  }
  void TearDown() override {
    // The bed's /etc is private, but the next test starts from its own file.
    std::filesystem::remove(hosts::kAsideFile);
  }

  // Whatever lies beside the hosts file besides the bed's own files.
  static std::vector<std::string> Temporaries() {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator("/etc")) {
      const std::string name = e.path().filename();
      if (name.starts_with(".hosts.")) found.push_back(name);
    }
    return found;
  }

  const std::string kOld = "127.0.0.1\tlocalhost\n10.9.9.9  old.test\n";
  const std::string kNew = "127.0.0.1\tlocalhost\n10.1.2.3  new.test\n";
};

TEST_F(HelperTest, ReplaceWritesTheHostsFileKeepingOwnerModeAndAttributes) {
  ASSERT_EQ(chown(hosts::kHostsFile, 1234, 5678), 0);
  ASSERT_EQ(chmod(hosts::kHostsFile, 0640), 0);
  const bool xattrs = setxattr(hosts::kHostsFile, "trusted.tarvolin", "kept", 4, 0) == 0;
  struct stat before;
  ASSERT_EQ(stat(hosts::kHostsFile, &before), 0);

  const HelperRun run = Helper({"replace"}, kNew);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(ReadBytes(hosts::kHostsFile), kNew);
  struct stat after;
  ASSERT_EQ(stat(hosts::kHostsFile, &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file renamed over the old
  EXPECT_EQ(after.st_uid, 1234u);
  EXPECT_EQ(after.st_gid, 5678u);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  if (xattrs) {
    char value[8] = {};
    EXPECT_EQ(getxattr(hosts::kHostsFile, "trusted.tarvolin", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
  }
  EXPECT_TRUE(Temporaries().empty());
}

TEST_F(HelperTest, ReplaceKeepsASymbolicLinkAndCreatesAMissingFile) {
  std::filesystem::rename(hosts::kHostsFile, "/etc/hosts.real");
  ASSERT_EQ(symlink("hosts.real", hosts::kHostsFile), 0);
  EXPECT_EQ(Helper({"replace"}, kNew).status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(hosts::kHostsFile));
  EXPECT_EQ(std::filesystem::read_symlink(hosts::kHostsFile), "hosts.real");
  EXPECT_EQ(ReadBytes("/etc/hosts.real"), kNew);
  std::filesystem::remove("/etc/hosts.real");
  std::filesystem::remove(hosts::kHostsFile);

  // No hosts file: a new one, with the usual mode whatever the caller's umask.
  const mode_t old_mask = umask(077);
  EXPECT_EQ(Helper({"replace"}, kNew).status, 0);
  umask(old_mask);
  EXPECT_EQ(ReadBytes(hosts::kHostsFile), kNew);
  struct stat st;
  ASSERT_EQ(stat(hosts::kHostsFile, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(HelperTest, MovesAsideAndBackNeverReplacingAndRemovesTheAsideFile) {
  EXPECT_EQ(Helper({"move-aside"}).status, 0);
  EXPECT_FALSE(PathExists(hosts::kHostsFile));
  EXPECT_EQ(ReadBytes(hosts::kAsideFile), kOld);

  EXPECT_EQ(Helper({"move-back"}).status, 0);
  EXPECT_EQ(ReadBytes(hosts::kHostsFile), kOld);
  EXPECT_FALSE(PathExists(hosts::kAsideFile));

  // A name already taken is never replaced.
  WriteBytes(hosts::kAsideFile, "aside\n");
  HelperRun run = Helper({"move-aside"});
  EXPECT_EQ(run.status, hosts::kChangeFailed);
  EXPECT_EQ(run.errors, "tarvolin-helper: File exists\n");
  run = Helper({"move-back"});
  EXPECT_EQ(run.status, hosts::kChangeFailed);
  EXPECT_EQ(run.errors, "tarvolin-helper: File exists\n");
  EXPECT_EQ(ReadBytes(hosts::kHostsFile), kOld);
  EXPECT_EQ(ReadBytes(hosts::kAsideFile), "aside\n");

  EXPECT_EQ(Helper({"remove-aside"}).status, 0);
  EXPECT_FALSE(PathExists(hosts::kAsideFile));
  EXPECT_EQ(ReadBytes(hosts::kHostsFile), kOld);
  run = Helper({"remove-aside"});
  EXPECT_EQ(run.status, hosts::kChangeFailed);
  EXPECT_EQ(run.errors, "tarvolin-helper: No such file or directory\n");
  run = Helper({"move-back"});
  EXPECT_EQ(run.status, hosts::kChangeFailed);
  EXPECT_EQ(run.errors, "tarvolin-helper: No such file or directory\n");
}

// The file is replaced only while it still holds what the new contents were
// made from; otherwise nothing changes and the helper ends with 4.
TEST_F(HelperTest, ReplaceIfReplacesOnlyWhatItWasMadeFrom) {
  core::ContentHash old_hash;
  old_hash.Update(kOld);
  const std::string held = hosts::FormatHeld({true, old_hash.Size(), old_hash.Value()});

  WriteBytes(hosts::kHostsFile, kOld + "10.8.0.1 vpn.internal\n");
  HelperRun run = Helper({"replace-if", held}, kNew);
  EXPECT_EQ(run.status, hosts::kChangedMeanwhile);
  EXPECT_EQ(run.errors,
            "tarvolin-helper: the hosts file was changed by another program meanwhile\n");
  EXPECT_EQ(ReadBytes(hosts::kHostsFile), kOld + "10.8.0.1 vpn.internal\n");

  WriteBytes(hosts::kHostsFile, kOld);
  run = Helper({"replace-if", held}, kNew);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(ReadBytes(hosts::kHostsFile), kNew);

  // Made from no file: only while there is none.
  EXPECT_EQ(Helper({"replace-if", "absent"}, kOld).status, hosts::kChangedMeanwhile);
  EXPECT_EQ(ReadBytes(hosts::kHostsFile), kNew);
  std::filesystem::remove(hosts::kHostsFile);
  EXPECT_EQ(Helper({"replace-if", "absent"}, kOld).status, 0);
  EXPECT_EQ(ReadBytes(hosts::kHostsFile), kOld);
  EXPECT_TRUE(Temporaries().empty());
}

struct Refusal {
  std::vector<std::string> args;
  std::string input;
  std::string message;
};

TEST_F(HelperTest, RefusesEverythingElseChangingNothing) {
  const std::string commands =
      "the commands are \"replace\", \"replace-if\", \"move-aside\", \"move-back\" and "
      "\"remove-aside\"";
  const std::string held_form =
      "the argument of \"replace-if\" is \"absent\" or SIZE:HASH (16 hex digits)";
  const std::string too_large(hosts::kMaxBytes + 1, 'x');
  const std::vector<Refusal> refusals = {
      {{}, "", "no command given; " + commands},
      {{"write"}, "", "unknown command \"write\"; " + commands},
      {{"replace\n/etc/passwd"}, "", "unknown command \"replace?/etc/passwd\"; " + commands},
      {{"REPLACE"}, kNew, "unknown command \"REPLACE\"; " + commands},
      {{"replace", "/etc/passwd"}, kNew, "the command \"replace\" takes no arguments"},
      {{"move-aside", "x"}, "", "the command \"move-aside\" takes no arguments"},
      {{"remove-aside", ""}, "", "the command \"remove-aside\" takes no arguments"},
      {{"replace-if"}, kNew, "the command \"replace-if\" takes one argument"},
      {{"replace-if", "absent", "x"}, kNew, "the command \"replace-if\" takes one argument"},
      {{"replace-if", "/etc/passwd"}, kNew, held_form},
      {{"replace-if", "12:0123456789ABCDEF"}, kNew, held_form},
      {{"replace-if", "012:0123456789abcdef"}, kNew, held_form},
      {{"replace-if", "12:0123456789abcde"}, kNew, held_form},
      {{"replace"},
       std::string("127.0.0.1 a\0b\n", 14),
       "the new contents hold a NUL byte, which a hosts file cannot hold"},
      {{"replace"},
       too_large,
       "the new contents are larger than 256 MB, more than a hosts file may hold"},
  };
  for (const Refusal& r : refusals) {
    const HelperRun run = Helper(r.args, r.input);
    EXPECT_EQ(run.status, hosts::kRequestRefused) << r.message;
    EXPECT_EQ(run.errors, "tarvolin-helper: " + r.message + "\n");
    EXPECT_EQ(ReadBytes(hosts::kHostsFile), kOld) << r.message;
    EXPECT_FALSE(PathExists(hosts::kAsideFile)) << r.message;
  }
  EXPECT_TRUE(Temporaries().empty());
  // Exactly 256 MB is still a hosts file.
  EXPECT_EQ(Helper({"replace"}, std::string(hosts::kMaxBytes, '#')).status, 0);
  EXPECT_EQ(std::filesystem::file_size(hosts::kHostsFile), hosts::kMaxBytes);
}

TEST_F(HelperTest, NothingOfTheEnvironmentSteersIt) {
  testing::TempDir dir;
  WriteBytes(dir / "hosts", "elsewhere\n");
  const HelperRun run = Helper({"replace"}, kNew,
                               {"TARVOLIN_WINDOWS_DIR=" + dir.path(), "HOME=" + dir.path(),
                                "TMPDIR=" + dir.path(), "LD_LIBRARY_PATH=" + dir.path()});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(ReadBytes(hosts::kHostsFile), kNew);
  EXPECT_EQ(ReadBytes(dir / "hosts"), "elsewhere\n");
  EXPECT_EQ(testing::TempDir::NamesIn(dir.path()), (std::set<std::string>{"hosts"}));
}

}  // namespace
}  // namespace tarvolin
