// The command line's add and delete as scripts run them: the real program
// in processes of its own on a hosts file in a temporary folder, many at
// once and beside another program that writes the file.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/backups.h"
#include "core/hosts_lines.h"
#include "platform/backup_store.h"
#include "tests/support/real_files.h"

// Start copies the test's own environment from here into each child, minus the settings it
// replaces or drops.
extern char** environ;

namespace tarvolin::fault {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Lines of every shape another program may have written: blanks and tabs at
// either end, CR LF and LF, a comment, a glued comment, a long line.
const std::string kShapes =
    "127.0.0.1\tlocalhost\r\n"
    "  10.8.0.1 vpn.internal  # added by a VPN   \n"
    "\t# a comment\t\r\n"
    "\n"
    "10.20.30.40 glued.example#no blank\r\n"
    "0.0.0.0 " +
    std::string(300, 'a') + ".example\n";

#ifdef TARVOLIN_PROGRAM
// The program's path comes from the build when TARVOLIN_PROGRAM is defined; without it Program()
// is nullptr and SetUp skips every test.
const char* Program() { return TARVOLIN_PROGRAM; }
#else
const char* Program() { return nullptr; }
#endif

class EditCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp ends SetUp at once, so the test body never runs.
    if (Program() == nullptr) GTEST_SKIP() << "the Qt program is not built";
    // The program is pointed at this folder through TARVOLIN_WINDOWS_DIR, so its hosts file is
    // hosts_ and each test starts from the bytes of kShapes.
    ASSERT_EQ(mkdir(windows_.c_str(), 0755), 0);
    WriteBytes(hosts_, kShapes);
  }

  struct Run {
    // Stays -1 when waitpid fails or the child does not exit normally, for instance when a signal
    // kills it.
    int status = -1;
    std::string out, err;
  };
  // Starts the program with arguments, without a display, its standard
  // output and error in files of the test's; Wait collects it.
  pid_t Start(const std::vector<std::string>& arguments, const std::string& tag) {
    // The child's environment starts with the two settings that point at the test's folder;
    // XDG_STATE_HOME under dir_ is where backups_ expects the program's "tarvolin/backups" folder.
    std::vector<std::string> env{"TARVOLIN_WINDOWS_DIR=" + windows_,
                                 "XDG_STATE_HOME=" + dir_.path()};
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string setting = *e;
      // Inherited copies of the two settings are dropped so that only the test's ones reach the
      // child, and the display settings are dropped so the program runs without a display.
      for (const char* drop : {"TARVOLIN_WINDOWS_DIR=", "XDG_STATE_HOME=", "DISPLAY=",
                               "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}) {
        // rfind with position 0 is a prefix test; the goto skips the push_back for a dropped
        // setting.
        if (setting.rfind(drop, 0) == 0) goto next;
      }
      env.push_back(setting);
    next:;
    }
    const std::string out = dir_ / (tag + ".out");
    const std::string err = dir_ / (tag + ".err");
    // The parent gets the child's pid back at once; everything below runs only in the child.
    const pid_t pid = fork();
    if (pid != 0) return pid;
    std::vector<char*> argv{const_cast<char*>(Program())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // data() gives the mutable char pointers execve wants; env lives on in the child until the
    // exec.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A failed open or redirection ends the child with 127, which Wait reports as the run's
    // status.
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(127);
    // execve returns only on failure; _exit then ends the child without running the test process's
    // exit handlers.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  Run Wait(pid_t pid, const std::string& tag) {
    Run run;
    int status = 0;
    // WEXITSTATUS is read only for a normal exit, so status keeps -1 otherwise.
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = ReadBytes(dir_ / (tag + ".out"));
    run.err = ReadBytes(dir_ / (tag + ".err"));
    return run;
  }
  Run Tarvolin(const std::vector<std::string>& arguments) {
    // Every call uses the tag "run", so each run truncates and overwrites the output files of the
    // one before.
    return Wait(Start(arguments, "run"), "run");
  }

  TempDir dir_;
  const std::string windows_ = dir_ / "windows";
  const std::string hosts_ = windows_ + "/hosts";
  const std::string backups_ = dir_ / "tarvolin/backups";
};

