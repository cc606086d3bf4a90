// Asking for rights when a change to the system's hosts file is refused:
// which changes ask, what the helper is told, and how pkexec's and the
// helper's outcomes read. pkexec and the helper are stand-in scripts here;
// the real helper runs only in the test bed (tests/helper), the real pkexec
// only in the polkit test (tests/install).
#include "platform/elevating_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/content_hash.h"
#include "platform/system_hosts.h"
#include "tests/support/real_files.h"

namespace tarvolin::platform {
namespace {

using core::IoResult;
using testing::PathExists;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

constexpr const char* kHosts = "/system/hosts";
constexpr const char* kAside = "/system/host";

// The helper's argument that announces new contents.
std::string Announced(std::string_view bytes) {
  return system_hosts::FormatHeld(core::ContentHash::Of(bytes));
}

// A file system that refuses every change for want of rights (or fails it
// otherwise), and records what it was asked; its native paths are the paths.
class RefusingFiles : public core::FileSystem {
 public:
  std::string WindowsDirectory() override { return "c:\\windows"; }
  std::string FindFileName(const std::string&) override { return ""; }
  IoResult MoveFile(const std::string& from, const std::string& to) override {
    asked.push_back("move " + from + " " + to);
    return refusal;
  }
  IoResult RemoveFile(const std::string& path) override {
    asked.push_back("remove " + path);
    return refusal;
  }
  IoResult SetAside(const std::string& path, const std::string& aside, core::ByteSource&) override {
    asked.push_back("set aside " + path + " " + aside);
    return refusal;
  }
  IoResult PutBack(const std::string& aside, const std::string& path,
                   const core::HeldContents&) override {
    asked.push_back("put back " + aside + " " + path);
    return refusal;
  }
  IoResult CreateIfMissing(const std::string&) override { return refusal; }
  IoResult ReadFile(const std::string&, std::string&) override { return IoResult::Ok(); }
  IoResult ReplaceFileFrom(const std::string& path, core::ByteSource&) override {
    asked.push_back("replace " + path);
    return refusal;
  }
  std::string NativePath(const std::string& path) override { return path; }

  IoResult refusal = IoResult::Refused("Permission denied");
  std::vector<std::string> asked;
};

// New contents that tell what they were made from.
struct KnownSource : core::StringSource {
  using core::StringSource::StringSource;
  const core::HeldContents* MadeFrom() const override { return &held; }
  core::HeldContents held{true, 20, 0x0123456789abcdefull};
};

// A waiter that counts how often the events would have been let through.
struct CountingWaiter {
  int turns = 0;
  Waiter Get() {
    return [this](const std::function<bool()>& ready) {
      while (!ready()) {
        ++turns;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    };
  }
};

class ElevatingFilesTest : public ::testing::Test {
 protected:
  // A pkexec stand-in that records its arguments and input, writes output
  // and ends with status.
  void FakePkexec(int status, const std::string& output = "", double delay = 0) {
    const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + dir_ / "args" +
                               "'\ncat > '" + dir_ / "input" + "'\nsleep " + std::to_string(delay) +
                               "\nprintf '%s' '" + output + "' >&2\nexit " +
                               std::to_string(status) + "\n";
    MakeScript(pkexec_, script);
  }
  void MakeScript(const std::string& path, const std::string& text) {
    WriteBytes(path, text);
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  }
  ElevatingFileSystem Make() {
    return ElevatingFileSystem(inner_, {pkexec_, helper_, kHosts, kAside}, waiter_.Get());
  }
  std::string Args() { return ReadBytes(dir_ / "args"); }

  void SetUp() override {
    MakeScript(helper_, "#!/bin/sh\nexit 99\n");  // pkexec would run it
  }

