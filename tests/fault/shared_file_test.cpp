// The hosts file shared with other processes, on the real file system:
// another process appends to it, or replaces it by a rename, between the
// read and each kind of write; another creates a new one while Verify all
// keeps the user's aside. Nothing of either side is lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/hosts_text.h"
#include "tests/fault/fault_support.h"

namespace tarvolin::fault {
namespace {

using core::Option;
using core::ToolbarCommand;

const std::string kOriginal = "127.0.0.1\tlocalhost\n10.0.0.1 alpha.example\n";

// Runs a shell command line in another process, with the hosts file's path
// as $1, and waits for it.
void InAnotherProcess(const std::string& script, const std::string& hosts) {
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", script.c_str(), "sh", hosts.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << script;
}

struct Outsider {
  const char* name;
  const char* script;
  const char* line;  // what it adds
};

using Writer = testing::WriteKind<RealFilesCore>;

const Outsider kOutsiders[] = {
    {"Appends", "printf '10.8.0.1 vpn.internal\\n' >> \"$1\"", "10.8.0.1 vpn.internal"},
    {"ReplacesByRename",
     "cp \"$1\" \"$1.new\" && printf '172.17.0.2 container.test\\n' >> \"$1.new\" && "
     "mv \"$1.new\" \"$1\"",
     "172.17.0.2 container.test"},
};

struct SharedCase {
  Outsider outsider;
  Writer writer;
};
void PrintTo(const SharedCase& c, std::ostream* os) {
  *os << c.outsider.name << "_" << c.writer.name;
}

std::vector<SharedCase> AllCases() {
  std::vector<SharedCase> cases;
  for (const Outsider& o : kOutsiders) {
    for (const Writer& w : testing::EveryWriteKind<RealFilesCore>()) cases.push_back({o, w});
  }
  return cases;
}

class SharedFileTest : public ::testing::TestWithParam<SharedCase> {};

TEST_P(SharedFileTest, AnotherProcessesLineAndTheUsersChangeBothStay) {
  TempDir dir;
  const std::string hosts = dir / "hosts";
  WriteBytes(hosts, kOriginal);
  RealFilesCore f(dir.path());
  ASSERT_TRUE(f.env_set);
  f.core.StartUp();
  ASSERT_EQ(f.core.Hosts().Count(), 2u);

  // The user adds an entry by hand.
  testing::ManualAdd(f, "mine.example", "10.0.0.9");
  f.messages.shown.clear();

  InAnotherProcess(GetParam().outsider.script, hosts);
  GetParam().writer.write(f);

  const std::string now = ReadBytes(hosts);
  EXPECT_NE(now.find(GetParam().outsider.line), std::string::npos) << now;
  EXPECT_NE(now.find("10.0.0.9  mine.example"), std::string::npos) << now;
  EXPECT_NE(now.find("127.0.0.1\tlocalhost"), std::string::npos) << now;
  EXPECT_NE(now.find("10.0.0.1 alpha.example"), std::string::npos) << now;
  EXPECT_EQ(Lines(now).size(), GetParam().writer.name == std::string("AddAfterLookUp") ? 5u : 4u);
  int told = 0;
  for (const auto& m : f.messages.shown)
    told += m.text.find("another program") != std::string::npos;
  EXPECT_EQ(told, 1);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"hosts"});
}

INSTANTIATE_TEST_SUITE_P(Writes, SharedFileTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<SharedCase>& info) {
                           return std::string(info.param.outsider.name) + "_" +
                                  info.param.writer.name;
                         });

