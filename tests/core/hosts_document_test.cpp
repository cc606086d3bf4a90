// The hosts file's document on the in-memory file system alone: the read,
// the follow of another program's change, the write with its merge, wait and
// retries, and the aside file of Verify all, each told by its outcome.
#include "core/hosts_document.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/content_hash.h"
#include "core/hosts_text.h"
#include "tests/support/fakes.h"
#include "tests/support/texts.h"

namespace tarvolin::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Outcome = HostsDocument::WriteOutcome;
using Recovered = HostsDocument::Recovered;

constexpr const char* kTheirVpnLine = "10.8.0.1 vpn.internal";

// A document of a list on the fake file system, its path the fixed one.
struct DocumentFixture {
  FakeFileSystem files;
  FakeEventLoop loop;
  EntryList list;
  HostsDocument document{list, files, loop};

  DocumentFixture() { document.SetPath(kHostsPath); }
  // The file as given, read into the list.
  explicit DocumentFixture(const std::string& bytes) : DocumentFixture() {
    files.Contents(kHostsPath) = bytes;
    EXPECT_TRUE(document.Read(nullptr));
  }
  std::vector<std::string> List() const {
    std::vector<std::string> v;
    for (std::size_t i = 0; i < list.Count(); ++i) v.push_back(list.At(i));
    return v;
  }
};

// The list as a whole read of bytes gives it.
std::vector<std::string> ReadWhole(const std::string& bytes) {
  DocumentFixture whole(bytes);
  return whole.List();
}

// ---------------------------------------------------------------------------
// Reading and following.

TEST(HostsDocumentTest, AReadAppendsEveryLineWithoutClearing) {
  DocumentFixture f;
  f.list.Append("kept");
  f.files.Contents(kHostsPath) = "a, b\n\n  c\n";
  EXPECT_TRUE(f.document.Read(nullptr));
  EXPECT_EQ(f.List(), std::vector<std::string>({"kept", "a, b", "", "  c"}));
}

TEST(HostsDocumentTest, AMissingOrUnreadableFileChangesNothing) {
  for (const bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "missing" : "unreadable");
    DocumentFixture f;
    if (!missing) {
      f.files.Contents(kHostsPath) = "10.0.0.1 x\n";
      f.files.unreadable.insert(FakeFileSystem::Key(kHostsPath));
    }
    f.list.Append("kept");
    EXPECT_FALSE(f.document.Read(nullptr));
    EXPECT_EQ(f.List(), std::vector<std::string>{"kept"});
  }
}

TEST(HostsDocumentTest, AFileGoneForAMomentLeavesTheList) {
  DocumentFixture f("127.0.0.1 localhost\n");
  f.files.files.erase(FakeFileSystem::Key(kHostsPath));
  f.document.Follow();
  EXPECT_EQ(f.List(), std::vector<std::string>{"127.0.0.1 localhost"});
}

// After the read, from the file or read ahead, a line another program
// appends is followed alone; so after a write, once the list has seen it.
TEST(HostsDocumentTest, AnAppendAfterTheReadIsFollowedAlone) {
  struct Ahead : HostsFileAhead {
    std::string bytes;
    bool Take(const std::string&, EntryList& list, HeldContents& held) override {
      held = ContentHash::Of(bytes);
      SplitHostsFile(bytes, list);
      return true;
    }
  };
  struct Changes : ListObserver {
    int resets = 0;
    std::vector<std::pair<std::size_t, std::size_t>> appended;
    void OnReset() override { ++resets; }
    void OnAppended(std::size_t first, std::size_t count) override {
      appended.emplace_back(first, count);
    }
    void OnReplaced(std::size_t) override {}
    void OnRemoved(std::size_t) override {}
  };
  for (const bool read_ahead : {false, true}) {
    DocumentFixture f;
    Ahead ahead;
    ahead.bytes = f.files.Contents(kHostsPath) = "127.0.0.1 localhost\r\n10.0.0.1 a.test\r\n";
    Changes changes;
    f.list.SetObserver(&changes);
    ASSERT_TRUE(f.document.Read(read_ahead ? &ahead : nullptr));
    f.files.Contents(kHostsPath) += "10.8.0.1 vpn.internal\r\n";
    f.document.Follow();
    EXPECT_EQ(changes.resets, 0) << read_ahead;
    EXPECT_EQ(changes.appended, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}, {2, 1}}))
        << read_ahead;
    ASSERT_EQ(f.list.Count(), 3u);
    EXPECT_EQ(f.list.At(2), "10.8.0.1 vpn.internal");

    EXPECT_EQ(f.document.Write().kind, Outcome::kDone);
    f.document.Follow();
    changes = {};
    f.files.Contents(kHostsPath) += "10.8.0.2 b.test\r\n";
    f.document.Follow();
    EXPECT_EQ(changes.resets, 0) << read_ahead;
    EXPECT_EQ(changes.appended, (std::vector<std::pair<std::size_t, std::size_t>>{{3, 1}}))
        << read_ahead;
    f.list.SetObserver(nullptr);
  }
}