  TempDir dir_;
  std::string pkexec_ = dir_ / "pkexec";
  std::string helper_ = dir_ / "tarvolin-helper";
  RefusingFiles inner_;
  CountingWaiter waiter_;
};

TEST_F(ElevatingFilesTest, EachRefusedChangeOfTheHostsFileRunsItsCommand) {
  FakePkexec(0);
  ElevatingFileSystem files = Make();

  const std::string contents = "127.0.0.1 localhost\n10.1.2.3  a.test\n";
  EXPECT_TRUE(files.ReplaceFile(kHosts, contents).ok);
  EXPECT_EQ(Args(), helper_ + "\nreplace\n" + Announced(contents) + "\n");
  EXPECT_EQ(ReadBytes(dir_ / "input"), "127.0.0.1 localhost\n10.1.2.3  a.test\n");

  // The move aside and its return tell what the hosts file holds.
  const std::string reduced_text = "127.0.0.1 localhost\n";
  KnownSource reduced(reduced_text);
  struct Case {
    std::function<IoResult()> change;
    std::string args;
    std::string input;
  };
  const Case cases[] = {
      {[&] { return files.SetAside(kHosts, kAside, reduced); },
       "set-aside\n20:0123456789abcdef\n" + Announced(reduced_text), reduced_text},
      {[&] { return files.PutBack(kAside, kHosts, reduced.held); }, "put-back\n20:0123456789abcdef",
       ""},
      {[&] { return files.PutBack(kAside, kHosts, {}); }, "put-back\nabsent", ""},
      {[&] { return files.MoveFile(kAside, kHosts); }, "move-back", ""},
      {[&] { return files.RemoveFile(kAside); }, "remove-aside", ""},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.change().ok) << c.args;
    EXPECT_EQ(Args(), helper_ + "\n" + c.args + "\n");
    EXPECT_EQ(ReadBytes(dir_ / "input"), c.input) << c.args;
  }
}

// New contents that tell what they were made from: the helper replaces the
// file only while it still holds that, and a change meanwhile reads as such.
TEST_F(ElevatingFilesTest, ContentsMadeFromAFileAskTheHelperToCheckIt) {
  KnownSource source("10.1.2.3  a.test\n");
  FakePkexec(0);
  ElevatingFileSystem files = Make();
  EXPECT_TRUE(files.ReplaceFileFrom(kHosts, source).ok);
  const std::string announced = Announced("10.1.2.3  a.test\n");
  EXPECT_EQ(Args(), helper_ + "\nreplace-if\n20:0123456789abcdef\n" + announced + "\n");
  EXPECT_EQ(ReadBytes(dir_ / "input"), "10.1.2.3  a.test\n");
  source.held = {};
  EXPECT_TRUE(files.ReplaceFileFrom(kHosts, source).ok);
  EXPECT_EQ(Args(), helper_ + "\nreplace-if\nabsent\n" + announced + "\n");

  FakePkexec(system_hosts::kChangedMeanwhile,
             "tarvolin-helper: the hosts file was changed by another program meanwhile\n");
  const IoResult changed = files.ReplaceFileFrom(kHosts, source);
  EXPECT_FALSE(changed.ok);
  EXPECT_TRUE(changed.changed_meanwhile);
  EXPECT_FALSE(changed.rights_refused);
  EXPECT_EQ(changed.reason, "the hosts file was changed by another program meanwhile");

  // Another program held the writer lock all the while.
  FakePkexec(system_hosts::kBusy,
             "tarvolin-helper: another program is saving the hosts file: nothing was changed\n");
  const IoResult busy = files.ReplaceFileFrom(kHosts, source);
  EXPECT_FALSE(busy.ok);
  EXPECT_TRUE(busy.busy);
  EXPECT_FALSE(busy.rights_refused);
  EXPECT_EQ(busy.reason, "another program is saving the hosts file: nothing was changed");
}

TEST(HeldContentsTest, TheHelpersArgumentReadsBackAndNothingElseReads) {
  for (const core::HeldContents& held :
       {core::HeldContents{}, core::HeldContents{true, 0, 0},
        core::HeldContents{true, 18446744073709551615ull, 0xffffffffffffffffull}}) {
    core::HeldContents back{true, 1, 1};
    EXPECT_TRUE(system_hosts::ParseHeld(system_hosts::FormatHeld(held), back));
    EXPECT_EQ(back, held);
  }
  core::HeldContents held;
  for (const char* bad : {"", "absent ", "1:", ":0123456789abcdef", "x:0123456789abcdef",
                          "18446744073709551616:0123456789abcdef", "1:0123456789abcdeg",
                          "1:0123456789abcdef0", "-1:0123456789abcdef"}) {
    EXPECT_FALSE(system_hosts::ParseHeld(bad, held)) << bad;
  }
}

TEST_F(ElevatingFilesTest, OtherFilesAndOtherFailuresAreReportedAsTheyStand) {
  FakePkexec(0);
  ElevatingFileSystem files = Make();
  // Not the system's hosts file or its aside name, or not these moves.
  const std::function<IoResult()> others[] = {
      [&] { return files.ReplaceFile("/tmp/hosts", "x\n"); },
      [&] { return files.ReplaceFile(kAside, "x\n"); },
      [&] { return files.RemoveFile(kHosts); },
      [&] { return files.MoveFile(kHosts, kAside); },
      [&] { return files.MoveFile(kHosts, "/system/hosts.old"); },
      [&] { return files.MoveFile("/tmp/host", kHosts); },
      [&] { return files.PutBack("/tmp/host", kHosts, {}); },
  };
  for (const auto& change : others) {
    const IoResult result = change();
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.rights_refused);
    EXPECT_EQ(result.reason, "Permission denied");
  }
  // A failure that is not for want of rights asks for none.
  inner_.refusal = IoResult::Fail("No space left on device");
  const IoResult result = files.ReplaceFile(kHosts, "x\n");
  EXPECT_EQ(result.reason, "No space left on device");
  EXPECT_FALSE(PathExists(dir_ / "args"));
}

struct Outcome {
  const char* name;
  int status;
  std::string output;
  bool refused;
  std::string reason;
};

class PkexecOutcomes : public ElevatingFilesTest, public ::testing::WithParamInterface<Outcome> {};

TEST_P(PkexecOutcomes, ReadAsTheUserShouldSeeThem) {
  const Outcome& o = GetParam();
  FakePkexec(o.status, o.output);
  ElevatingFileSystem files = Make();
  const IoResult result = files.ReplaceFile(kHosts, "127.0.0.1 localhost\n");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.rights_refused, o.refused);
  EXPECT_EQ(result.reason, o.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PkexecOutcomes,
    ::testing::Values(
        // The authentication dialog dismissed.
        Outcome{"Dismissed", 126, "Error executing command as another user: Request dismissed\n",
                true, kRightsNotGiven},
        // The authentication failed, or the user may not have the rights.
        Outcome{"NotAuthorized", 127,
                "Error executing command as another user: Not authorized\n\nThis incident has been "
                "reported.\n",
                true, kRightsNotGiven},
        // Nobody could be asked: what is missing, and pkexec's own words.
        Outcome{"NoAgent", 127,
                "Error executing command as another user: No authentication agent found.\n", true,
                std::string(kNoAgentReason) + " (pkexec: No authentication agent found.)"},
        Outcome{"NoSystemBus", 127,
                "Error getting authority: Error initializing authority: Could not connect: No "
                "such file or directory\n",
                true,
                std::string(kNoPolkitReason) +
                    " (pkexec: Error getting authority: Error initializing authority: Could not "
                    "connect: No such file or directory)"},
        Outcome{"NoPolkitd", 127,
                "** (pkexec:7): WARNING **: Error enumerating actions: GDBus.Error:x\n"
                "Error checking for authorization org.tarvolin.change-hosts: GDBus.Error:"
                "org.freedesktop.DBus.Error.ServiceUnknown: The name is not activatable\n",
                true,
                std::string(kNoPolkitReason) +
                    " (pkexec: Error checking for authorization org.tarvolin.change-hosts: "
                    "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: The name is not "
                    "activatable)"},
        // The helper refused or failed: its reason.
        Outcome{"HelperFailed", system_hosts::kChangeFailed, "tarvolin-helper: File exists\n",
                false, "File exists"},
        // The helper got less, more or other than announced: a failed save.
        Outcome{"InputCutShort", system_hosts::kRequestRefused,
                "tarvolin-helper: the new contents ended after 8 of the 20 bytes announced\n",
                false, "the new contents ended after 8 of the 20 bytes announced"},
        Outcome{
            "HelperRefused", system_hosts::kRequestRefused,
            "tarvolin-helper: the new contents hold a NUL byte, which a hosts file cannot hold\n",
            false, "the new contents hold a NUL byte, which a hosts file cannot hold"},
        // The helper ended otherwise.
        Outcome{"HelperCrashed", 139, "", false,
                "the helper that changes the hosts file with administrator rights ended with "
                "status 139"}),
    [](const ::testing::TestParamInfo<Outcome>& info) { return std::string(info.param.name); });

TEST_F(ElevatingFilesTest, NoPkexecOrNoHelperSaysHowToGetTheRights) {
  ElevatingFileSystem no_pkexec(inner_, {dir_ / "missing-pkexec", helper_, kHosts, kAside},
                                waiter_.Get());
  IoResult result = no_pkexec.ReplaceFile(kHosts, "x\n");
  EXPECT_TRUE(result.rights_refused);
  EXPECT_EQ(result.reason, NoPkexecReason());
  EXPECT_NE(result.reason.find("install the package \"pkexec\", or start Tarvolin as root"),
            std::string::npos);

  FakePkexec(0);
  ElevatingFileSystem no_helper(inner_, {pkexec_, dir_ / "missing-helper", kHosts, kAside},
                                waiter_.Get());
  result = no_helper.MoveFile(kAside, kHosts);
  EXPECT_TRUE(result.rights_refused);
  EXPECT_EQ(result.reason, NoHelperReason(dir_ / "missing-helper"));
  EXPECT_FALSE(PathExists(dir_ / "args"));
}

TEST_F(ElevatingFilesTest, ContentsNoHostsFileCanHoldAreRefusedBeforeAsking) {
  FakePkexec(0);
  ElevatingFileSystem files = Make();
  const IoResult result = files.ReplaceFile(kHosts, std::string("a\0b\n", 4));
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.rights_refused);
  EXPECT_EQ(result.reason, "the new contents hold a NUL byte, which a hosts file cannot hold");
  EXPECT_FALSE(PathExists(dir_ / "args"));
}