// Another process that keeps writing while the user saves a large file:
// one that appends a line every 2 ms, and one that truncates the file and
// streams a new one into it in place (as "curl ... > hosts" does). The save
// waits until the file stands still, merges, and checks again right before
// its rename: every line the other process wrote is in the file afterwards,
// and so is the user's entry.
TEST(SharedWritersTest, LinesWrittenDuringASaveAreNeverLost) {
  struct Writer {
    const char* name;
    bool in_place;  // truncates once and streams through one descriptor
    int lines;
    int pause_us;
  };
  for (const Writer& w : {Writer{"appends every 2 ms", false, 150, 2000},
                          Writer{"streams in place", true, 40, 10000}}) {
    SCOPED_TRACE(w.name);
    TempDir dir;
    const std::string hosts = dir / "hosts";
    std::string large;
    for (int i = 0; i < 30000; ++i) {
      large += "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
               std::to_string(i % 256) + " h" + std::to_string(i) + ".test\n";
    }
    WriteBytes(hosts, large);
    RealFilesCore f(dir.path());
    ASSERT_TRUE(f.env_set);
    f.core.StartUp();
    testing::ManualAdd(f, "mine.example", "10.0.0.9");
    f.messages.shown.clear();
    // The window's event loop, while the save waits.
    f.loop.on_yield = [] { usleep(1000); };

    const pid_t writer = fork();
    if (writer == 0) {
      const int fd = open(hosts.c_str(), O_WRONLY | (w.in_place ? O_TRUNC : O_APPEND));
      for (int i = 0; i < w.lines && fd >= 0; ++i) {
        const std::string line = "10.8." + std::to_string(i / 256) + "." + std::to_string(i % 256) +
                                 " w" + std::to_string(i) + ".test\n";
        if (!w.in_place) {
          const int each = open(hosts.c_str(), O_WRONLY | O_APPEND);
          if (each < 0 || write(each, line.data(), line.size()) < 0) _exit(1);
          close(each);
        } else if (write(fd, line.data(), line.size()) < 0) {
          _exit(1);
        }
        usleep(static_cast<useconds_t>(w.pause_us));
      }
      _exit(fd >= 0 ? 0 : 1);
    }
    // The save starts once the other process has begun.
    while (ReadBytes(hosts) == large) usleep(500);
    f.core.RunToolbarCommand(ToolbarCommand::kSave);
    int status = 0;
    waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const std::string now = ReadBytes(hosts);
    for (int i = 0; i < w.lines; ++i) {
      ASSERT_NE(now.find(" w" + std::to_string(i) + ".test"), std::string::npos) << "line " << i;
    }
    EXPECT_NE(now.find("10.0.0.9  mine.example"), std::string::npos);
    EXPECT_EQ(f.core.Saved(), 0);
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"hosts"});
  }
}

TEST(SharedAsideTest, ANewHostsFileDuringVerifyAllIsMergedAtTheEnd) {
  TempDir dir;
  const std::string hosts = dir / "hosts";
  WriteBytes(hosts, kOriginal);
  RealFilesCore f(dir.path());
  ASSERT_TRUE(f.env_set);
  f.core.StartUp();
  f.options.selected = Option::kVerifyAll;
  bool created = false;
  f.loop.on_yield = [&] {
    if (created || !PathExists(dir / "host")) return;
    created = true;
    InAnotherProcess("printf '127.0.0.1 localhost\\n10.8.0.1 vpn.internal\\n' > \"$1\"", hosts);
  };
  f.core.RunSelectedOption();
  ASSERT_TRUE(created);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"hosts"});
  std::vector<std::string> lines;
  const std::string merged = ReadBytes(hosts);
  for (std::string_view line : Lines(merged)) {
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    lines.emplace_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"127.0.0.1\tlocalhost", "10.0.0.1 alpha.example",
                                             "127.0.0.1 localhost", "10.8.0.1 vpn.internal"}));
  EXPECT_EQ(f.messages.shown.size(), 1u);
  // Nothing of the user's was changed by the run: the list shows the file.
  EXPECT_EQ(f.core.Hosts().Count(), 4u);
}