// The list followed the file once (and so knows what it held); then the
// file changed to now. Whether the list was read again whole, and the list
// against a fresh read of the file.
struct FollowCase {
  const char* name;
  std::string before;
  std::string now;
  bool only_new_lines;  // followed by adding the new lines alone
};

void PrintTo(const FollowCase& c, std::ostream* os) { *os << c.name; }

class FollowGrowthTest : public ::testing::TestWithParam<FollowCase> {};

TEST_P(FollowGrowthTest, TheListIsTheFileReadWhole) {
  const FollowCase& c = GetParam();
  struct Recorder : ListObserver {
    int resets = 0;
    std::size_t removed = 0;
    std::vector<std::pair<std::size_t, std::size_t>> appended;
    void OnReset() override { ++resets; }
    void OnAppended(std::size_t first, std::size_t count) override {
      appended.emplace_back(first, count);
    }
    void OnReplaced(std::size_t) override {}
    void OnRemoved(std::size_t) override { ++removed; }
  } recorder;
  DocumentFixture f("127.0.0.1 localhost\n");
  f.files.Contents(kHostsPath) = c.before;
  f.document.Follow();
  const std::size_t count_before = f.list.Count();
  f.list.SetObserver(&recorder);
  f.files.Contents(kHostsPath) = c.now;
  f.document.Follow();
  f.list.SetObserver(nullptr);

  const std::vector<std::string> whole = ReadWhole(c.now);
  EXPECT_EQ(f.List(), whole);
  EXPECT_EQ(recorder.resets == 0, c.only_new_lines);
  if (c.only_new_lines && c.now != c.before) {
    // The lines after the old end, the last old one taken up again when it
    // had no line end.
    const std::size_t kept = count_before - recorder.removed;
    EXPECT_THAT(recorder.appended, ElementsAre(std::make_pair(kept, whole.size() - kept)));
  }
  EXPECT_FALSE(f.document.Edited());

  // A write writes the line ends the file has, and the list still agrees.
  EXPECT_EQ(f.document.Write().kind, Outcome::kDone);
  EXPECT_EQ(f.files.Contents(kHostsPath).find("\r\n") != std::string::npos,
            c.now.find("\r\n") != std::string::npos);
}

const std::string kTwoLines = "127.0.0.1 localhost\n10.0.0.1 a.test\n";