TEST_F(ElevatingFilesTest, TheEventsFlowWhileTheUserAnswers) {
  FakePkexec(0, "", 0.3);
  ElevatingFileSystem files = Make();
  // Larger than a pipe holds: the input is fed while the events flow.
  std::string big;
  for (int i = 0; i < 200000; ++i)
    big += "10.0." + std::to_string(i % 250) + ".1  h" + std::to_string(i) + ".test\n";
  EXPECT_TRUE(files.ReplaceFile(kHosts, big).ok);
  EXPECT_EQ(ReadBytes(dir_ / "input"), big);
  EXPECT_GT(waiter_.turns, 10);
}

// New contents made a piece at a time, each piece made only when asked for.
class PiecesSource : public core::ByteSource {
 public:
  PiecesSource(int pieces, std::size_t piece_size) : pieces_(pieces), size_(piece_size) {}
  std::size_t Size() const override { return static_cast<std::size_t>(pieces_) * size_; }
  void Rewind() override {
    next_ = 0;
    ++passes;
  }
  bool Next(std::string_view& piece) override {
    if (next_ == pieces_) return false;
    buffer_.assign(size_ - 1, static_cast<char>('a' + next_ % 26));
    buffer_ += '\n';
    ++next_;
    piece = buffer_;
    return true;
  }
  std::string Whole() {
    std::string whole;
    std::string_view piece;
    Rewind();
    while (Next(piece)) whole += piece;
    return whole;
  }
  int passes = 0;

 private:
  const int pieces_;
  const std::size_t size_;
  int next_ = 0;
  std::string buffer_;
};

// The helper is told the size and hash of what it must receive, and gets it
// whole, a piece at a time, in two passes over the source: the first to
// check and announce, the second to stream.
TEST_F(ElevatingFilesTest, NewContentsAreStreamedWholeAsAnnounced) {
  FakePkexec(0);
  ElevatingFileSystem files = Make();
  PiecesSource source(300, 16 << 10);
  ASSERT_TRUE(files.ReplaceFileFrom(kHosts, source).ok);
  EXPECT_EQ(source.passes, 2);
  const std::string whole = source.Whole();
  EXPECT_EQ(Args(), helper_ + "\nreplace\n" + Announced(whole) + "\n");
  EXPECT_EQ(ReadBytes(dir_ / "input"), whole);
}

}  // namespace
}  // namespace tarvolin::platform
