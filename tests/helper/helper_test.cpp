// The privileged helper on its own, as root, on the test bed's private /etc:
// each command does its one change to the system's hosts file with the same
// safe write as the program, and everything else is refused with a clear
// message, a non-zero status and nothing changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/content_hash.h"
#include "netbed/bed.h"
#include "platform/safe_replace.h"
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

// What the caller starts the helper with, besides its arguments: limits as
// "ulimit" sets them (0: the test's own), a folder to start it in, a umask.
struct Caller {
  rlim_t file_size_limit = 0;  // ulimit -f
  rlim_t stack_limit = 0;      // ulimit -s
  bool core_dumps = false;     // ulimit -c unlimited
  std::string folder;          // "": the test's own
  mode_t umask = 022;
  bool traced = false;  // stopped before it starts, for the test to trace
};

// A helper started with args, env as its whole environment, and as caller
// says; a minute at most.
struct Started {
  pid_t pid = -1;
  int in = -1;
  int err = -1;
};

Started Start(std::vector<std::string> args, std::vector<std::string> env = {},
              const Caller& caller = {}) {
  const char* helper = std::getenv("TARVOLIN_HELPER");
  int in[2], err[2];
  if (pipe(in) != 0 || pipe(err) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(err[1], 2);
    close(in[0]), close(in[1]), close(err[0]), close(err[1]);
    if (caller.file_size_limit != 0) {
      const rlimit limit{caller.file_size_limit, caller.file_size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (caller.stack_limit != 0) {
      const rlimit limit{caller.stack_limit, caller.stack_limit};
      setrlimit(RLIMIT_STACK, &limit);
    }
    if (caller.core_dumps) {
      const rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
      setrlimit(RLIMIT_CORE, &limit);
    }
    if (!caller.folder.empty() && chdir(caller.folder.c_str()) != 0) _exit(126);
    umask(caller.umask);
    if (caller.traced) {
      ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
      raise(SIGSTOP);
    }
    alarm(60);  // a helper that waits for ever fails the test instead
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
  return {pid, in[1], err[0]};
}

void Feed(const Started& started, const std::string& input) {
  std::size_t done = 0;
  while (done < input.size()) {
    const ssize_t n = write(started.in, input.data() + done, input.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

void EndInput(Started& started) {
  if (started.in >= 0) close(started.in);
  started.in = -1;
}

// Ends the input, and waits for the helper's end.
HelperRun Finish(Started& started) {
  EndInput(started);
  HelperRun run;
  char buffer[4096];
  ssize_t n;
  while ((n = read(started.err, buffer, sizeof buffer)) > 0)
    run.errors.append(buffer, static_cast<std::size_t>(n));
  close(started.err);
  int status = 0;
  waitpid(started.pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// Runs the helper with args, input on its standard input, and env as its
// whole environment.
HelperRun Helper(std::vector<std::string> args, const std::string& input = "",
                 std::vector<std::string> env = {}, const Caller& caller = {}) {
  Started started = Start(std::move(args), std::move(env), caller);
  Feed(started, input);
  return Finish(started);
}

// The argument that announces new contents, and what a file holds.
std::string Announced(std::string_view bytes) {
  return hosts::FormatHeld(core::ContentHash::Of(bytes));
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

  const HelperRun run = Helper({"replace", Announced(kNew)}, kNew);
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
  EXPECT_EQ(Helper({"replace", Announced(kNew)}, kNew).status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(hosts::kHostsFile));
  EXPECT_EQ(std::filesystem::read_symlink(hosts::kHostsFile), "hosts.real");
  EXPECT_EQ(ReadBytes("/etc/hosts.real"), kNew);
  std::filesystem::remove("/etc/hosts.real");
  std::filesystem::remove(hosts::kHostsFile);

  // No hosts file: a new one, with the usual mode whatever the caller's umask.
  const mode_t old_mask = umask(077);
  EXPECT_EQ(Helper({"replace", Announced(kNew)}, kNew).status, 0);
  umask(old_mask);
  EXPECT_EQ(ReadBytes(hosts::kHostsFile), kNew);
  struct stat st;
  ASSERT_EQ(stat(hosts::kHostsFile, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

ino_t InodeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Verify all's move aside and its return keep a hosts file at every step, and
// the user's file itself (its inode) comes back.
TEST_F(HelperTest, SetsAsideAndPutsBackTheUsersOwnFile) {
  const std::string reduced = "127.0.0.1\tlocalhost\n";
  const ino_t users = InodeOf(hosts::kHostsFile);
  HelperRun run = Helper({"set-aside", Announced(kOld), Announced(reduced)}, reduced);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(ReadBytes(hosts::kHostsFile), reduced);
  EXPECT_EQ(ReadBytes(hosts::kAsideFile), kOld);
  EXPECT_EQ(InodeOf(hosts::kAsideFile), users);
  // A taken aside name is never replaced.
  run = Helper({"set-aside", Announced(reduced), Announced(reduced)}, reduced);
  EXPECT_EQ(run.status, hosts::kChangeFailed);
  EXPECT_EQ(run.errors, "tarvolin-helper: File exists\n");

  // The return goes only over what the hosts file was said to hold.
  run = Helper({"put-back", Announced(kNew)});
  EXPECT_EQ(run.status, hosts::kChangedMeanwhile);
  EXPECT_EQ(run.errors,
            "tarvolin-helper: the hosts file was changed by another program meanwhile\n");
  EXPECT_EQ(ReadBytes(hosts::kHostsFile), reduced);
  run = Helper({"put-back", Announced(reduced)});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(ReadBytes(hosts::kHostsFile), kOld);
  EXPECT_EQ(InodeOf(hosts::kHostsFile), users);
  EXPECT_FALSE(PathExists(hosts::kAsideFile));

  // A move aside made from other contents changes nothing.
  run = Helper({"set-aside", Announced(kNew), Announced(reduced)}, reduced);
  EXPECT_EQ(run.status, hosts::kChangedMeanwhile);
  EXPECT_EQ(ReadBytes(hosts::kHostsFile), kOld);
  EXPECT_FALSE(PathExists(hosts::kAsideFile));

  // Cut short between its two steps, both names are the user's file: the
  // return removes the aside name alone, as remove-aside may.
  for (const char* command : {"put-back", "remove-aside"}) {
    ASSERT_EQ(link(hosts::kHostsFile, hosts::kAsideFile), 0);
    run = std::string(command) == "put-back" ? Helper({command, Announced(reduced)})
                                             : Helper({command});
    EXPECT_EQ(run.status, 0) << command << ": " << run.errors;
    EXPECT_EQ(ReadBytes(hosts::kHostsFile), kOld) << command;
    EXPECT_EQ(InodeOf(hosts::kHostsFile), users) << command;
    EXPECT_FALSE(PathExists(hosts::kAsideFile)) << command;
  }
  EXPECT_TRUE(Temporaries().empty());
}

TEST_F(HelperTest, MovesBackNeverReplacingAndRemovesTheAsideFile) {
  std::filesystem::rename(hosts::kHostsFile, hosts::kAsideFile);
  EXPECT_EQ(Helper({"move-back"}).status, 0);
  EXPECT_EQ(ReadBytes(hosts::kHostsFile), kOld);
  EXPECT_FALSE(PathExists(hosts::kAsideFile));
  // No hosts file: put-back too renames the aside file back.
  std::filesystem::rename(hosts::kHostsFile, hosts::kAsideFile);
  EXPECT_EQ(Helper({"put-back", "absent"}).status, 0);
  EXPECT_EQ(ReadBytes(hosts::kHostsFile), kOld);
  EXPECT_FALSE(PathExists(hosts::kAsideFile));

  // A name already taken is never replaced.
  WriteBytes(hosts::kAsideFile, "aside\n");
  HelperRun run = Helper({"move-back"});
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
  const std::string held = Announced(kOld);

  WriteBytes(hosts::kHostsFile, kOld + "10.8.0.1 vpn.internal\n");
  HelperRun run = Helper({"replace-if", held, Announced(kNew)}, kNew);
  EXPECT_EQ(run.status, hosts::kChangedMeanwhile);
  EXPECT_EQ(run.errors,
            "tarvolin-helper: the hosts file was changed by another program meanwhile\n");
  EXPECT_EQ(ReadBytes(hosts::kHostsFile), kOld + "10.8.0.1 vpn.internal\n");

  WriteBytes(hosts::kHostsFile, kOld);
  run = Helper({"replace-if", held, Announced(kNew)}, kNew);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(ReadBytes(hosts::kHostsFile), kNew);

  // Made from no file: only while there is none.
  EXPECT_EQ(Helper({"replace-if", "absent", Announced(kOld)}, kOld).status,
            hosts::kChangedMeanwhile);
  EXPECT_EQ(ReadBytes(hosts::kHostsFile), kNew);
  std::filesystem::remove(hosts::kHostsFile);
  EXPECT_EQ(Helper({"replace-if", "absent", Announced(kOld)}, kOld).status, 0);
  EXPECT_EQ(ReadBytes(hosts::kHostsFile), kOld);
  EXPECT_TRUE(Temporaries().empty());
}

// Another program's change while the new file is written and synced is
// found by the check right before the rename: nothing is replaced.
TEST_F(HelperTest, ReplaceIfChecksAgainRightBeforeTheRename) {
  const std::string large(std::size_t{128} << 20, '#');  // long enough to write
  Started started = Start({"replace-if", Announced(kOld), Announced(large)});
  Feed(started, large);
  EndInput(started);
  bool changed = false;
  for (int i = 0; i < 300000 && !changed; ++i) {
    if (!Temporaries().empty()) {
      std::ofstream(hosts::kHostsFile, std::ios::app) << "10.8.0.1 vpn.internal\n";
      changed = true;
    }
  }
  ASSERT_TRUE(changed);
  const HelperRun run = Finish(started);
  EXPECT_EQ(run.status, hosts::kChangedMeanwhile) << run.errors;
  EXPECT_EQ(ReadBytes(hosts::kHostsFile), kOld + "10.8.0.1 vpn.internal\n");
  EXPECT_TRUE(Temporaries().empty());
}

struct Refusal {
  std::vector<std::string> args;
  std::string input;
  std::string message;
};

TEST_F(HelperTest, RefusesEverythingElseChangingNothing) {
  const std::string commands =
      "the commands are \"replace\", \"replace-if\", \"set-aside\", \"put-back\", "
      "\"move-back\" and \"remove-aside\"";
  const std::string held_form =
      "what the hosts file holds is given as \"absent\" or SIZE:HASH (16 hex digits)";
  const std::string announce_form = "the new contents are announced as SIZE:HASH (16 hex digits)";
  const std::string nul("127.0.0.1 a\0b\n", 14);
  const std::string news = Announced(kNew), size = std::to_string(kNew.size());
  std::string other = kNew;
  other.back() = ' ';
  const std::vector<Refusal> refusals = {
      {{}, "", "no command given; " + commands},
      {{"write"}, "", "unknown command \"write\"; " + commands},
      {{"replace\n/etc/passwd"}, "", "unknown command \"replace?/etc/passwd\"; " + commands},
      {{"REPLACE", news}, kNew, "unknown command \"REPLACE\"; " + commands},
      {{"replace"}, kNew, "the command \"replace\" takes one argument"},
      {{"replace", news, "/etc/passwd"}, kNew, "the command \"replace\" takes one argument"},
      {{"move-aside"}, "", "unknown command \"move-aside\"; " + commands},
      {{"move-back", "x"}, "", "the command \"move-back\" takes no arguments"},
      {{"put-back"}, "", "the command \"put-back\" takes one argument"},
      {{"set-aside", news}, kNew, "the command \"set-aside\" takes two arguments"},
      {{"set-aside", "absent", news},
       kNew,
       "what the hosts file holds is given as SIZE:HASH (16 hex digits)"},
      {{"put-back", "/etc/passwd"}, "", held_form},
      {{"set-aside", Announced(kOld), news},
       kNew.substr(0, 10),
       "the new contents ended after 10 of the " + size + " bytes announced"},
      {{"remove-aside", ""}, "", "the command \"remove-aside\" takes no arguments"},
      {{"replace-if", news}, kNew, "the command \"replace-if\" takes two arguments"},
      {{"replace-if", "absent", news, "x"}, kNew, "the command \"replace-if\" takes two arguments"},
      {{"replace-if", "/etc/passwd", news}, kNew, held_form},
      {{"replace-if", "12:0123456789ABCDEF", news}, kNew, held_form},
      {{"replace-if", "012:0123456789abcdef", news}, kNew, held_form},
      {{"replace-if", "12:0123456789abcde", news}, kNew, held_form},
      {{"replace", "/etc/passwd"}, kNew, announce_form},
      {{"replace", "absent"}, kNew, announce_form},
      {{"replace-if", Announced(kOld), "absent"}, kNew, announce_form},
      {{"replace", Announced(nul)},
       nul,
       "the new contents hold a NUL byte, which a hosts file cannot hold"},
      {{"replace", std::to_string(hosts::kMaxBytes + 1) + ":0123456789abcdef"},
       kNew,
       "the new contents are larger than 256 MB, more than a hosts file may hold"},
      // Input that is not what was announced: cut short (the program was
      // killed while it wrote), nothing at all, more, or other bytes.
      {{"replace", news},
       kNew.substr(0, 10),
       "the new contents ended after 10 of the " + size + " bytes announced"},
      {{"replace", news}, "", "the new contents ended after 0 of the " + size + " bytes announced"},
      {{"replace", news},
       kNew + kNew,
       "the new contents run on past the " + size + " bytes announced"},
      {{"replace", news}, other, "the new contents differ from those announced"},
      {{"replace-if", Announced(kOld), news},
       kNew.substr(0, 10),
       "the new contents ended after 10 of the " + size + " bytes announced"},
      {{"replace-if", Announced(kOld), news},
       other,
       "the new contents differ from those announced"},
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
  const std::string largest(hosts::kMaxBytes, '#');
  EXPECT_EQ(Helper({"replace", Announced(largest)}, largest).status, 0);
  EXPECT_EQ(std::filesystem::file_size(hosts::kHostsFile), hosts::kMaxBytes);
}

// What lies at the names, for "nothing changed": each path's kind, inode,
// owner, and its contents, link text or names.
std::string Snapshot(const std::vector<std::string>& paths) {
  std::string shot;
  for (const std::string& path : paths) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
      shot += path + " none\n";
      continue;
    }
    shot += path + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_ino) + " " +
            std::to_string(st.st_uid);
    if (S_ISLNK(st.st_mode)) shot += " -> " + std::filesystem::read_symlink(path).string();
    if (S_ISREG(st.st_mode)) shot += " " + ReadBytes(path);
    if (S_ISDIR(st.st_mode)) {
      for (const std::string& name : testing::TempDir::NamesIn(path)) shot += " " + name;
    }
    shot += "\n";
  }
  return shot;
}

constexpr uid_t kNobody = 65534;

// The folders and files the cases below make in the bed's /etc.
const std::vector<std::string> kMade = {"/etc/tv-user", "/etc/tv-open", "/etc/tv-root",
                                        "/etc/tv-victim"};

struct Attempt {
  std::string what;
  std::function<void()> make;  // from /etc/hosts holding the old lines, and no /etc/host
  std::vector<std::string> args;
  std::string message;
};

// A directory, a named pipe or a device at either name, and a symbolic link
// at either name that a user other than root could turn elsewhere: each
// refused at once, with a message naming it, and nothing changed.
TEST_F(HelperTest, RefusesAnythingButRegularFilesAndLinksRootAloneControls) {
  const std::string news = Announced(kNew), held = Announced(kOld);
  const std::string hosts = hosts::kHostsFile, aside = hosts::kAsideFile;
  std::vector<Attempt> attempts;
  const auto replace_name = [](const std::string& path, const std::function<void()>& make) {
    std::filesystem::remove(path);
    make();
  };
  const std::pair<const char*, std::function<void(const std::string&)>> kinds[] = {
      {"a directory", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }},
      {"a named pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
      {"a character device",
       [](const std::string& p) { ASSERT_EQ(mknod(p.c_str(), S_IFCHR | 0644, makedev(1, 3)), 0); }},
  };
  for (const auto& [kind, make_kind] : kinds) {
    const std::string at_hosts =
        hosts + " is " + kind + ", not a regular file: nothing was changed";
    const std::string at_aside =
        aside + " is " + kind + ", not a regular file: nothing was changed";
    const auto kind_at_hosts = [&, make_kind] { replace_name(hosts, [&] { make_kind(hosts); }); };
    const auto kind_at_aside = [&, make_kind] { make_kind(aside); };
    attempts.push_back({kind, kind_at_hosts, {"replace", news}, at_hosts});
    attempts.push_back({kind, kind_at_hosts, {"replace-if", held, news}, at_hosts});
    attempts.push_back({kind, kind_at_hosts, {"set-aside", held, news}, at_hosts});
    attempts.push_back({kind,
                        [&, kind_at_hosts] {
                          kind_at_hosts();
                          WriteBytes(aside, "aside\n");
                        },
                        {"put-back", held},
                        at_hosts});
    attempts.push_back({kind,
                        [&, kind_at_hosts] {
                          kind_at_hosts();
                          WriteBytes(aside, "aside\n");
                        },
                        {"remove-aside"},
                        at_hosts});
    attempts.push_back({kind,
                        [&, kind_at_aside] {
                          std::filesystem::remove(hosts);
                          kind_at_aside();
                        },
                        {"move-back"},
                        at_aside});
    attempts.push_back({kind, kind_at_aside, {"set-aside", held, news}, at_aside});
    attempts.push_back({kind, kind_at_aside, {"remove-aside"}, at_aside});
  }

  // A folder of the user nobody holding a link to another file of root's.
  const auto users_folder = [] {
    ASSERT_EQ(mkdir("/etc/tv-user", 0755), 0);
    ASSERT_EQ(chown("/etc/tv-user", kNobody, kNobody), 0);
    WriteBytes("/etc/tv-victim", "root:secret\n");
    ASSERT_EQ(symlink("/etc/tv-victim", "/etc/tv-user/hosts"), 0);
  };
  const std::string through_user =
      " is not followed: /etc/tv-user on its way belongs to a user "
      "other than root";
  const auto link_at = [&](const std::string& name, const std::string& target) {
    return [=] {
      std::filesystem::remove(name);
      ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);
    };
  };
  const auto both = [](std::function<void()> a, std::function<void()> b) {
    return [=] {
      a();
      b();
    };
  };
  const auto into_users = both(users_folder, link_at(hosts, "tv-user/hosts"));
  const std::string hosts_through_user = "the symbolic link " + hosts + through_user;
  attempts.push_back(
      {"a link into a user's folder", into_users, {"replace", news}, hosts_through_user});
  attempts.push_back({"a link into a user's folder",
                      into_users,
                      {"replace-if", "absent", news},
                      hosts_through_user});
  attempts.push_back(
      {"a link into a user's folder", into_users, {"set-aside", held, news}, hosts_through_user});
  attempts.push_back({"a link into a user's folder",
                      both(into_users, [&] { WriteBytes(aside, "aside\n"); }),
                      {"remove-aside"},
                      hosts_through_user});
  attempts.push_back({"an aside link into a user's folder",
                      both(both(users_folder, [&] { std::filesystem::remove(hosts); }),
                           link_at(aside, "/etc/tv-user/hosts")),
                      {"move-back"},
                      "the symbolic link " + aside + through_user});
  // Links further on: a link the user owns, a folder anyone may write.
  attempts.push_back(
      {"a link of the user's own",
       both(
           both([] { WriteBytes("/etc/tv-victim", "root:secret\n"); }, link_at(hosts, "tv-victim")),
           [&] { ASSERT_EQ(lchown(hosts.c_str(), kNobody, kNobody), 0); }),
       {"replace", news},
       "the symbolic link " + hosts + " is not followed: it belongs to a user other than root"});
  attempts.push_back({"a link through a folder anyone may write",
                      both(
                          [] {
                            ASSERT_EQ(mkdir("/etc/tv-open", 0755), 0);
                            ASSERT_EQ(chmod("/etc/tv-open", 01777), 0);
                            WriteBytes("/etc/tv-open/hosts", "open\n");
                          },
                          link_at(hosts, "/etc/tv-open/hosts")),
                      {"replace", news},
                      "the symbolic link " + hosts +
                          " is not followed: /etc/tv-open on its way may be changed by users "
                          "other than root"});
  attempts.push_back({"a root-owned link to a device",
                      both(
                          [] {
                            ASSERT_EQ(mkdir("/etc/tv-root", 0755), 0);
                            ASSERT_EQ(mknod("/etc/tv-root/dev", S_IFCHR | 0644, makedev(1, 3)), 0);
                          },
                          link_at(hosts, "tv-root/dev")),
                      {"replace", news},
                      "the symbolic link " + hosts +
                          " is not followed: it leads to /etc/tv-root/dev, a character device, "
                          "not a regular file"});

  std::vector<std::string> watched = {hosts, aside, "/etc/tv-user/hosts", "/etc/tv-open/hosts"};
  watched.insert(watched.end(), kMade.begin(), kMade.end());
  for (const Attempt& a : attempts) {
    SetUp();
    for (const std::string& made : kMade) std::filesystem::remove_all(made);
    a.make();
    const std::string before = Snapshot(watched);
    const HelperRun run = Helper(a.args, kNew);
    const std::string context = a.what + ": " + a.args.front();
    EXPECT_EQ(run.status, hosts::kRequestRefused) << context;
    EXPECT_EQ(run.errors, "tarvolin-helper: " + a.message + "\n") << context;
    EXPECT_EQ(Snapshot(watched), before) << context;
    EXPECT_TRUE(Temporaries().empty()) << context;
    std::filesystem::remove_all(hosts);
    std::filesystem::remove_all(aside);
  }
  for (const std::string& made : kMade) std::filesystem::remove_all(made);
}

// A distribution's own link, root's all the way: followed, and kept.
TEST_F(HelperTest, FollowsALinkChainRootAloneControlsAndKeepsIt) {
  for (const std::string& made : kMade) std::filesystem::remove_all(made);
  ASSERT_EQ(mkdir("/etc/tv-root", 0755), 0);
  std::filesystem::rename(hosts::kHostsFile, "/etc/tv-root/real");
  ASSERT_EQ(symlink("/etc/tv-root/real", "/etc/tv-root/hosts"), 0);
  ASSERT_EQ(symlink("tv-root/hosts", hosts::kHostsFile), 0);

  HelperRun run = Helper({"replace-if", Announced(kOld), Announced(kNew)}, kNew);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(ReadBytes("/etc/tv-root/real"), kNew);
  EXPECT_EQ(std::filesystem::read_symlink(hosts::kHostsFile), "tv-root/hosts");
  EXPECT_EQ(std::filesystem::read_symlink("/etc/tv-root/hosts"), "/etc/tv-root/real");
  EXPECT_TRUE(testing::TempDir::NamesIn("/etc/tv-root") ==
              (std::set<std::string>{"hosts", "real"}));

  // The link is set aside and put back as the link it is.
  const std::string reduced = "127.0.0.1\tlocalhost\n";
  run = Helper({"set-aside", Announced(kNew), Announced(reduced)}, reduced);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(std::filesystem::read_symlink(hosts::kAsideFile), "tv-root/hosts");
  EXPECT_FALSE(std::filesystem::is_symlink(hosts::kHostsFile));
  EXPECT_EQ(ReadBytes(hosts::kHostsFile), reduced);
  run = Helper({"put-back", Announced(reduced)});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(std::filesystem::read_symlink(hosts::kHostsFile), "tv-root/hosts");
  EXPECT_FALSE(PathExists(hosts::kAsideFile));
  EXPECT_EQ(ReadBytes("/etc/tv-root/real"), kNew);
  WriteBytes(hosts::kAsideFile, "aside\n");
  run = Helper({"remove-aside"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_FALSE(PathExists(hosts::kAsideFile));
  EXPECT_EQ(ReadBytes("/etc/tv-root/real"), kNew);
  std::filesystem::remove(hosts::kHostsFile);
  std::filesystem::remove_all("/etc/tv-root");
}

// Without a hosts file beside it, the aside file may be the user's only copy.
TEST_F(HelperTest, RemoveAsideKeepsTheOnlyCopy) {
  std::filesystem::rename(hosts::kHostsFile, hosts::kAsideFile);
  const HelperRun run = Helper({"remove-aside"});
  EXPECT_EQ(run.status, hosts::kRequestRefused);
  EXPECT_EQ(run.errors,
            "tarvolin-helper: there is no hosts file /etc/hosts besides /etc/host, which may be "
            "its only copy: it is kept\n");
  EXPECT_EQ(ReadBytes(hosts::kAsideFile), kOld);
  EXPECT_FALSE(PathExists(hosts::kHostsFile));
}

// Whether root may raise a hard resource limit here (a container may take
// that capability away).
bool RootMayRaiseLimits() {
  const pid_t pid = fork();
  if (pid == 0) {
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    limit = {RLIM_INFINITY, RLIM_INFINITY};
    _exit(setrlimit(RLIMIT_FSIZE, &limit) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The caller's limits and terminal do not cut a write short: a file-size
// limit far below the new file, for a replace by rename and one where the
// file is (other hard links), lifted, or where root may not lift it, found
// before anything is written; and the terminal's signals while it reads.
TEST_F(HelperTest, NothingOfTheCallersCutsTheWriteShort) {
  std::string large;
  for (int i = 0; i < 20000; ++i) large += "10.0.0." + std::to_string(i % 250) + "  h.test\n";
  const bool lifted = RootMayRaiseLimits();
  for (const bool hard_linked : {false, true}) {
    SetUp();
    if (hard_linked) {
      ASSERT_EQ(link(hosts::kHostsFile, "/etc/tv-hosts-link"), 0);
    }
    Caller caller;
    caller.file_size_limit = 4096;
    const HelperRun run = Helper({"replace", Announced(large)}, large, {}, caller);
    const std::string expected = lifted ? large : kOld;
    if (lifted) {
      EXPECT_EQ(run.status, 0) << run.errors;
    } else {
      EXPECT_EQ(run.status, hosts::kRequestRefused);
      EXPECT_EQ(run.errors, "tarvolin-helper: the new contents (" + std::to_string(large.size()) +
                                " bytes) are larger than the file-size limit of 4096 bytes that "
                                "the helper was started with and may not lift\n");
    }
    EXPECT_EQ(ReadBytes(hosts::kHostsFile), expected);
    if (hard_linked) {
      EXPECT_EQ(ReadBytes("/etc/tv-hosts-link"), expected);
    }
    EXPECT_TRUE(Temporaries().empty());
    std::filesystem::remove("/etc/tv-hosts-link");
  }

  SetUp();
  Started started = Start({"replace", Announced(large)});
  Feed(started, large.substr(0, 1000));
  for (int i = 0; i < 100 && getsid(started.pid) != started.pid; ++i) usleep(10000);
  EXPECT_EQ(getsid(started.pid), started.pid);  // a session of its own
  for (const int signal_number : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP, SIGPIPE}) {
    EXPECT_EQ(kill(started.pid, signal_number), 0);
  }
  Feed(started, large.substr(1000));
  const HelperRun run = Finish(started);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(ReadBytes(hosts::kHostsFile), large);
}

TEST_F(HelperTest, NothingOfTheEnvironmentSteersIt) {
  testing::TempDir dir;
  WriteBytes(dir / "hosts", "elsewhere\n");
  const HelperRun run = Helper({"replace", Announced(kNew)}, kNew,
                               {"TARVOLIN_WINDOWS_DIR=" + dir.path(), "HOME=" + dir.path(),
                                "TMPDIR=" + dir.path(), "LD_LIBRARY_PATH=" + dir.path()});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(ReadBytes(hosts::kHostsFile), kNew);
  EXPECT_EQ(ReadBytes(dir / "hosts"), "elsewhere\n");
  EXPECT_EQ(testing::TempDir::NamesIn(dir.path()), (std::set<std::string>{"hosts"}));
}

// A new hosts file never carries the set-id or sticky bits of the old one,
// and a file without its owner's write permission stays as it is, for root
// too.
TEST_F(HelperTest, ANewFileCarriesNoSetIdBitsAndAReadOnlyFileStays) {
  ASSERT_EQ(chmod(hosts::kHostsFile, 07664), 0);
  HelperRun run = Helper({"replace", Announced(kNew)}, kNew);
  EXPECT_EQ(run.status, 0) << run.errors;
  struct stat st;
  ASSERT_EQ(stat(hosts::kHostsFile, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0664u);

  const std::string read_only =
      "tarvolin-helper: /etc/hosts is read-only (its owner may not write it): nothing was "
      "changed\n";
  for (const mode_t mode : {0444, 0064, 0000}) {
    ASSERT_EQ(chmod(hosts::kHostsFile, mode), 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"replace", Announced(kOld)},
          std::vector<std::string>{"replace-if", Announced(kNew), Announced(kOld)}}) {
      run = Helper(args, kOld);
      EXPECT_EQ(run.status, hosts::kRequestRefused) << mode;
      EXPECT_EQ(run.errors, read_only) << mode;
      EXPECT_EQ(ReadBytes(hosts::kHostsFile), kNew) << mode;
    }
  }
  EXPECT_TRUE(Temporaries().empty());
}

// The names in a folder, but for those given.
std::set<std::string> NamesBut(const std::string& folder, const std::set<std::string>& but) {
  std::set<std::string> names = testing::TempDir::NamesIn(folder);
  for (const std::string& name : but) names.erase(name);
  return names;
}

// A line of /proc/PID/limits, its blanks squeezed.
std::string LimitLine(pid_t pid, const std::string& name) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(limits, line);) {
    if (!line.starts_with(name)) continue;
    std::string squeezed;
    for (const char ch : line) {
      if (ch != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += ch;
    }
    while (squeezed.ends_with(' ')) squeezed.pop_back();
    return squeezed;
  }
  return {};
}

// A caller's small stack, unlimited core dumps, folder of its own and umask
// 0: the helper does its work with a small fixed stack, and even a crash
// leaves no file anywhere (no core dump here or in "/", its working folder).
TEST_F(HelperTest, WhateverItsCallerSetsItLeavesNoFileButTheHostsFiles) {
  testing::TempDir folder;
  ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
  Caller caller;
  caller.stack_limit = 64 << 10;
  caller.core_dumps = true;
  caller.folder = folder.path();
  caller.umask = 0;
  const std::set<std::string> etc_before = NamesBut("/etc", {"hosts", "host"});
  const std::set<std::string> root_before = testing::TempDir::NamesIn("/");

  std::string large;
  for (int i = 0; i < 40000; ++i) large += "10.0.0." + std::to_string(i % 250) + "  h.test\n";
  const std::string reduced = "127.0.0.1\tlocalhost\n";
  struct Step {
    std::vector<std::string> args;
    std::string input;
    int status;
  };
  const Step steps[] = {
      {{"replace-if", Announced(kOld), Announced(large)}, large, 0},
      {{"set-aside", Announced(large), Announced(reduced)}, reduced, 0},
      {{"put-back", Announced(reduced)}, "", 0},
      {{"replace", Announced(kOld)}, kOld.substr(0, 5), hosts::kRequestRefused},
      {{"no-such-command"}, "", hosts::kRequestRefused},
  };
  for (const Step& step : steps) {
    const HelperRun run = Helper(step.args, step.input, {}, caller);
    EXPECT_EQ(run.status, step.status) << step.args.front() << ": " << run.errors;
  }
  EXPECT_EQ(ReadBytes(hosts::kHostsFile), large);
  struct stat st;
  ASSERT_EQ(stat(hosts::kHostsFile, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);

  // While it waits for its input: no core dumps, in "/"; then it dies.
  Started started = Start({"replace", Announced(kNew)}, {}, caller);
  Feed(started, kNew.substr(0, 5));
  const std::string proc = "/proc/" + std::to_string(started.pid);
  std::string core_limit;
  std::filesystem::path folder_now;
  for (int i = 0; i < 500 && (core_limit != "Max core file size 0 0 bytes" || folder_now != "/");
       ++i) {
    usleep(10000);
    core_limit = LimitLine(started.pid, "Max core file size");
    std::error_code error;
    folder_now = std::filesystem::read_symlink(proc + "/cwd", error);
  }
  EXPECT_EQ(core_limit, "Max core file size 0 0 bytes");
  EXPECT_EQ(folder_now, "/");
  // A signal that dumps core, which the sanitizers leave to the kernel.
  ASSERT_EQ(kill(started.pid, SIGABRT), 0);
  EXPECT_EQ(Finish(started).status, 128 + SIGABRT);

  EXPECT_EQ(ReadBytes(hosts::kHostsFile), large);
  EXPECT_TRUE(testing::TempDir::NamesIn(folder.path()).empty());
  EXPECT_EQ(NamesBut("/etc", {"hosts", "host"}), etc_before);
  EXPECT_FALSE(PathExists(hosts::kAsideFile));
  EXPECT_EQ(testing::TempDir::NamesIn("/"), root_before);
}

// Runs helpers started traced to their ends, holding each that comes to
// rename a file (a replace's last step) at that call until hold has passed
// since the first came: all that can reach the rename together are let
// through together. Their exit statuses, in order.
std::vector<int> RunHoldingAtTheRename(const std::vector<Started>& helpers,
                                       std::chrono::milliseconds hold) {
  std::map<pid_t, int> statuses;
  for (const Started& h : helpers) {
    int status = 0;
    if (waitpid(h.pid, &status, 0) != h.pid || !WIFSTOPPED(status)) std::abort();
    ptrace(PTRACE_SETOPTIONS, h.pid, nullptr,
           PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC);
    ptrace(PTRACE_SYSCALL, h.pid, nullptr, 0);
  }
  std::vector<pid_t> held;
  std::optional<std::chrono::steady_clock::time_point> first;
  bool released = false;
  while (statuses.size() < helpers.size()) {
    if (!released && first && std::chrono::steady_clock::now() >= *first + hold) {
      for (const pid_t pid : held) ptrace(PTRACE_SYSCALL, pid, nullptr, 0);
      released = true;
    }
    int status = 0;
    const pid_t pid = waitpid(-1, &status, __WALL | WNOHANG);
    if (pid <= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      statuses[pid] = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      continue;
    }
    int pass = 0;
    if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info info{};
      if (!released && ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) > 0 &&
          info.op == PTRACE_SYSCALL_INFO_ENTRY &&
          (info.entry.nr == SYS_renameat || info.entry.nr == SYS_renameat2)) {
        held.push_back(pid);
        if (!first) first = std::chrono::steady_clock::now();
        continue;
      }
    } else if (status >> 16 == 0) {
      pass = WSTOPSIG(status);  // a signal, delivered
    }
    ptrace(PTRACE_SYSCALL, pid, nullptr, pass);
  }
  std::vector<int> in_order;
  for (const Started& h : helpers) in_order.push_back(statuses[h.pid]);
  return in_order;
}

// Of writers that start from the same file, exactly one succeeds: the others
// are told that the file was changed meanwhile, round after round. Each
// writer that comes to its rename is held there a moment, so that all that
// could rename together (all of them, without the writer lock) do.
TEST_F(HelperTest, OfEightReplacesFromOneFileExactlyOneSucceeds) {
  constexpr int kRounds = 5;
  constexpr int kWriters = 8;
  Caller traced;
  traced.traced = true;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string from = ReadBytes(hosts::kHostsFile);
    std::vector<std::string> contents;
    std::vector<Started> writers;
    for (int i = 0; i < kWriters; ++i) {
      contents.push_back(kOld + "10.0." + std::to_string(round) + "." + std::to_string(i) +
                         "  writer.test\n");
      // The leak check of a sanitized build cannot run under a tracer.
      writers.push_back(Start({"replace-if", Announced(from), Announced(contents.back())},
                              {"ASAN_OPTIONS=detect_leaks=0"}, traced));
      // Less than a pipe holds: written whole before the writer runs.
      Feed(writers.back(), contents.back());
      EndInput(writers.back());
    }
    const std::vector<int> statuses =
        RunHoldingAtTheRename(writers, std::chrono::milliseconds(300));
    int successes = 0;
    std::string won;
    for (int i = 0; i < kWriters; ++i) {
      std::string errors;
      char buffer[512];
      ssize_t n;
      while ((n = read(writers[i].err, buffer, sizeof buffer)) > 0)
        errors.append(buffer, static_cast<std::size_t>(n));
      close(writers[i].err);
      if (statuses[i] == 0) {
        ++successes;
        won = contents[i];
        continue;
      }
      EXPECT_EQ(statuses[i], hosts::kChangedMeanwhile) << errors;
      EXPECT_EQ(errors,
                "tarvolin-helper: the hosts file was changed by another program meanwhile\n");
    }
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(ReadBytes(hosts::kHostsFile), won);
  }
  EXPECT_TRUE(Temporaries().empty());
}

// Another program that holds the writer lock of /etc (flock, as the README
// tells other tools to take it) is waited for a few seconds, then the
// helper gives up, writing nothing; a lock let go meanwhile lets it through.
TEST_F(HelperTest, WaitsForTheWriterLockAFewSecondsAtMost) {
  const int etc = open("/etc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(etc, 0);
  ASSERT_EQ(flock(etc, LOCK_EX), 0);
  const auto started = std::chrono::steady_clock::now();
  HelperRun run = Helper({"replace", Announced(kNew)}, kNew);
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(run.status, hosts::kBusy);
  EXPECT_EQ(run.errors,
            "tarvolin-helper: another program is saving the hosts file: nothing was changed\n");
  EXPECT_GE(waited, std::chrono::milliseconds(platform::kWriterLockWaitMs));
  EXPECT_LT(waited, std::chrono::milliseconds(platform::kWriterLockWaitMs + 3000));
  EXPECT_EQ(ReadBytes(hosts::kHostsFile), kOld);
  EXPECT_TRUE(Temporaries().empty());

  std::thread letting_go([etc] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    flock(etc, LOCK_UN);
  });
  run = Helper({"replace", Announced(kNew)}, kNew);
  letting_go.join();
  close(etc);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(ReadBytes(hosts::kHostsFile), kNew);
}

// Input that stops arriving is given up after 30 seconds without a byte,
// nothing written. A test of its own (helper.stalled_input): it takes that
// long.
class HelperInputTest : public HelperTest {};

TEST_F(HelperInputTest, InputThatStopsArrivingIsGivenUpWritingNothing) {
  const std::string reduced = "127.0.0.1\tlocalhost\n";
  Started nothing = Start({"replace", Announced(kNew)});
  Started half = Start({"set-aside", Announced(kOld), Announced(reduced)});
  Feed(half, reduced.substr(0, 10));
  const auto started = std::chrono::steady_clock::now();
  // Ended, the input still open.
  for (const pid_t pid : {nothing.pid, half.pid}) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
  }
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, std::chrono::seconds(hosts::kInputWaitSeconds - 1));
  EXPECT_LT(waited, std::chrono::seconds(hosts::kInputWaitSeconds + 10));
  const std::string errors[] = {
      "tarvolin-helper: the new contents stopped arriving after 0 of the " +
          std::to_string(kNew.size()) + " bytes announced: nothing came for 30 seconds\n",
      "tarvolin-helper: the new contents stopped arriving after 10 of the " +
          std::to_string(reduced.size()) + " bytes announced: nothing came for 30 seconds\n"};
  Started* runs[] = {&nothing, &half};
  for (int i = 0; i < 2; ++i) {
    EndInput(*runs[i]);
    std::string output;
    char buffer[512];
    ssize_t n;
    while ((n = read(runs[i]->err, buffer, sizeof buffer)) > 0)
      output.append(buffer, static_cast<std::size_t>(n));
    close(runs[i]->err);
    EXPECT_EQ(output, errors[i]);
  }
  EXPECT_EQ(ReadBytes(hosts::kHostsFile), kOld);
  EXPECT_FALSE(PathExists(hosts::kAsideFile));
  EXPECT_TRUE(Temporaries().empty());
}

}  // namespace
}  // namespace tarvolin