INSTANTIATE_TEST_SUITE_P(
    Changes, FollowGrowthTest,
    ::testing::Values(
        FollowCase{"Append", kTwoLines, kTwoLines + "10.8.0.1 vpn.internal\n", true},
        FollowCase{"AppendSeveralWithoutAFinalEnd", kTwoLines,
                   kTwoLines + "  10.8.0.1 vpn.internal\n\n# note\n10.8.0.2 b.test", true},
        FollowCase{"AppendCrLf", "127.0.0.1 localhost\r\n10.0.0.1 a.test\r\n",
                   "127.0.0.1 localhost\r\n10.0.0.1 a.test\r\n10.8.0.1 vpn.internal\r\n", true},
        FollowCase{"LastLineWithoutEndGoesOn", "127.0.0.1 localhost\n10.0.0.1 a.te",
                   "127.0.0.1 localhost\n10.0.0.1 a.test\n10.8.0.1 vpn.internal\n", true},
        FollowCase{"LineEndCompleted", "127.0.0.1 localhost\r\n10.0.0.1 a.test\r",
                   "127.0.0.1 localhost\r\n10.0.0.1 a.test\r\n10.8.0.1 vpn.internal\r\n", true},
        FollowCase{"Unchanged", kTwoLines, kTwoLines, true},
        FollowCase{"SameSizeRewrite", kTwoLines, "127.0.0.1 localhost\n10.0.0.2 a.test\n", false},
        FollowCase{"ChangeInTheMiddleAndAppend", kTwoLines + "10.0.0.3 c.test\n",
                   "127.0.0.1 localhost\n10.0.0.9 a.test\n10.0.0.3 c.test\n10.0.0.4 d.test\n",
                   false},
        FollowCase{"Shrunk", kTwoLines, "127.0.0.1 localhost\n", false},
        FollowCase{"CrFileGainsALf", "127.0.0.1 localhost\r10.0.0.1 a.test\r",
                   "127.0.0.1 localhost\r10.0.0.1 a.test\r10.8.0.1 vpn.internal\n", false}),
    [](const ::testing::TestParamInfo<FollowCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Writing.

// Decided by content: a rewrite of the same size is caught, and merged.
// Another program rewrote the file (here in the same size): with a change
// of the user's the two are merged; with none, nothing need be written and
// the list takes the file as it is.
TEST(HostsDocumentWriteTest, AnotherProgramsRewriteIsMergedOrTaken) {
  for (const bool edited : {true, false}) {
    SCOPED_TRACE(edited ? "edited" : "not edited");
    DocumentFixture f("10.0.0.1 a.test\n");
    if (edited) f.list.Append("10.0.0.9  mine.test");
    f.files.Contents(kHostsPath) = "10.0.0.2 a.test\n";
    const Outcome written = f.document.Write();
    EXPECT_FALSE(written.told);
    if (edited) {
      EXPECT_EQ(written.kind, Outcome::kMerged);
      EXPECT_EQ(f.files.Contents(kHostsPath), "10.0.0.2 a.test\n10.0.0.9  mine.test\n");
      EXPECT_EQ(f.List(), (std::vector<std::string>{"10.0.0.2 a.test", "10.0.0.9  mine.test"}));
    } else {
      EXPECT_EQ(written.kind, Outcome::kFollowed);
      EXPECT_EQ(f.files.writes, 0);
      EXPECT_EQ(f.files.Contents(kHostsPath), "10.0.0.2 a.test\n");
      EXPECT_EQ(f.List(), std::vector<std::string>{"10.0.0.2 a.test"});
      EXPECT_FALSE(f.document.Edited());
    }
  }
}

// A missing file keeps nothing of anyone else's: the list is written whole.
TEST(HostsDocumentWriteTest, AMissingFileIsWrittenFromTheList) {
  DocumentFixture f("10.0.0.1 a\n");
  f.files.files.erase(FakeFileSystem::Key(kHostsPath));
  EXPECT_EQ(f.document.Write().kind, Outcome::kDone);
  EXPECT_EQ(f.files.Contents(kHostsPath), std::string("10.0.0.1 a") + "\n");
}

TEST(HostsDocumentWriteTest, AFailureGivesItsReasonAndChangesNothing) {
  DocumentFixture f("10.0.0.1 a\n");
  f.files.read_only.insert(FakeFileSystem::Key(kHostsPath));
  const Outcome written = f.document.Write();
  EXPECT_EQ(written.kind, Outcome::kFailed);
  EXPECT_THAT(written.reason, HasSubstr("Permission denied"));
  EXPECT_EQ(f.files.Contents(kHostsPath), "10.0.0.1 a\n");
}

// Another program changes the file while the write waits for the user's
// rights: the write finds it out, merges again and keeps both.
TEST(HostsDocumentWriteTest, AChangeWhileTheWriteWaitsIsMergedNotLost) {
  DocumentFixture f("127.0.0.1 localhost\n");
  f.list.Append("10.0.0.9  mine.test");
  f.files.during_write = [&] {
    f.files.during_write = nullptr;
    f.files.Contents(kHostsPath) += std::string(kTheirVpnLine) + "\n";
  };
  EXPECT_EQ(f.document.Write().kind, Outcome::kMerged);
  EXPECT_EQ(f.files.Contents(kHostsPath),
            std::string("127.0.0.1 localhost") + "\n" + kTheirVpnLine + "\n10.0.0.9  mine.test\n");
  EXPECT_EQ(f.files.writes, 2);

  // Changed again at every try, for longer than a write waits: nothing of
  // the list's is written, and every line of the other program's stays.
  f.list.Append("10.0.0.10  second.test");
  f.files.clock_ns = 1'000'000'000'000;
  f.files.tick_ns = 100'000'000;
  int changes = 0;
  f.files.during_write = [&] {
    f.files.Contents(kHostsPath) += "10.8.0." + std::to_string(++changes) + " other.test\n";
  };
  EXPECT_EQ(f.document.Write().kind, Outcome::kChangedMeanwhile);
  EXPECT_GT(changes, 3);
  EXPECT_TRUE(f.document.Edited());
  EXPECT_THAT(f.files.Contents(kHostsPath), ::testing::Not(HasSubstr("second.test")));
  EXPECT_THAT(f.files.Contents(kHostsPath),
              HasSubstr("10.8.0." + std::to_string(changes) + " other.test"));
}

// A file another program is still writing (streamed in place) is merged
// only once it has stood still for a moment; the loop runs meanwhile.
TEST(HostsDocumentWriteTest, AFileStillBeingWrittenIsWaitedFor) {
  DocumentFixture f("127.0.0.1 localhost\n");
  f.list.Append("10.0.0.9  mine.test");
  const std::string key = FakeFileSystem::Key(kHostsPath);
  f.files.clock_ns = 1'000'000'000'000;
  f.files.tick_ns = 10'000'000;  // 10 ms at every look at the clock
  // The other program truncated the file and writes a line at every turn
  // of the event loop, ten lines in all.
  f.files.Contents(kHostsPath) = "";
  f.files.modified_ns[key] = f.files.clock_ns;
  int streamed = 0;
  f.loop.on_yield = [&] {
    if (streamed == 10) return;
    f.files.Contents(kHostsPath) += "10.8.1." + std::to_string(++streamed) + " s.test\n";
    f.files.modified_ns[key] = f.files.clock_ns;
  };
  std::vector<bool> told;  // what the window was told of the wait
  EXPECT_EQ(f.document.Write({.waiting = [&told](bool w) { told.push_back(w); }, .stop = {}}).kind,
            Outcome::kMerged);
  EXPECT_EQ(streamed, 10);
  EXPECT_THAT(told, ElementsAre(true, false));
  const std::string file = f.files.Contents(kHostsPath);
  for (int i = 1; i <= 10; ++i) EXPECT_THAT(file, HasSubstr("10.8.1." + std::to_string(i) + " "));
  EXPECT_THAT(file, HasSubstr("10.0.0.9  mine.test"));
}

// A writer that never pauses: the wait is told of, and stopping it ends it
// at once, long before the write would give up, with nothing written.
TEST(HostsDocumentWriteTest, TheWaitForAnotherWriterStopsAtOnce) {
  DocumentFixture f("127.0.0.1 localhost\n");
  f.list.Append("10.0.0.9  mine.test");
  const std::string key = FakeFileSystem::Key(kHostsPath);
  f.files.clock_ns = 1'000'000'000'000;
  f.files.tick_ns = 1'000'000;
  int turns = 0;
  f.loop.on_yield = [&] {
    ++turns;
    f.files.Contents(kHostsPath) += "10.8.2." + std::to_string(turns) + " s.test\n";
    f.files.modified_ns[key] = f.files.clock_ns;
  };
  f.files.Contents(kHostsPath) += "10.8.2.0 s.test\n";
  f.files.modified_ns[key] = f.files.clock_ns;
  std::vector<bool> told;
  const Outcome written = f.document.Write(
      {.waiting = [&told](bool w) { told.push_back(w); }, .stop = [&turns] { return turns >= 5; }});
  EXPECT_EQ(written.kind, Outcome::kChangedMeanwhile);
  EXPECT_EQ(turns, 5);
  EXPECT_THAT(told, ElementsAre(true, false));
  EXPECT_EQ(f.files.writes, 0);
  EXPECT_TRUE(f.document.Edited());
}

// ---------------------------------------------------------------------------
// The aside file of Verify all.

// The reduced file leaves out the lines that name a host looked up, with
// their line ends, whatever ends the file's lines: the lines as the list
// reads them.
TEST(HostsDocumentAsideTest, TheReducedFileLeavesOutWholeLines) {
  struct Case {
    const char* name;
    std::string users;
    std::string reduced;
  };
  for (const Case& c : std::vector<Case>{
           {"LF", "1.1.1.1 a.test\n2.2.2.2 b.test\n", "2.2.2.2 b.test\n"},
           {"CR LF, the last line without an end", "2.2.2.2 b.test\r\n1.1.1.1 a.test",
            "2.2.2.2 b.test\r\n"},
           {"CR alone", "1.1.1.1 a.test\r2.2.2.2 b.test\r", "2.2.2.2 b.test\r"},
           {"a CR ending the last line", "2.2.2.2 b.test\n1.1.1.1 a.test\r", "2.2.2.2 b.test\n"},
       }) {
    SCOPED_TRACE(c.name);
    DocumentFixture f(c.users);
    ASSERT_TRUE(f.document.MoveAside({"a.test"}).ok);
    EXPECT_EQ(f.files.Contents(kAsidePath), c.users);
    EXPECT_EQ(f.files.Contents(kHostsPath), c.reduced);
  }
}

// The move aside leaves the reduced file in the hosts file's place; what is
// found there at the return decides the outcome.
TEST(HostsDocumentAsideTest, TheReturnAfterTheMoveAside) {
  const std::string users = "127.0.0.1 localhost\n10.0.0.1 a.test\n10.0.0.2 b.test\n";
  struct Case {
    const char* name;
    std::string meanwhile;  // what another program makes of the hosts file; "-": removes it
    Recovered::Kind kind;
    std::string hosts;  // the hosts file after the return
  };
  for (const Case& c : std::vector<Case>{
           {"untouched", "", Recovered::kBack, users},
           {"removed", "-", Recovered::kBack, users},
           {"a line of its own", "127.0.0.1 localhost\n10.8.0.1 vpn.internal\n", Recovered::kMerged,
            std::string("127.0.0.1 localhost") + "\n" + std::string("10.0.0.1 a.test") + "\n" +
                std::string("10.0.0.2 b.test") + "\n" + kTheirVpnLine + "\n"},
       }) {
    SCOPED_TRACE(c.name);
    DocumentFixture f(users);
    ASSERT_TRUE(f.document.MoveAside({"a.test"}).ok);
    EXPECT_EQ(f.files.Contents(kAsidePath), users);
    EXPECT_EQ(f.files.Contents(kHostsPath), "127.0.0.1 localhost\n10.0.0.2 b.test\n");
    ASSERT_NE(f.document.Reduced(), nullptr);
    EXPECT_EQ(*f.document.Reduced(), ContentHash::Of(f.files.Contents(kHostsPath)));

    if (c.meanwhile == "-") {
      f.files.files.erase(FakeFileSystem::Key(kHostsPath));
    } else if (!c.meanwhile.empty()) {
      f.files.Contents(kHostsPath) = c.meanwhile;
    }
    ASSERT_TRUE(f.document.AsideKept());
    const Recovered recovered = f.document.RecoverAside();
    EXPECT_EQ(recovered.kind, c.kind);
    EXPECT_TRUE(recovered.removed);
    EXPECT_TRUE(recovered.reduced_forgotten);
    EXPECT_EQ(f.document.Reduced(), nullptr);
    EXPECT_FALSE(f.files.Exists(kAsidePath));
    EXPECT_EQ(f.files.Contents(kHostsPath), c.hosts);
    EXPECT_FALSE(f.document.AsideKept());
  }
}

// The aside file goes only once the merged file is written.
TEST(HostsDocumentAsideTest, AFailedMergeKeepsBothAndGivesTheReason) {
  DocumentFixture f;
  f.files.Contents(kAsidePath) = "10.0.0.1 mine\n";
  f.files.Contents(kHostsPath) = "10.8.0.1 vpn.internal\n";
  f.files.read_only.insert(FakeFileSystem::Key(kHostsPath));
  ASSERT_TRUE(f.document.AsideKept());
  const Recovered recovered = f.document.RecoverAside();
  EXPECT_EQ(recovered.kind, Recovered::kMergeFailed);
  EXPECT_THAT(recovered.reason, HasSubstr("Permission denied"));
  EXPECT_EQ(f.files.Contents(kAsidePath), "10.0.0.1 mine\n");
  EXPECT_EQ(f.files.Contents(kHostsPath), "10.8.0.1 vpn.internal\n");
}

}  // namespace
}  // namespace tarvolin::testing