// While the list holds nothing of the user's it follows what other
// processes do to the file, one after another: appends (a line cut in two
// among them), an in-place rewrite that keeps the file's size, start and
// inode but for one byte, a truncate-and-rewrite, a shrink. Each time the
// list is what a read of the whole file gives.
TEST(SharedFollowTest, TheListIsTheFileAfterEachOtherProcessesChange) {
  TempDir dir;
  const std::string hosts = dir / "hosts";
  WriteBytes(hosts, kOriginal);
  RealFilesCore f(dir.path());
  ASSERT_TRUE(f.env_set);
  f.core.StartUp();
  const char* const scripts[] = {
      "printf '10.8.0.1 vpn.internal\\n' >> \"$1\"",
      "printf '10.8.0.2 half' >> \"$1\"",
      "printf '.test\\r\\n' >> \"$1\"",
      "printf 'X' | dd of=\"$1\" bs=1 seek=0 conv=notrunc 2>/dev/null && "
      "printf '10.8.0.3 c.test\\n' >> \"$1\"",
      "cp \"$1\" \"$1.copy\" && printf '10.8.0.4 d.test\\n' >> \"$1.copy\" && "
      "cat \"$1.copy\" > \"$1\" && rm \"$1.copy\"",
      "head -n 2 \"$1\" > \"$1.new\" && mv \"$1.new\" \"$1\"",
  };
  for (const char* script : scripts) {
    InAnotherProcess(script, hosts);
    f.core.HostsFileChanged();
    EXPECT_EQ(f.Hosts(), core::ParseHostsFile(ReadBytes(hosts))) << script;
  }
  EXPECT_EQ(f.core.Hosts().Count(), 2u);
  EXPECT_TRUE(f.messages.shown.empty());
}

// Two programs that save at once through the real file system, round after
// round: one writer at a time, each checking right before its rename, so
// both users' entries are in the file, or the one whose entry is not was
// told that the save failed.
TEST(SharedWritersTest, TwoProgramsSavingAtOnceLoseNothingUntold) {
  TempDir dir;
  const std::string hosts = dir / "hosts";
  WriteBytes(hosts, kOriginal);
  constexpr int kRounds = 8;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<std::string> entries;
    std::vector<pid_t> programs;
    std::vector<int> reports;
    for (int p = 0; p < 2; ++p) {
      const std::string site = "p" + std::to_string(p) + "-r" + std::to_string(round) + ".example";
      const std::string address = "10.1." + std::to_string(round) + "." + std::to_string(p);
      entries.push_back(address + "  " + site);
      int report[2];
      ASSERT_EQ(pipe(report), 0);
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        close(go[1]);
        close(report[0]);
        std::string told = "saved";
        {
          RealFilesCore f(dir.path());
          f.core.StartUp();
          testing::ManualAdd(f, site, address);
          f.messages.shown.clear();
          char byte = 0;
          if (read(go[0], &byte, 1) < 0) _exit(2);  // both go at once, at its end
          f.core.RunToolbarCommand(ToolbarCommand::kSave);
          for (const auto& m : f.messages.shown) {
            if (m.text.find("could not be saved") != std::string::npos) told = "failed";
          }
        }
        if (write(report[1], told.data(), told.size()) < 0) _exit(2);
        _exit(0);
      }
      close(report[1]);
      programs.push_back(pid);
      reports.push_back(report[0]);
    }
    close(go[0]);
    close(go[1]);
    int saved = 0;
    const std::string now_after = [&] {
      for (const pid_t pid : programs) waitpid(pid, nullptr, 0);
      return ReadBytes(hosts);
    }();
    for (std::size_t p = 0; p < programs.size(); ++p) {
      char buffer[16] = {};
      const ssize_t n = read(reports[p], buffer, sizeof buffer - 1);
      close(reports[p]);
      ASSERT_GT(n, 0) << "program " << p << " ended without a report";
      if (std::string(buffer) == "saved") {
        ++saved;
        EXPECT_NE(now_after.find(entries[p]), std::string::npos) << now_after;
      }
    }
    EXPECT_GE(saved, 1);
    EXPECT_NE(now_after.find("10.0.0.1 alpha.example"), std::string::npos) << now_after;
  }
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"hosts"});
}

}  // namespace
}  // namespace tarvolin::fault