TEST_F(EditCommandsTest, AnAddAppendsOnlyItsLineAndTheDeleteGivesTheOriginalBytesBack) {
  const Run added = Tarvolin({"--add", "10.0.0.1", "added.example", "www.added.example"});
  EXPECT_EQ(added.status, 0) << added.err;
  // Two blanks come between the address and the first host name.
  EXPECT_EQ(added.out, "added: 10.0.0.1  added.example www.added.example\n");
  EXPECT_EQ(added.err, "");
  // The file's first line end for the new line; every other byte as it was.
  EXPECT_EQ(ReadBytes(hosts_), kShapes + "10.0.0.1  added.example www.added.example\r\n");

  // Run again: nothing to do, nothing written.
  const Run again = Tarvolin({"--add", "10.0.0.1", "www.added.example"});
  // An add that finds its entry already listed still ends with 0.
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "already listed: 10.0.0.1  added.example www.added.example\n");

  const Run deleted = Tarvolin({"--delete", "added.example"});
  EXPECT_EQ(deleted.status, 0) << deleted.err;
  EXPECT_EQ(deleted.out, "deleted: 10.0.0.1  added.example www.added.example\n");
  // The delete must restore kShapes byte for byte, the appended CR LF line included.
  EXPECT_EQ(ReadBytes(hosts_), kShapes);
  const Run none = Tarvolin({"--delete", "added.example"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "not listed: added.example\n");
  // Only the edits' new files came and went in the folder.
  EXPECT_THAT(testing::TempDir::NamesIn(windows_), ElementsAre("hosts"));
}

TEST_F(EditCommandsTest, ARunKeepsOneBackupOfTheFileAsItStoodBeforeItsChange) {
  // Of the three runs only the second changes the file: the dry run writes nothing and the third
  // finds b.example listed, so exactly one backup must exist.
  ASSERT_EQ(Tarvolin({"--add", "--dry-run", "10.0.0.1", "a.example"}).status, 0);
  ASSERT_EQ(Tarvolin({"--add", "10.0.0.1", "a.example", "b.example"}).status, 0);
  ASSERT_EQ(Tarvolin({"--add", "10.0.0.1", "b.example"}).status, 0);  // listed: no change
  const std::set<std::string> names = testing::TempDir::NamesIn(backups_);
  ASSERT_EQ(names.size(), 1U);
  platform::GzipBackupStore store(backups_);
  std::string held;
  ASSERT_TRUE(store.Read(*names.begin(), held).ok);
  EXPECT_EQ(held, kShapes);
}

TEST_F(EditCommandsTest, RefusalsAndUsageChangeNothing) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* err;
  };
  // Status 1 is a refusal of the edit; status 2 is a usage error, which also prints the usage
  // text.
  const Case cases[] = {
      {{"--add", "10.0.0.1", "glued.example"},
       1,
       "tarvolin: The hosts file lists glued.example with another address: 10.20.30.40 "
       "glued.example#no blank\n"},
      {{"--add", "10.0.0.01", "a.example"}, 1, "tarvolin: \"10.0.0.01\": That is not a valid Ip"},
      {{"--add", "10.0.0.1"}, 2, "tarvolin: The option --add needs an address and a host name.\n"},
      {{"--delete"}, 2, "tarvolin: The option --delete needs a host name.\n"},
      {{"--delete", "a.example", "b.example"}, 2, "tarvolin: Unexpected argument 'b.example'.\n"},
      {{"--add", "--delete", "10.0.0.1", "a.example"},
       2,
       "tarvolin: The options --add and --delete exclude each other.\n"},
      {{"--replace", "--delete", "a.example"},
       2,
       "tarvolin: The option --replace goes with --add alone.\n"},
      {{"--dry-run", "--backups"},
       2,
       "tarvolin: The option --dry-run goes with --add or --delete alone.\n"},
  };
  for (const Case& c : cases) {
    // Each case is traced by its first and last argument.
    SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
    const Run run = Tarvolin(c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    // Only the start is compared, since a message may go on past the text given here.
    EXPECT_THAT(run.err, ::testing::StartsWith(c.err));
    if (c.status == 2) {
      EXPECT_THAT(run.err, HasSubstr("\nUsage: tarvolin [options]\n"));
    }
    // No case may touch the hosts file.
    EXPECT_EQ(ReadBytes(hosts_), kShapes);
  }
}

