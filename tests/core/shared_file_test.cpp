// The hosts file is shared with other programs: every write keeps what they
// wrote since the list last agreed with the file, the list follows their
// changes while it holds none of the user's, and the aside file of Verify
// all is never stranded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/fakes.h"
#include "tests/support/texts.h"

namespace tarvolin::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr const char* kVpnLine = "10.8.0.1 vpn.internal";

using CoreWrite = WriteKind<CoreFixture>;

class EveryWriteTest : public ::testing::TestWithParam<CoreWrite> {};

// The user deletes one entry and adds one by hand; meanwhile another program
// appends its own line. Every kind of write keeps both.
TEST_P(EveryWriteTest, KeepsALineAnotherProgramAppended) {
  CoreFixture f;
  f.files.Contents(kHostsPath) = "127.0.0.1 localhost\n10.0.0.2 old.test\n";
  f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
  DeletePicked(f, 1);
  ManualAdd(f, "mine.test", "10.0.0.9");
  ASSERT_EQ(f.core.Saved(), 1);
  f.messages.shown.clear();

  f.files.Contents(kHostsPath) += std::string(kVpnLine) + "\n";
  GetParam().write(f);

  const std::string file = f.files.Contents(kHostsPath);
  EXPECT_THAT(file, HasSubstr(kVpnLine));
  EXPECT_THAT(file, HasSubstr("10.0.0.9  mine.test"));
  EXPECT_THAT(file, ::testing::Not(HasSubstr("old.test")));
  EXPECT_THAT(file, HasSubstr("127.0.0.1 localhost"));
  // Told once, in plain words.
  int told = 0;
  for (const auto& m : f.messages.shown) {
    if (m.text.find("changed by another program") != std::string::npos) {
      ++told;
      EXPECT_EQ(m.title, kAppTitle);
    }
  }
  EXPECT_EQ(told, 1);
  EXPECT_EQ(f.shell.ended, GetParam().ends ? 1 : 0);
  if (!GetParam().ends) {
    // The list shows the file as it now is.
    std::vector<std::string> lines;
    for (const auto& entry : f.Hosts()) lines.emplace_back(TrimBlanks(entry));
    std::vector<std::string> in_file;
    std::size_t at = 0;
    for (std::size_t end; (end = file.find('\n', at)) != std::string::npos; at = end + 1) {
      in_file.emplace_back(TrimBlanks(file.substr(at, end - at)));
    }
    EXPECT_EQ(lines, in_file);
    EXPECT_TRUE(FollowsOtherPrograms(f));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryWriteTest, ::testing::ValuesIn(EveryWriteKind<CoreFixture>()),
                         [](const ::testing::TestParamInfo<CoreWrite>& info) {
                           return std::string(info.param.name);
                         });

// The user deletes an entry; meanwhile another program deletes the same
// line and writes one of its own where it stood, or appends one; or the user
// adds the very line the other program appends. Nothing of theirs goes, and
// nothing is written twice.
TEST(SharedFileTest, TheirLinesAtTheEdgesOfTheUsersEditsStay) {
  struct Case {
    const char* name;
    std::string theirs;    // the file after the other program's change
    std::string expected;  // the file after the save
  };
  const std::string localhost = std::string("127.0.0.1 localhost") + "\n";
  const std::string tail = std::string("10.0.0.3 tail.test") + "\n";
  for (const Case& c : std::vector<Case>{
           {"line for another host where the deleted one stood",
            "127.0.0.1 localhost\n10.8.0.2 newmid.test\n10.0.0.3 tail.test\n",
            localhost + std::string("10.8.0.2 newmid.test") + "\n" + tail +
                "10.0.0.9  mine.test\n"},
           {"deleted the same line and appended its own",
            "127.0.0.1 localhost\n10.0.0.3 tail.test\n10.8.0.1 vpn.test\n",
            localhost + tail + std::string("10.8.0.1 vpn.test") + "\n10.0.0.9  mine.test\n"},
           {"appended the very line the user added",
            "127.0.0.1 localhost\n10.0.0.2 old.test\n10.0.0.3 tail.test\n10.0.0.9  mine.test\n",
            localhost + tail + std::string("10.0.0.9  mine.test") + "\n"},
       }) {
    SCOPED_TRACE(c.name);
    CoreFixture f;
    f.files.Contents(kHostsPath) = "127.0.0.1 localhost\n10.0.0.2 old.test\n10.0.0.3 tail.test\n";
    f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
    DeletePicked(f, 1);
    ManualAdd(f, "mine.test", "10.0.0.9");
    f.files.Contents(kHostsPath) = c.theirs;
    f.core.RunToolbarCommand(ToolbarCommand::kSave);
    EXPECT_EQ(f.files.Contents(kHostsPath), c.expected);
  }
}

TEST(SharedFileTest, AnUnchangedFileIsWrittenWithoutAWord) {
  CoreFixture f;
  f.files.Contents(kHostsPath) = "127.0.0.1 localhost\n";
  f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
  f.core.RunToolbarCommand(ToolbarCommand::kSave);
  EXPECT_THAT(f.messages.shown, IsEmpty());
  EXPECT_EQ(f.files.Contents(kHostsPath), std::string("127.0.0.1 localhost") + "\n");
}

// The Verify all replacement wins over the other program's change of the
// same line; the file's new line ends (CR LF) are kept.
TEST(SharedFileTest, ReplacementsOfVerifyAllWinAndTheNewLineEndsStay) {
  CoreFixture f;
  f.files.Contents(kHostsPath) = "10.0.0.1 a.test\n10.0.0.2 b.test\n";
  f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
  f.network.table["a.test"] = "10.9.9.1";
  f.options.selected = Option::kVerifyAll;
  f.core.RunSelectedOption();
  f.files.Contents(kHostsPath) = "10.7.7.7 a.test\r\n10.0.0.2 b.test\r\n10.8.0.1 vpn\r\n";
  f.core.RunToolbarCommand(ToolbarCommand::kSave);
  EXPECT_EQ(f.files.Contents(kHostsPath), "10.9.9.1 a.test\r\n10.0.0.2 b.test\r\n10.8.0.1 vpn\r\n");
}

// While the write waits (for rights), nothing may change the list.
TEST(SharedFileTest, NothingChangesTheListWhileTheFileIsWritten) {
  CoreFixture f;
  f.files.Contents(kHostsPath) = "10.0.0.1 a\n";
  f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
  MakeUnsaved(f);
  int writes_inside = -1;
  f.files.during_write = [&] {
    f.files.during_write = nullptr;
    ManualAdd(f, "b.test", "10.0.0.2");
    f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
    f.core.RunToolbarCommand(ToolbarCommand::kSave);
    writes_inside = f.files.writes;
  };
  f.core.RunToolbarCommand(ToolbarCommand::kSave);
  EXPECT_EQ(writes_inside, 1);
  EXPECT_EQ(f.Hosts(), std::vector<std::string>({"10.0.0.1 a", "10.9.9.9  unsaved.example"}));
}

// Another program changes the file at every try, for longer than a write
// waits: the save says why and keeps the user's change unsaved (the write's
// tries are the document's, tests/core/hosts_document_test.cpp).
TEST(SharedFileTest, AFileThatKeepsChangingIsNotSavedAndTheUserIsTold) {
  CoreFixture f;
  f.files.Contents(kHostsPath) = "127.0.0.1 localhost\n";
  f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
  ManualAdd(f, "second.test", "10.0.0.10");
  f.messages.shown.clear();
  f.files.clock_ns = 1'000'000'000'000;
  f.files.tick_ns = 100'000'000;
  int changes = 0;
  f.files.during_write = [&] {
    f.files.Contents(kHostsPath) += "10.8.0." + std::to_string(++changes) + " other.test\n";
  };
  f.core.RunToolbarCommand(ToolbarCommand::kSave);
  EXPECT_GT(changes, 3);
  ASSERT_EQ(f.messages.shown.size(), 1u);
  EXPECT_EQ(f.messages.shown[0].flags, kMbOkCritical);
  EXPECT_THAT(f.messages.shown[0].text, HasSubstr("another program kept changing it"));
  EXPECT_EQ(f.core.Saved(), 1);
  EXPECT_THAT(f.files.Contents(kHostsPath), ::testing::Not(HasSubstr("second.test")));
  EXPECT_THAT(f.files.Contents(kHostsPath),
              HasSubstr("10.8.0." + std::to_string(changes) + " other.test"));
}

// With no change of the user's, a save after another program's change writes
// nothing: the list takes the file as the other program left it, and the
// words speak of nothing the user did.
TEST(SharedFileTest, WithNoChangeOfTheUsersASaveTakesTheFileAndWritesNothing) {
  CoreFixture f;
  f.files.Contents(kHostsPath) = "127.0.0.1 localhost\n";
  f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
  const std::string theirs = "127.0.0.1 localhost\n" + std::string(kVpnLine) + "\n";
  f.files.Contents(kHostsPath) = theirs;
  f.core.RunToolbarCommand(ToolbarCommand::kSave);
  EXPECT_EQ(f.files.writes, 0);
  EXPECT_EQ(f.files.Contents(kHostsPath), theirs);
  EXPECT_EQ(f.Hosts(), (std::vector<std::string>{"127.0.0.1 localhost", kVpnLine}));
  EXPECT_EQ(f.core.Saved(), 0);
  EXPECT_THAT(f.messages.shown,
              ElementsAre(Box("The hosts file had been changed by another program since Tarvolin "
                              "last read it. The list held no change to save; it now shows the "
                              "file as the other program left it, and nothing was written.",
                              kMbOkInformation)));
}

// A write that waits for a writer that never pauses says so in the status
// bar; the stop key ends the wait at once, the changes kept unsaved and the
// user told as when the write gives up. A signal ends it too, without a
// word, and the program ends.
TEST(SharedFileTest, TheWaitForAnotherWriterIsShownAndStopsAtOnce) {
  struct Case {
    const char* name;
    std::function<void(CoreFixture&)> stop;
    bool ends;
  };
  for (const Case& c : std::vector<Case>{
           {"stop key", [](CoreFixture& f) { f.core.RunToolbarCommand(ToolbarCommand::kStop); },
            false},
           {"signal", [](CoreFixture& f) { f.core.EndOnSignal(); }, true}}) {
    SCOPED_TRACE(c.name);
    CoreFixture f;
    f.files.Contents(kHostsPath) = "127.0.0.1 localhost\n";
    f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
    ManualAdd(f, "mine.test", "10.0.0.9");
    f.messages.shown.clear();
    const std::string key = FakeFileSystem::Key(kHostsPath);
    f.files.clock_ns = 1'000'000'000'000;
    f.files.tick_ns = 1'000'000;
    int turns = 0;
    f.loop.on_yield = [&] {
      f.files.Contents(kHostsPath) += "10.8.3." + std::to_string(++turns) + " s.test\n";
      f.files.modified_ns[key] = f.files.clock_ns;
      if (turns != 3) return;
      EXPECT_EQ(f.status.caption, kStatusWaitingForWriter);
      c.stop(f);
    };
    f.files.Contents(kHostsPath) += "10.8.3.0 s.test\n";
    f.files.modified_ns[key] = f.files.clock_ns;
    f.core.RunToolbarCommand(ToolbarCommand::kSave);
    EXPECT_EQ(turns, 3);
    EXPECT_EQ(f.files.writes, 0);
    EXPECT_EQ(f.status.set, (std::vector<std::string>{kStatusWaitingForWriter, ""}));
    EXPECT_EQ(f.core.Saved(), 1);
    EXPECT_EQ(f.shell.ended, c.ends ? 1 : 0);
    if (c.ends) {
      EXPECT_THAT(f.messages.shown, IsEmpty());
    } else {
      EXPECT_THAT(f.messages.shown,
                  ElementsAre(Box("The hosts file c:\\windows\\hosts could not be saved: "
                                  "another program kept changing it. Your changes are still in "
                                  "the list; save them again in a moment.",
                                  kMbOkCritical)));
    }
  }
}

// A signal while the box that tells a write's outcome is open ends the
// program then and there: the write is over, nothing waits for the box.
TEST(SharedFileTest, ASignalWhileAWritesBoxIsOpenEndsAtOnce) {
  struct Case {
    const char* name;
    std::function<void(CoreFixture&)> set_up;
    int flags;
  };
  for (const Case& c : std::vector<Case>{
           {"merged",
            [](CoreFixture& f) { f.files.Contents(kHostsPath) += std::string(kVpnLine) + "\n"; },
            kMbOkInformation},
           {"failed", [](CoreFixture& f) { f.files.fail_writes = true; }, kMbOkCritical}}) {
    SCOPED_TRACE(c.name);
    CoreFixture f;
    f.files.Contents(kHostsPath) = "127.0.0.1 localhost\n";
    f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
    ManualAdd(f, "mine.test", "10.0.0.9");
    f.messages.shown.clear();
    c.set_up(f);
    int ended_in_box = -1;
    f.messages.on_show = [&] {
      f.core.EndOnSignal();
      ended_in_box = f.shell.ended;
    };
    f.core.RunToolbarCommand(ToolbarCommand::kSave);
    ASSERT_EQ(f.messages.shown.size(), 1u);
    EXPECT_EQ(f.messages.shown[0].flags, c.flags);
    EXPECT_EQ(ended_in_box, 1);
    EXPECT_EQ(f.shell.ended, 1);
  }
}

// An exit asked for while a write waits comes after it.
TEST(SharedFileTest, AnExitDuringAWriteFollowsIt) {
  CoreFixture f;
  f.files.Contents(kHostsPath) = "10.0.0.1 a\n";
  f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
  f.files.during_write = [&] {
    f.files.during_write = nullptr;
    f.core.RunToolbarCommand(ToolbarCommand::kExit);
    EXPECT_EQ(f.shell.ended, 0);
  };
  f.core.RunToolbarCommand(ToolbarCommand::kSave);
  EXPECT_EQ(f.shell.ended, 1);
  EXPECT_EQ(f.core.Saved(), 0);
}

// ---------------------------------------------------------------------------
// The list follows the file while it holds no change of the user's.

TEST(FollowTheFileTest, AnUneditedListShowsTheFileAsItNowIs) {
  CoreFixture f;
  f.files.Contents(kHostsPath) = "127.0.0.1 localhost\n";
  f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
  f.files.Contents(kHostsPath) = "127.0.0.1 localhost\n172.17.0.2 container.test\n";
  f.core.HostsFileChanged();
  EXPECT_EQ(f.Hosts(),
            (std::vector<std::string>{"127.0.0.1 localhost", "172.17.0.2 container.test"}));
  EXPECT_THAT(f.messages.shown, IsEmpty());
  EXPECT_EQ(f.core.Saved(), 0);
}

TEST(FollowTheFileTest, NotWhileTheListHoldsChangesOrIsBusyOrStaged) {
  const std::vector<std::pair<const char*, std::function<void(CoreFixture&)>>> states = {
      {"edited", [](CoreFixture& f) { ManualAdd(f, "mine.test", "10.0.0.9"); }},
      {"staged", [](CoreFixture& f) { f.list2.visible = true; }},
  };
  for (const auto& [name, enter] : states) {
    CoreFixture f;
    f.files.Contents(kHostsPath) = "127.0.0.1 localhost\n";
    f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
    enter(f);
    const auto before = f.Hosts();
    f.files.Contents(kHostsPath) = "10.8.0.1 vpn.internal\n";
    f.core.HostsFileChanged();
    EXPECT_EQ(f.Hosts(), before) << name;
  }

  // Nor during the yields of a running loop.
  CoreFixture f;
  f.files.Contents(kHostsPath) = "10.0.0.1 a.test\n";
  f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
  f.options.selected = Option::kVerifyAll;
  bool followed = false;
  f.loop.on_yield = [&] {
    f.files.Contents(kAsidePath) = "10.0.0.1 a.test\n10.8.0.1 vpn.internal\n";
    f.core.HostsFileChanged();
    followed = f.core.Hosts().Count() != 1;
  };
  f.core.RunSelectedOption();
  EXPECT_FALSE(followed);
}

// How the list follows the file (only the lines another program appended,
// or the file read whole) is the document's: tests/core/hosts_document_test.cpp.

// ---------------------------------------------------------------------------
// Verify all and the aside file.

class AsideFileTest : public ::testing::Test {
 protected:
  AsideFileTest() {
    f.files.Contents(kHostsPath) = "127.0.0.1 localhost\n10.0.0.1 a.test\n";
    f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
    f.options.selected = Option::kVerifyAll;
  }
  CoreFixture f;
};

// Another program makes a new hosts file while the user's is aside: at the
// end of the run the two are merged and the aside file goes.
TEST_F(AsideFileTest, AHostsFileMadeDuringTheRunIsMergedAtItsEnd) {
  f.network.table["a.test"] = "10.9.9.9";
  // It replaces the run's reduced hosts file with a file of its own.
  bool wrote = false;
  f.loop.on_yield = [&] {
    if (!wrote && f.files.Exists(kAsidePath))
      f.files.Contents(kHostsPath) = std::string(kVpnLine) + "\n";
    wrote = wrote || f.files.Exists(kAsidePath);
  };
  f.core.RunSelectedOption();
  EXPECT_FALSE(f.files.Exists(kAsidePath));
  EXPECT_EQ(f.files.Contents(kHostsPath), std::string("127.0.0.1 localhost") + "\n" +
                                              std::string("10.0.0.1 a.test") + "\n" + kVpnLine +
                                              "\n");
  ASSERT_EQ(f.messages.shown.size(), 1u);
  EXPECT_EQ(f.messages.shown[0].flags, kMbOkInformation);

  // The run's new address is the user's unsaved change; the save keeps the
  // other program's line too, without telling of the same merge again.
  EXPECT_EQ(f.core.Saved(), 1);
  f.core.RunToolbarCommand(ToolbarCommand::kSave);
  EXPECT_EQ(f.files.Contents(kHostsPath),
            std::string("127.0.0.1 localhost") + "\n10.9.9.9 a.test\n" + kVpnLine + "\n");
  EXPECT_EQ(f.messages.shown.size(), 1u);
}

// A run that changed nothing shows the merged file at once.
TEST_F(AsideFileTest, AnUnchangedListShowsTheMergedFile) {
  // It replaces the run's reduced hosts file with a file of its own.
  bool wrote = false;
  f.loop.on_yield = [&] {
    if (!wrote && f.files.Exists(kAsidePath))
      f.files.Contents(kHostsPath) = std::string(kVpnLine) + "\n";
    wrote = wrote || f.files.Exists(kAsidePath);
  };
  f.core.RunSelectedOption();
  EXPECT_EQ(f.Hosts(),
            (std::vector<std::string>{"127.0.0.1 localhost", "10.0.0.1 a.test", kVpnLine}));
  EXPECT_TRUE(FollowsOtherPrograms(f));
}

// Without the rights to set the file aside, or while another program is
// saving it, the run would be answered from the very file it verifies: it
// says so and looks nothing up.
TEST(AsideFileRefusedTest, NoRightsToSetTheFileAsideNoRun) {
  for (const bool busy : {false, true}) {
    SCOPED_TRACE(busy ? "busy" : "no rights");
    CoreFixture g;
    g.files.Contents(kHostsPath) = "127.0.0.1 localhost\n10.0.0.1 a.test\n";
    g.core.RunToolbarCommand(ToolbarCommand::kRefresh);
    g.options.selected = Option::kVerifyAll;
    g.files.fail_moves = !busy;
    g.files.busy = busy;
    g.network.table["a.test"] = "10.9.9.9";
    g.core.RunSelectedOption();
    EXPECT_TRUE(g.network.looked_up.empty());
    EXPECT_EQ(g.network.startups, 0);
    ASSERT_EQ(g.messages.shown.size(), 1u);
    EXPECT_EQ(g.messages.shown[0].flags, kMbOkCritical);
    EXPECT_EQ(
        g.messages.shown[0].text,
        "The hosts file c:\\windows\\hosts could not be set aside for Verify all: " +
            std::string(busy ? "another program is saving the hosts file" : "Permission denied"));
    EXPECT_EQ(g.core.Saved(), 0);
  }
}

// After a run killed outright both files may be there at the next start.
TEST(StartUpTest, BothFilesAtStartUpAreMergedBeforeTheRead) {
  CoreFixture f;
  f.files.Contents(kAsidePath) = "10.0.0.1 mine.test\n";
  f.files.Contents(kHostsPath) = std::string(kVpnLine) + "\n";
  f.core.StartUp();
  EXPECT_FALSE(f.files.Exists(kAsidePath));
  EXPECT_EQ(f.Hosts(), (std::vector<std::string>{"10.0.0.1 mine.test", kVpnLine}));
  EXPECT_EQ(f.messages.shown.size(), 1u);
}

// ---------------------------------------------------------------------------
// Delete takes the entry the user picked.

TEST(DeletePickedTest, ThePickedEntryGoesNotAnEarlierOneOfTheSameHost) {
  CoreFixture f;
  f.files.Contents(kHostsPath) = "#0.0.0.0 ads.test\n0.0.0.0 ads.test\n";
  f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
  DeletePicked(f, 1);
  EXPECT_EQ(f.Hosts(), std::vector<std::string>{"#0.0.0.0 ads.test"});
}

TEST(DeletePickedTest, AHostTypedByHandKeepsTheWholeWordRule) {
  CoreFixture f;
  f.files.Contents(kHostsPath) = "10.0.0.1 mailalpha\n10.0.0.2 alpha\n10.0.0.3 beta\n";
  f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
  f.core.PickEntry(2);  // beta, then the user types another host
  f.site.text = "alpha";
  f.options.selected = Option::kDelete;
  f.messages.answers.push_back(kIdYes);
  f.core.RunSelectedOption();
  EXPECT_EQ(f.Hosts(), (std::vector<std::string>{"10.0.0.1 mailalpha", "10.0.0.3 beta"}));
}

}  // namespace
}  // namespace tarvolin::testing
