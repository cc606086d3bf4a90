// What a save tells, in the real program (fault_harness) over real folders:
// its outcome first, and a backup that could not be made after it or in the
// same message (a full hosts folder and a read-only backups folder, mounted
// in a mount namespace of the test's own); a signal while a save's box is
// open ends the program at once; a save that waits for a writer that never
// pauses says so in the status bar, and Escape ends the wait at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/fault/fault_support.h"
#include "tests/fault/harness/generations.h"
#include "tests/fault/harness/harness_process.h"

namespace tarvolin::fault {
namespace {

const std::string kBefore = "127.0.0.1  localhost\n10.0.0.1  a.example\n";
constexpr const char* kSavedEntry = "10.0.0.99  saved.example";

// Mounts of this test's process alone: the process moves to a mount
// namespace of its own, and every mount goes when the test ends.
class PrivateMounts {
 public:
  PrivateMounts() {
    ok_ = unshare(CLONE_NEWNS) == 0 &&
          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }
  ~PrivateMounts() {
    for (auto it = mounted_.rbegin(); it != mounted_.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
  }
  PrivateMounts(const PrivateMounts&) = delete;
  PrivateMounts& operator=(const PrivateMounts&) = delete;
  bool Ok() const { return ok_; }

  // A small file system at dir holding a file hosts of bytes, and no room
  // for a byte more.
  bool Full(const std::string& dir, const std::string& bytes) {
    if (mount("tarvolin-full", dir.c_str(), "tmpfs", 0, "size=64k") != 0) return false;
    mounted_.push_back(dir);
    WriteBytes(dir + "/hosts", bytes);
    const int fd = open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::string block(4096, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, block.data(), 1) > 0) {
    }
    close(fd);
    return true;
  }
  // dir as it is, but read-only.
  bool ReadOnly(const std::string& dir) {
    if (mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    mounted_.push_back(dir);
    return mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
  }

 private:
  bool ok_ = false;
  std::vector<std::string> mounted_;
};

// Another program that appends a line to the file every 2 ms, opening it for
// each, until it is stopped; its lines are numbered from 1.
class NeverPausingWriter {
 public:
  explicit NeverPausingWriter(const std::string& path) {
    pid_ = fork();
    if (pid_ != 0) return;
    for (long n = 1;; ++n) {
      const std::string line =
          "10.8.9." + std::to_string(n % 250) + " w" + std::to_string(n) + ".writer.example\n";
      const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      if (fd >= 0) {
        if (write(fd, line.data(), line.size()) < 0) _exit(1);
        close(fd);
      }
      usleep(2000);
    }
  }
  ~NeverPausingWriter() { Stop(); }
  NeverPausingWriter(const NeverPausingWriter&) = delete;
  NeverPausingWriter& operator=(const NeverPausingWriter&) = delete;
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

class SaveOutcomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (HarnessPath() == nullptr) GTEST_SKIP() << "the Qt program is not built (no fault_harness)";
    ASSERT_EQ(mkdir(windows_.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(state_.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((state_ + "/tarvolin").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(backups_.c_str(), 0700), 0);
    WriteBytes(hosts_, kBefore);
  }
  // The harness, keeping its backups in the test's folder.
  std::vector<std::string> Env() const { return {"TARVOLIN_FAULT_BACKUPS=" + backups_}; }
  std::string Log() { return ReadBytes(dir_ / "harness.log"); }
  // The faults a case asks for; false (with the test skipped) where this
  // system gives no mount namespace.
  bool SetUpFaults(bool full, bool read_only_backups) {
    if (!full && !read_only_backups) return true;
    mounts_ = std::make_unique<PrivateMounts>();
    if (!mounts_->Ok()) return false;
    if (full && !mounts_->Full(windows_, kBefore)) return false;
    return !read_only_backups || mounts_->ReadOnly(state_);
  }

  TempDir dir_;
  const std::string windows_ = dir_ / "windows";
  const std::string hosts_ = windows_ + "/hosts";
  const std::string state_ = dir_ / "state";
  const std::string backups_ = state_ + "/tarvolin/backups";
  std::unique_ptr<PrivateMounts> mounts_;
};

struct FaultCase {
  const char* name;
  bool full;               // the hosts folder has no room left
  bool read_only_backups;  // the backups folder may not be written
  const char* box;         // "FLAGS TEXT", {} standing for the paths
  bool saved;
  std::size_t backups;  // kept afterwards
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// The text of a box with the test's paths in place of {hosts} and {backups}.
std::string WithPaths(std::string text, const std::string& hosts, const std::string& backups) {
  for (const auto& [mark, path] : {std::pair<std::string, std::string>{"{hosts}", hosts},
                                   std::pair<std::string, std::string>{"{backups}", backups}}) {
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
      text.replace(at, mark.size(), path);
    }
  }
  return text;
}

class SaveFaultTest : public SaveOutcomeTest, public ::testing::WithParamInterface<FaultCase> {};

// One message, after the write's outcome: saved without a backup, or not
// saved, and then neither, saying why for each.
TEST_P(SaveFaultTest, TellsTheOutcomeThenTheBackupInOneMessage) {
  const FaultCase& c = GetParam();
  if (!SetUpFaults(c.full, c.read_only_backups)) GTEST_SKIP() << "no mount namespace here";
  Harness h(windows_, {"save-once"}, Env());
  ASSERT_NE(h.WaitFor(c.saved ? "saved" : "unsaved"), "") << Log();
  EXPECT_EQ(h.Wait(), 0);
  std::vector<std::string> boxes;
  for (const std::string& line : h.Seen()) {
    if (line.rfind("box ", 0) == 0) boxes.push_back(line.substr(4));
  }
  EXPECT_EQ(boxes, std::vector<std::string>{WithPaths(c.box, hosts_, backups_)});
  const std::string file = ReadBytes(hosts_);
  if (c.saved) {
    EXPECT_NE(file.find(kSavedEntry), std::string::npos) << file;
  } else {
    EXPECT_EQ(file, kBefore);
  }
  EXPECT_EQ(Names(backups_).size(), c.backups);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SaveFaultTest,
    ::testing::Values(
        FaultCase{"FullFolderAndReadOnlyBackups", true, true,
                  "16 The hosts file {hosts} could not be saved: No space left on device. No "
                  "backup of it could be made in {backups} either: Read-only file system.",
                  false, 0},
        FaultCase{"ReadOnlyBackups", false, true,
                  "48 No backup of the hosts file {hosts} could be made in {backups}: Read-only "
                  "file system. The hosts file is saved without one.",
                  true, 0},
        FaultCase{"FullFolder", true, false,
                  "16 The hosts file {hosts} could not be saved: No space left on device", false,
                  1}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

struct BoxCase {
  const char* name;
  std::vector<std::string> args;  // of the harness, after save-once
  bool full;
  bool read_only_backups;
  const char* box;  // how the open box's line starts
  int sig;
  bool saved;
};
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class SignalInBoxTest : public SaveOutcomeTest, public ::testing::WithParamInterface<BoxCase> {};

// The box that tells a save's outcome is open, shown for real: a signal ends
// the program at once, with 128 + its number, and the file is as the save
// left it.
TEST_P(SignalInBoxTest, EndsTheProgramAtOnce) {
  const BoxCase& c = GetParam();
  if (!SetUpFaults(c.full, c.read_only_backups)) GTEST_SKIP() << "no mount namespace here";
  std::vector<std::string> args{"save-once", "show"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  Harness h(windows_, args, Env());
  const std::string open = h.WaitFor("box-open");
  ASSERT_NE(open, "") << Log();
  EXPECT_EQ(open.rfind(std::string("box-open ") + c.box, 0), 0u) << open;
  std::this_thread::sleep_for(milliseconds(200));  // the box stands open
  const auto sent = Clock::now();
  EXPECT_EQ(h.Kill(c.sig), 128 + c.sig) << Log();
  const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - sent);
  std::cout << "[ ended    ] " << c.name << ": " << took.count() << " ms after the signal\n";
  EXPECT_LT(took, milliseconds(3000));
  const std::string file = ReadBytes(hosts_);
  EXPECT_EQ(file.find(kSavedEntry) != std::string::npos, c.saved) << file;
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, SignalInBoxTest,
    ::testing::Values(
        BoxCase{"MergedSigterm",
                {"merge"},
                false,
                false,
                "64 The hosts file had been changed by another program since "
                "Tarvolin last read it. Both sets of changes were kept",
                SIGTERM,
                true},
        BoxCase{"FailedSigint", {}, true, false, "16 The hosts file ", SIGINT, false},
        BoxCase{"NoBackupSighup", {}, false, true, "48 No backup of the hosts file", SIGHUP, true}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

// Another program appends to the file every 2 ms while the user saves: the
// status bar says that the save waits, Escape ends the wait at once (long
// before the save would give up), nothing of the user's is written, every
// line of the other program's stays, and a signal while the box tells of it
// ends the program at once.
TEST_F(SaveOutcomeTest, EscapeEndsTheWaitForAWriterThatNeverPauses) {
  NeverPausingWriter writer(hosts_);
  Harness h(windows_, {"save-once", "show", "escape"}, Env());
  EXPECT_EQ(h.WaitFor("status"),
            "status Waiting for another program to finish writing the hosts file")
      << Log();
  ASSERT_NE(h.WaitFor("escaped"), "") << Log();
  const auto escaped = Clock::now();
  const std::string open = h.WaitFor("box-open");
  const auto told = std::chrono::duration_cast<milliseconds>(Clock::now() - escaped);
  EXPECT_EQ(open, "box-open 16 The hosts file " + hosts_ +
                      " could not be saved: another program kept changing it. Your changes are "
                      "still in the list; save them again in a moment.")
      << Log();
  std::cout << "[ escaped  ] the box showed " << told.count() << " ms after Escape\n";
  EXPECT_LT(told, milliseconds(3000));
  const auto sent = Clock::now();
  EXPECT_EQ(h.Kill(SIGTERM), 128 + SIGTERM);
  EXPECT_LT(Clock::now() - sent, milliseconds(3000));
  writer.Stop();
  const std::string file = ReadBytes(hosts_);
  EXPECT_EQ(file.find(kSavedEntry), std::string::npos);
  ASSERT_EQ(file.rfind(kBefore, 0), 0u);
  // Every line the writer wrote, in order.
  long n = 0;
  const std::string theirs = file.substr(kBefore.size());
  for (const std::string_view line : Lines(theirs)) {
    ++n;
    EXPECT_EQ(std::string(line),
              "10.8.9." + std::to_string(n % 250) + " w" + std::to_string(n) + ".writer.example");
  }
  EXPECT_GT(n, 0);
}

}  // namespace
}  // namespace tarvolin::fault