TEST_F(EditCommandsTest, TwentyAddsStartedTogetherAreAllKept) {
  constexpr int kAdds = 20;
  std::vector<pid_t> pids;
  for (int i = 0; i < kAdds; ++i) {
    // All twenty children are started before any is waited for, so their adds overlap; each tag
    // gives a child output files of its own.
    pids.push_back(
        Start({"--add", "10.0.1." + std::to_string(i + 1), "host" + std::to_string(i) + ".example"},
              "add" + std::to_string(i)));
  }
  for (int i = 0; i < kAdds; ++i) {
    const std::string tag = "add" + std::to_string(i);
    const Run run = Wait(pids[static_cast<std::size_t>(i)], tag);
    EXPECT_EQ(run.status, 0) << tag << ": " << run.err;
  }
  const std::string after = ReadBytes(hosts_);
  EXPECT_EQ(after.substr(0, kShapes.size()), kShapes);
  for (int i = 0; i < kAdds; ++i) {
    const std::string line =
        "\n10.0.1." + std::to_string(i + 1) + "  host" + std::to_string(i) + ".example\r\n";
    EXPECT_THAT(after, HasSubstr(line));
  }
  // Exactly twenty lines more than kShapes: no add lost and none written twice.
  EXPECT_EQ(core::CountLines(after), core::CountLines(kShapes) + kAdds);
}

TEST_F(EditCommandsTest, AnAddWhileAnotherProgramAppendsKeepsBoth) {
  // The other program opens the file for each line, every 3 ms, for 1.5 s;
  // the add starts among its lines.
  constexpr int kLines = 500;
  // The writer child reopens the file with O_APPEND for each of its 500 lines, 3 ms apart, about
  // 1.5 s in all.
  const pid_t writer = fork();
  if (writer == 0) {
    for (int n = 1; n <= kLines; ++n) {
      const std::string line = "10.8.9.1 w" + std::to_string(n) + ".writer.example\n";
      const int fd = open(hosts_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      if (fd < 0 || write(fd, line.data(), line.size()) < 0) _exit(1);
      close(fd);
      usleep(3000);
    }
    _exit(0);
  }
  // The 200 ms wait lets the writer get going, so the add lands among its lines.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const Run added = Tarvolin({"--add", "10.0.0.1", "during.example"});
  int writer_status = -1;
  ASSERT_EQ(waitpid(writer, &writer_status, 0), writer);
  // Exit code 0 means every open and write of the writer succeeded.
  ASSERT_TRUE(WIFEXITED(writer_status) && WEXITSTATUS(writer_status) == 0);
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "added: 10.0.0.1  during.example\n");

  const std::string after = ReadBytes(hosts_);
  EXPECT_EQ(after.substr(0, kShapes.size()), kShapes);
  std::size_t at = kShapes.size();
  for (int n = 1; n <= kLines; ++n) {
    const std::string line = "10.8.9.1 w" + std::to_string(n) + ".writer.example\n";
    // Searching on from the end of the last match checks that the writer's lines are all there and
    // in their order.
    const std::size_t found = after.find(line, at);
    ASSERT_NE(found, std::string::npos) << "line " << n << " of the other program's is lost";
    at = found + line.size();
  }
  // The add's line takes the CR LF line end of the file's first line.
  EXPECT_THAT(after, HasSubstr("\n10.0.0.1  during.example\r\n"));
}

}  // namespace
}  // namespace tarvolin::fault
