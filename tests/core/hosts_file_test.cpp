// The hosts file's life over a run (locate, read, write, refresh, save, exit,
// frame close), on fakes and on real files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/content_hash.h"
#include "core/hosts_text.h"
#include "platform/files.h"
#include "tests/support/fakes.h"
#include "tests/support/hosts_shapes.h"
#include "tests/support/real_files.h"
#include "tests/support/texts.h"

namespace tarvolin::testing {
namespace {

// Fixtures come from TARVOLIN_TEST_DATA when it is set, or else from tests/data relative to the
// working directory, in its hosts subdirectory.
std::string DataFile(const std::string& name) {
  const char* dir = std::getenv("TARVOLIN_TEST_DATA");
  return ReadBytes(std::string(dir ? dir : "tests/data") + "/hosts/" + name);
}

// ---------------------------------------------------------------------------
// The file's life over a run, on the in-memory file system.

const std::string kAskToSave =
    "You have made changes that have not been saved yet, if you wish to save them now press Yes "
    "or press No to ignor the changes.";
// The message for a missing or unreadable file carries the title "0", not the program's title.
const ShownMessage kNotFound{"The hosts file could not be found", kMbOkCritical, "0"};

// The start-up finds the file at the fixed path and leaves its bytes as they were; the refresh
// then lists its one line.
TEST(LocateHostsFileTest, HostsFileInTheWindowsDirectory) {
  CoreFixture f;
  f.files.Contents(kHostsPath) = "127.0.0.1 localhost\n";
  f.core.StartUp();
  EXPECT_EQ(f.core.HostsPath(), kHostsPath);
  EXPECT_EQ(f.files.Contents(kHostsPath), "127.0.0.1 localhost\n");
  f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
  EXPECT_EQ(f.Hosts(), std::vector<std::string>{"127.0.0.1 localhost"});
  EXPECT_TRUE(f.messages.shown.empty());
}

// Even when the Windows directory lies elsewhere, the path stays kHostsPath. The file in d:\win98
// is neither listed nor touched, and the not-found message is shown.
TEST(LocateHostsFileTest, WindowsDirectoryElsewhereStillNamesTheFixedPath) {
  CoreFixture f;
  f.files.windows_dir = "d:\\win98";
  f.files.Contents("d:\\win98\\hosts") = "10.0.0.1 x\n";
  f.core.StartUp();
  EXPECT_EQ(f.core.HostsPath(), kHostsPath);
  EXPECT_TRUE(f.Hosts().empty());
  EXPECT_EQ(f.messages.shown, std::vector<ShownMessage>{kNotFound});
  EXPECT_EQ(f.files.Contents("d:\\win98\\hosts"), "10.0.0.1 x\n");
}

TEST(LocateHostsFileTest, NoHostsFileCreatesAnEmptyOne) {
  CoreFixture f;
  // The trailing blanks are dropped from the directory, as the expected path c:\windows\hosts
  // shows.
  f.files.windows_dir = "c:\\windows   ";
  f.core.StartUp();
  EXPECT_EQ(f.core.HostsPath(), "c:\\windows\\hosts");
  EXPECT_TRUE(f.files.Exists(kHostsPath));
  // The missing file is made empty, and the refresh after it shows no message.
  EXPECT_EQ(f.files.Contents(kHostsPath), "");
  f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
  EXPECT_TRUE(f.Hosts().empty());
  EXPECT_TRUE(f.messages.shown.empty());
}

TEST(LocateHostsFileTest, TheDirectoryEndsAtItsFirstNul) {
  CoreFixture f;
  // The length-10 constructor keeps the NUL at byte 5 and the junk after it; the path is built
  // from "e:\os" alone.
  f.files.windows_dir = std::string("e:\\os\0junk", 10);
  f.core.StartUp();
  EXPECT_EQ(f.core.HostsPath(), "e:\\os\\hosts");
  EXPECT_TRUE(f.files.Exists("e:\\os\\hosts"));
}

// A file system that reports names in capitals, as some do.
class CapitalNamesFileSystem : public FakeFileSystem {
 public:
  // Upper-cases every name the search reports, so a case-sensitive comparison with the expected
  // name would miss the file.
  std::string FindFileName(const std::string& path) override {
    std::string name = FakeFileSystem::FindFileName(path);
    for (auto& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return name;
  }
  // Empties the file whenever it is called. A start-up that called it on an existing file would
  // lose the contents, so creates must stay 0.
  IoResult CreateIfMissing(const std::string& path) override {
    // A careless creation would empty the file; record that it was asked.
    ++creates;
    files[Key(path)] = "";
    return IoResult::Ok();
  }
};

TEST(LocateHostsFileTest, ANameInOtherLetterCaseIsFoundAndNeverEmptied) {
  CoreFixture f;
  CapitalNamesFileSystem files;
  files.Contents(kHostsPath) = "10.0.0.1 keep.example\n";
  // Only the file system is swapped for this one; the controls and the other services come from
  // the fixture.
  MainCore core(f.Controls(), f.Services({.files = &files}));
  core.StartUp();
  EXPECT_EQ(core.HostsPath(), kHostsPath);
  EXPECT_EQ(files.creates, 0);
  EXPECT_EQ(files.Contents(kHostsPath), "10.0.0.1 keep.example\n");
}

TEST(LocateHostsFileTest, AFileTheSearchCannotSeeIsNeverEmptied) {
  CoreFixture f;
  f.files.Contents(kHostsPath) = "something";
  // The file exists, but the name search cannot see it.
  f.files.hidden.insert(FakeFileSystem::Key(kHostsPath));
  f.core.StartUp();
  EXPECT_EQ(f.core.HostsPath(), "c:\\windows\\hosts");
  EXPECT_EQ(f.files.Contents(kHostsPath), "something");  // create-if-missing left it
}

// The list shows every line of the file in place of what it held (the
// read's own append: HostsDocumentTest.AReadAppendsEveryLineWithoutClearing).
TEST(ReadHostsFileTest, RefreshShowsEveryLineOfTheFile) {
  // The list is preset, so the refresh must replace its entry rather than append to it.
  CoreFixture f;
  f.SetHosts({"kept"});
  // A comma, a blank line and leading spaces stay as they are; nothing is split into fields.
  f.files.Contents(kHostsPath) = "a, b\n\n  c\n";
  f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
  EXPECT_EQ(f.Hosts(), std::vector<std::string>({"a, b", "", "  c"}));
  EXPECT_TRUE(f.messages.shown.empty());
}

TEST(ReadHostsFileTest, EmptyFileGivesAnEmptyListAndNoMessage) {
  CoreFixture f;
  f.files.Contents(kHostsPath) = "";
  f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
  EXPECT_TRUE(f.Hosts().empty());
  EXPECT_TRUE(f.messages.shown.empty());
}

TEST(ReadHostsFileTest, MissingFileShowsTheMessageTitledZero) {
  CoreFixture f;
  // Marks the list unsaved. The failed read empties the list but leaves Saved at 1.
  MakeUnsaved(f);
  f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
  EXPECT_TRUE(f.Hosts().empty());
  EXPECT_EQ(f.messages.shown, std::vector<ShownMessage>{kNotFound});
  EXPECT_EQ(f.core.Saved(), 1);
}

TEST(ReadHostsFileTest, UnreadableFileShowsTheSameMessage) {
  CoreFixture f;
  f.SetHosts({"before"});
  f.files.Contents(kHostsPath) = "10.0.0.1 x\n";
  f.files.unreadable.insert(FakeFileSystem::Key(kHostsPath));
  // The refresh empties the list; the failed read adds nothing to it
  // (HostsDocumentTest.AMissingOrUnreadableFileChangesNothing).
  f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
  EXPECT_TRUE(f.Hosts().empty());
  EXPECT_EQ(f.messages.shown, std::vector<ShownMessage>{kNotFound});
}

// The start-up's read takes the entries read ahead when they are offered,
// splitting them as a read of the file would; else it reads the file.
TEST(ReadHostsFileTest, TakesTheEntriesReadAheadWhenTheyStand) {
  // Take records every path it is asked for. It declines once it has been used or when the list
  // already holds entries. Otherwise it sets held from the bytes' hash and moves the split lines
  // into the list.
  struct Ahead : HostsFileAhead {
    bool stands = true;
    std::string bytes;
    std::vector<std::string> asked;
    bool Take(const std::string& path, EntryList& list, HeldContents& held) override {
      asked.push_back(path);
      if (!stands || !list.Empty()) return false;
      stands = false;  // once
      held = ContentHash::Of(bytes);
      EntryList read;
      SplitHostsFile(bytes, read);
      list.TakeEntries(read);
      // TakeEntries leaves the source list empty.
      EXPECT_TRUE(read.Empty());
      return true;
    }
  };
  struct Appended : ListObserver {
    std::vector<std::pair<std::size_t, std::size_t>> seen;
    void OnReset() override {}
    // Records each append as (first index, count), so a single batch shows as one pair.
    void OnAppended(std::size_t first, std::size_t count) override {
      seen.emplace_back(first, count);
    }
    void OnReplaced(std::size_t) override {}
    void OnRemoved(std::size_t) override {}
  };
  CoreFixture f;
  Ahead ahead;
  ahead.bytes = "  a\r\nb\n";
  MainCore core(f.Controls(), f.Services({.ahead = &ahead}));
  Appended appended;
  core.Hosts().SetObserver(&appended);
  // The file differs from the bytes read ahead, so the expected list proves the start-up took them
  // instead of reading the file.
  f.files.Contents(kHostsPath) = "from the file\n";

  core.StartUp();
  EXPECT_EQ(ahead.asked, std::vector<std::string>{kHostsPath});
  ASSERT_EQ(core.Hosts().Count(), 2u);
  EXPECT_EQ(core.Hosts().At(0), "  a");
  EXPECT_EQ(core.Hosts().At(1), "b");
  // Both lines arrived in one append of 2 at index 0.
  EXPECT_EQ(appended.seen, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}}));
  // The lines read ahead keep their line ends for the save (of the file they
  // were read from), and an entry appended takes the first of them.
  f.files.Contents(kHostsPath) = ahead.bytes;
  core.Hosts().Append("c");
  core.RunToolbarCommand(ToolbarCommand::kSave);
  EXPECT_TRUE(f.messages.shown.empty());
  // Worked: "  a" keeps CR LF and "b" keeps LF; the appended "c" takes CR LF, the first line end
  // of the bytes read ahead.
  EXPECT_EQ(f.files.Contents(kHostsPath), "  a\r\nb\nc\r\n");

  // Not again: a second read (the refresh clears the list first) reads the file.
  core.Hosts().Clear();
  f.files.Contents(kHostsPath) = "from the file\n";
  core.RunToolbarCommand(ToolbarCommand::kRefresh);
  // The refresh asked again, and Take declined, since it stands no longer.
  EXPECT_EQ(ahead.asked.size(), 2u);
  ASSERT_EQ(core.Hosts().Count(), 1u);
  EXPECT_EQ(core.Hosts().At(0), "from the file");
  EXPECT_TRUE(f.messages.shown.empty());
}

TEST(WriteListToFileTest, WritesEveryEntryAsItStandsWithLf) {
  CoreFixture f;
  // Entries set directly carry no line ends from any file, so each is written with LF.
  f.SetHosts({"127.0.0.1 localhost", "10.0.0.1  made.example", "bare.example"});
  f.core.RunToolbarCommand(ToolbarCommand::kSave);
  EXPECT_EQ(f.files.Contents(kHostsPath),
            std::string("127.0.0.1 localhost") + "\n10.0.0.1  made.example\nbare.example\n");
  EXPECT_TRUE(f.messages.shown.empty());
}

// Each line keeps its own line end; an entry appended takes the file's first.
TEST(WriteListToFileTest, KeepsEachLinesOwnLineEnd) {
  CoreFixture f;
  f.files.Contents(kHostsPath) = "a\r\nb\n";
  f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
  // The appended entry has no line end of its own, so the save gives it the file's first, CR LF.
  f.core.Hosts().Append("10.0.0.1  c");
  f.core.RunToolbarCommand(ToolbarCommand::kSave);
  EXPECT_TRUE(f.messages.shown.empty());
  EXPECT_EQ(f.files.Contents(kHostsPath), "a\r\nb\n10.0.0.1  c\r\n");
}

// A CR inside a line of a LF file is the line's own: a save keeps it, also
// at the end of a long line, where a LF alone would turn it into a line end.
TEST(WriteListToFileTest, KeepsACarriageReturnOfTheLineItself) {
  CoreFixture f;
  // Worked: the second line is 60 x's and a CR, then the CR LF line end. Only the last CR LF ends
  // the line.
  const std::string bytes = "a\rb\n" + std::string(60, 'x') + "\r\r\n";
  f.files.Contents(kHostsPath) = bytes;
  f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
  ASSERT_EQ(f.Hosts(), std::vector<std::string>({"a\rb", std::string(60, 'x') + "\r"}));
  f.core.RunToolbarCommand(ToolbarCommand::kSave);
  EXPECT_TRUE(f.messages.shown.empty());
  EXPECT_EQ(f.files.Contents(kHostsPath), bytes);
  // Clearing before the refresh shows that a fresh read of the saved bytes gives the same two
  // lines.
  f.core.Hosts().Clear();
  f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
  EXPECT_EQ(f.Hosts(), std::vector<std::string>({"a\rb", std::string(60, 'x') + "\r"}));
}

TEST(WriteListToFileTest, EmptyListLeavesAnEmptyFile) {
  CoreFixture f;
  f.files.Contents(kHostsPath) = "10.0.0.1 old\n";
  f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
  // Removes the only entry, through the same path the user's delete takes.
  DeletePicked(f, 0);
  ASSERT_TRUE(f.Hosts().empty());
  f.core.RunToolbarCommand(ToolbarCommand::kSave);
  // Writing an empty list is a save like any other, so it clears Saved.
  EXPECT_EQ(f.core.Saved(), 0);
  EXPECT_EQ(f.files.Contents(kHostsPath), "");
}

TEST(WriteListToFileTest, FailureNamesTheFileAndTheReasonAndChangesNothing) {
  // The file system's reason, or another program saving the file (holding
  // the writer lock) for longer than the write waits.
  for (const bool busy : {false, true}) {
    CoreFixture f;
    f.files.Contents(kHostsPath) = "10.0.0.1  a\n";
    if (busy) {
      // The busy flag stands in for another program holding the writer lock longer than the write
      // waits; read_only gives the file system's own reason.
      f.files.busy = true;
    } else {
      f.files.read_only.insert(FakeFileSystem::Key(kHostsPath));
    }
    f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
    MakeUnsaved(f);
    f.core.RunToolbarCommand(ToolbarCommand::kSave);
    const std::string why = busy ? "another program is saving it right now. Your changes are "
                                   "still in the list; save them again in a moment."
                                 : "Permission denied";
    EXPECT_EQ(
        f.messages.shown,
        std::vector<ShownMessage>({{"The hosts file c:\\windows\\hosts could not be saved: " + why,
                                    kMbOkCritical, kAppTitle}}));
    EXPECT_EQ(f.Hosts(), std::vector<std::string>({"10.0.0.1  a", "10.9.9.9  unsaved.example"}));
    EXPECT_EQ(f.core.Saved(), 1);
    EXPECT_EQ(f.files.Contents(kHostsPath), "10.0.0.1  a\n");
    EXPECT_EQ(f.files.writes, 1);  // not tried again
  }
}

// A successful save writes once and sets Saved back to 0.
TEST(SaveListTest, WritesAndClearsSaved) {
  CoreFixture f;
  f.files.Contents(kHostsPath) = "10.0.0.1 x\n";
  f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
  MakeUnsaved(f);
  f.core.RunToolbarCommand(ToolbarCommand::kSave);
  EXPECT_EQ(f.core.Saved(), 0);
  EXPECT_EQ(f.files.writes, 1);
  EXPECT_EQ(f.files.Contents(kHostsPath), "10.0.0.1 x\n10.9.9.9  unsaved.example\n");
  EXPECT_TRUE(f.messages.shown.empty());
}

// A save writes even when nothing in the list changed, and still clears Saved.
TEST(SaveListTest, AnUnchangedListIsStillWritten) {
  CoreFixture f;
  f.files.Contents(kHostsPath) = "10.0.0.1 x\n";
  f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
  f.core.RunToolbarCommand(ToolbarCommand::kSave);
  EXPECT_EQ(f.files.writes, 1);
  EXPECT_EQ(f.core.Saved(), 0);
}

// After a failed write, Saved stays 1, the list keeps the unsaved entry, and one critical message
// is shown.
TEST(SaveListTest, AFailedWriteKeepsSaved) {
  CoreFixture f;
  f.files.fail_writes = true;
  f.SetHosts({"10.0.0.1  a"});
  MakeUnsaved(f);
  f.core.RunToolbarCommand(ToolbarCommand::kSave);
  EXPECT_EQ(f.core.Saved(), 1);
  ASSERT_EQ(f.messages.shown.size(), 1u);
  EXPECT_EQ(f.messages.shown[0].flags, kMbOkCritical);
  EXPECT_EQ(f.Hosts(), std::vector<std::string>({"10.0.0.1  a", "10.9.9.9  unsaved.example"}));
}

// The refresh shows list1, hides list2, sets the frame caption and enables go. It leaves the
// staging list alone and keeps Saved at 1 even though the list was read again.
TEST(RefreshListTest, ShowsTheHostsListAndReadsTheFileAgain) {
  CoreFixture f;
  f.SetHosts({"listed"});
  MakeUnsaved(f);
  f.files.Contents(kHostsPath) = "10.0.0.1 x\n";
  f.list1.visible = false;
  f.list2.visible = true;
  f.go.enabled = false;
  f.core.Staging().Append("staged.example");
  f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
  EXPECT_FALSE(f.list2.visible);
  EXPECT_TRUE(f.list1.visible);
  EXPECT_EQ(f.frame1.caption, kCaptionHosts);
  EXPECT_TRUE(f.go.enabled);
  EXPECT_EQ(f.Hosts(), std::vector<std::string>{"10.0.0.1 x"});
  EXPECT_EQ(f.Staged(), std::vector<std::string>({"staged.example"}));
  EXPECT_EQ(f.core.Saved(), 1);
  EXPECT_TRUE(f.messages.shown.empty());
}

TEST(RefreshListTest, MissingFileEmptiesTheList) {
  CoreFixture f;
  f.SetHosts({"a", "b"});
  // Removing the entry from the fake's map makes the file missing.
  f.files.files.erase(FakeFileSystem::Key(kHostsPath));
  f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
  EXPECT_TRUE(f.Hosts().empty());
  EXPECT_EQ(f.messages.shown, std::vector<ShownMessage>{kNotFound});
}

// The exit puts a hosts file kept under the aside name back, as the start-up
// does (the real files' test below).
TEST(RecoverAsideFileTest, MovesTheAsideFileBackWhenNoHostsFileExists) {
  CoreFixture f;
  // The aside file is named kAsidePath; there is no hosts file, so the exit simply moves it back.
  f.files.Contents(kAsidePath) = "aside\n";
  f.core.RunToolbarCommand(ToolbarCommand::kExit);
  EXPECT_FALSE(f.files.Exists(kAsidePath));
  EXPECT_EQ(f.files.Contents(kHostsPath), "aside\n");
}

// Another program made a new hosts file while the user's was aside: the two
// are merged, the user's lines first, and the aside file goes.
TEST(RecoverAsideFileTest, MergesWithAHostsFileMadeMeanwhile) {
  CoreFixture f;
  f.files.Contents(kAsidePath) = "127.0.0.1 localhost\r\n10.0.0.1 mine\r\n";
  f.files.Contents(kHostsPath) = "127.0.0.1 localhost\n10.8.0.1 vpn.internal\n";
  f.core.RunToolbarCommand(ToolbarCommand::kExit);
  EXPECT_FALSE(f.files.Exists(kAsidePath));
  // Worked: the aside lines come first with their CR LF ends, then only the hosts file's line that
  // they lack, with its LF. The localhost line in both is kept once.
  EXPECT_EQ(f.files.Contents(kHostsPath),
            "127.0.0.1 localhost\r\n10.0.0.1 mine\r\n10.8.0.1 vpn.internal\n");
  ASSERT_EQ(f.messages.shown.size(), 1u);
  EXPECT_EQ(f.messages.shown[0].flags, kMbOkInformation);
  EXPECT_EQ(f.messages.shown[0].title, kAppTitle);
}

// The aside file goes only once the merged file is written.
TEST(RecoverAsideFileTest, AFailedMergeKeepsBothAndSaysSo) {
  CoreFixture f;
  f.files.Contents(kAsidePath) = "10.0.0.1 mine\n";
  f.files.Contents(kHostsPath) = "10.8.0.1 vpn.internal\n";
  f.files.read_only.insert(FakeFileSystem::Key(kHostsPath));
  f.core.RunToolbarCommand(ToolbarCommand::kExit);
  EXPECT_EQ(f.files.Contents(kAsidePath), "10.0.0.1 mine\n");
  EXPECT_EQ(f.files.Contents(kHostsPath), "10.8.0.1 vpn.internal\n");
  ASSERT_EQ(f.messages.shown.size(), 1u);
  EXPECT_EQ(f.messages.shown[0].flags, kMbOkCritical);
  EXPECT_NE(f.messages.shown[0].text.find("Permission denied"), std::string::npos);
}

TEST(RecoverAsideFileTest, NothingToRecover) {
  CoreFixture f;
  f.core.RunToolbarCommand(ToolbarCommand::kExit);
  // With nothing aside, nothing is moved and no hosts file is made.
  EXPECT_TRUE(f.files.moves.empty());
  EXPECT_FALSE(f.files.Exists(kHostsPath));
}

// Saved is only ever 0 or 1: a save, a Verify all that changed nothing and
// the commands that never mark the list leave nothing to ask about.
TEST(ExitProgramTest, AsksNothingAfterWhatLeavesNothingUnsaved) {
  struct Case {
    const char* name;
    std::function<void(CoreFixture&)> before;
    int writes;
  };
  // Each case counts the writes it expects. Only the save key writes, since the Verify all finds
  // the listed address unchanged.
  const std::vector<Case> cases = {
      {"nothing done", [](CoreFixture&) {}, 0},
      {"a Manual add, then the save key",
       [](CoreFixture& f) {
         MakeUnsaved(f);
         f.core.RunToolbarCommand(ToolbarCommand::kSave);
       },
       1},
      {"a Verify all of an unchanged address",
       [](CoreFixture& f) {
         f.SetHosts({"10.1.0.9  alpha.example"});
         f.network.table["alpha.example"] = "10.1.0.9";
         f.options.selected = Option::kVerifyAll;
         f.core.RunSelectedOption();
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoreFixture f;
    c.before(f);
    // Messages from the setup are dropped, so only the exit's own must be absent.
    f.messages.shown.clear();
    f.core.RunToolbarCommand(ToolbarCommand::kExit);
    EXPECT_TRUE(f.messages.shown.empty());
    EXPECT_EQ(f.files.writes, c.writes);
    EXPECT_EQ(f.shell.ended, 1);
  }
}

// Each answer gets the same question. Only Yes writes, and Saved reads 1 afterwards in both cases.
TEST(ExitProgramTest, YesWritesNoDoesNotSavedUnchanged) {
  for (int answer : {kIdYes, kIdNo}) {
    CoreFixture f;
    MakeUnsaved(f);
    f.messages.answers.push_back(answer);
    f.core.RunToolbarCommand(ToolbarCommand::kExit);
    EXPECT_EQ(f.messages.shown,
              std::vector<ShownMessage>({{kAskToSave, kMbYesNoQuestion, kAppTitle}}));
    EXPECT_EQ(f.files.writes, answer == kIdYes ? 1 : 0);
    EXPECT_EQ(f.core.Saved(), 1);
  }
}

// A save wanted at the end that fails must not lose the changes: the
// program stays, with the list and Saved as they were, and nothing is moved.
TEST(ExitProgramTest, AFailedSaveAtTheEndKeepsTheProgramRunning) {
  // Both ways out are tried. closed starts true so that the toolbar exit, which returns nothing,
  // passes the check below, while CloseFrame must return false to keep the frame open.
  for (bool frame_close : {false, true}) {
    CoreFixture f;
    MakeUnsaved(f, "alpha.example", "10.0.0.1");
    f.files.fail_writes = true;
    f.messages.answers.push_back(kIdYes);
    bool closed = true;
    if (frame_close) {
      closed = f.core.CloseFrame();
    } else {
      f.core.RunToolbarCommand(ToolbarCommand::kExit);
    }
    // Two messages: the question answered Yes, then the write's failure.
    EXPECT_EQ(f.messages.shown.size(), 2u) << frame_close;  // the question, then the reason
    EXPECT_EQ(f.messages.shown.back().flags, kMbOkCritical);
    // No shell event at all, so neither "helpquit" nor "end" happened.
    EXPECT_TRUE(f.shell.events.empty()) << frame_close;
    EXPECT_TRUE(f.files.moves.empty());
    EXPECT_EQ(closed, !frame_close);
    EXPECT_EQ(f.core.Saved(), 1);
    EXPECT_EQ(f.Hosts(), std::vector<std::string>({"10.0.0.1  alpha.example"}));
  }
}

TEST(ExitProgramTest, SavedZeroEndsWithoutAQuestion) {
  CoreFixture f;
  f.core.RunToolbarCommand(ToolbarCommand::kExit);
  EXPECT_TRUE(f.messages.shown.empty());
  EXPECT_EQ(f.files.writes, 0);
  EXPECT_TRUE(f.files.moves.empty());  // nothing was aside
  EXPECT_EQ(f.shell.events, std::vector<std::string>({"end"}));
}

TEST(ExitProgramTest, SavedOneYesWritesThenMovesThenEnds) {
  CoreFixture f;
  MakeUnsaved(f, "alpha.example", "10.0.0.1");
  f.messages.answers.push_back(kIdYes);
  // Runs when the question is shown: by then nothing has been moved and the program has not ended,
  // so the question comes first.
  f.messages.on_show = [&] {
    EXPECT_TRUE(f.files.moves.empty());
    EXPECT_EQ(f.shell.ended, 0);
  };
  f.core.RunToolbarCommand(ToolbarCommand::kExit);
  EXPECT_EQ(f.messages.Texts(), std::vector<std::string>({kAskToSave}));
  EXPECT_EQ(f.files.Contents(kHostsPath), "10.0.0.1  alpha.example\n");
  EXPECT_EQ(f.shell.events, std::vector<std::string>({"end"}));
}

TEST(ExitProgramTest, SavedOneNoWritesNothing) {
  CoreFixture f;
  MakeUnsaved(f);
  f.messages.answers.push_back(kIdNo);
  f.core.RunToolbarCommand(ToolbarCommand::kExit);
  EXPECT_EQ(f.messages.Texts(), std::vector<std::string>({kAskToSave}));
  EXPECT_EQ(f.files.writes, 0);
  // Answering No means the missing hosts file is never created.
  EXPECT_FALSE(f.files.Exists(kHostsPath));
  EXPECT_EQ(f.shell.ended, 1);
}

TEST(ExitProgramTest, PutsAnAsideFileBack) {
  CoreFixture f;
  f.files.Contents(kAsidePath) = "aside\n";
  f.core.RunToolbarCommand(ToolbarCommand::kExit);
  EXPECT_EQ(f.files.Contents(kHostsPath), "aside\n");
  EXPECT_FALSE(f.files.Exists(kAsidePath));
  EXPECT_EQ(f.shell.ended, 1);
}

TEST(ExitProgramTest, MergesAnAsideFileWithAHostsFileMadeMeanwhile) {
  CoreFixture f;
  f.files.Contents(kHostsPath) = "hosts\n";
  f.files.Contents(kAsidePath) = "aside\n";
  f.core.RunToolbarCommand(ToolbarCommand::kExit);
  EXPECT_EQ(f.messages.shown.size(), 1u);
  // The aside lines come first, then the line of the hosts file that was made meanwhile; one
  // message tells of the merge.
  EXPECT_EQ(f.files.Contents(kHostsPath),
            std::string("aside") + "\n" + std::string("hosts") + "\n");
  EXPECT_FALSE(f.files.Exists(kAsidePath));
  EXPECT_EQ(f.shell.ended, 1);
}

TEST(FormUnloadTest, AsksLikeTheExitThenMovesBackQuitsHelpAndEnds) {
  CoreFixture f;
  f.files.Contents(kAsidePath) = "aside\n";
  MakeUnsaved(f);
  f.messages.answers.push_back(kIdNo);
  // CloseFrame returns true to let the frame close. The events show help quitting before the end.
  EXPECT_TRUE(f.core.CloseFrame());
  EXPECT_EQ(f.messages.Texts(), std::vector<std::string>({kAskToSave}));
  EXPECT_EQ(f.files.writes, 0);
  EXPECT_EQ(f.files.Contents(kHostsPath), "aside\n");
  EXPECT_EQ(f.shell.events, std::vector<std::string>({"helpquit", "end"}));
}

TEST(FormUnloadTest, YesWritesTheList) {
  CoreFixture f;
  MakeUnsaved(f, "alpha.example", "10.0.0.1");
  f.messages.answers.push_back(kIdYes);
  EXPECT_TRUE(f.core.CloseFrame());
  EXPECT_EQ(f.files.Contents(kHostsPath), "10.0.0.1  alpha.example\n");
  EXPECT_EQ(f.shell.events, std::vector<std::string>({"helpquit", "end"}));
}

TEST(FormUnloadTest, SavedZeroAsksNothing) {
  CoreFixture f;
  EXPECT_TRUE(f.core.CloseFrame());
  EXPECT_TRUE(f.messages.shown.empty());
  EXPECT_TRUE(f.files.moves.empty());  // nothing was aside
  EXPECT_EQ(f.shell.events, std::vector<std::string>({"helpquit", "end"}));
}

// ---------------------------------------------------------------------------
// Every shape of hosts file through the window's read and save, a save that
// merges another program's line with the user's, and Verify all: the file
// comes back byte for byte, but for the lines either of them changed.

// The file's first line end, LF when it has none.
std::string FirstLineEnd(const std::string& bytes) {
  // Worked: "a\r\nb" gives CR LF. "a\rb\n" finds the CR first, but "\rb" is not CR LF, so it gives
  // LF. "a\rb" has no LF at all, so it gives CR, and an empty file gives LF.
  const std::size_t at = bytes.find_first_of("\r\n");
  if (at == std::string::npos) return "\n";
  if (bytes[at] == '\n') return "\n";
  if (bytes.find('\n') == std::string::npos) return "\r";
  return bytes.compare(at, 2, "\r\n") == 0 ? "\r\n" : "\n";
}

// The bytes with the address of each line of host replaced: the address
// word before host (blanks and tabs between), where host ends its word (at
// white space, a carriage return within a line too, or a "#").
std::string WithMovedAddress(std::string bytes, const std::string& host, const std::string& from,
                             const std::string& to) {
  for (std::size_t at = bytes.find(host); at != std::string::npos; at = bytes.find(host, at + 1)) {
    const std::size_t after = at + host.size();
    const bool word_ends = after == bytes.size() ||
                           std::string_view(" \t\n\v\f\r#").find(bytes[after]) != std::string::npos;
    std::size_t start = at;
    while (start > 0 && (bytes[start - 1] == ' ' || bytes[start - 1] == '\t')) --start;
    if (!word_ends || start == at || start < from.size() ||
        bytes.compare(start - from.size(), from.size(), from) != 0) {
      continue;
    }
    bytes.replace(start - from.size(), from.size(), to);
  }
  return bytes;
}

class ShapesTest : public ::testing::TestWithParam<HostsShape> {
 protected:
  // Every shape is read by a refresh before each test, so each test starts from the list as read.
  ShapesTest() : bytes_(GetParam().bytes()) {
    f_.files.Contents(kHostsPath) = bytes_;
    f_.core.RunToolbarCommand(ToolbarCommand::kRefresh);
  }
  // Compared without printing a file of 30 MB.
  void ExpectFile(const std::string& expected) {
    const std::string& got = f_.files.Contents(kHostsPath);
    if (got == expected) return;
    // Finds the first differing byte and prints 60 bytes of each side, starting 20 before it.
    const std::size_t at =
        std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first - got.begin();
    ADD_FAILURE() << "the file differs at byte " << at << ": "
                  << ::testing::PrintToString(got.substr(at > 20 ? at - 20 : 0, 60)) << " for "
                  << ::testing::PrintToString(expected.substr(at > 20 ? at - 20 : 0, 60));
  }

  const std::string bytes_;
  CoreFixture f_;
};

TEST_P(ShapesTest, ReadThenSaveWritesTheSameBytes) {
  f_.core.RunToolbarCommand(ToolbarCommand::kSave);
  // Saved twice to show the first save leaves nothing that a second would change.
  ExpectFile(bytes_);
  f_.core.RunToolbarCommand(ToolbarCommand::kSave);
  ExpectFile(bytes_);
  EXPECT_TRUE(f_.messages.shown.empty());
}

TEST_P(ShapesTest, AMergingSaveChangesOnlyTheLinesAddedOnEitherSide) {
  const std::string end = FirstLineEnd(bytes_);
  // The entry is added in the program; then the file on disk is changed by putting another
  // program's line in front.
  ManualAdd(f_, "mine.example", "10.0.0.9");
  const std::string theirs = "10.8.0.1 vpn.internal  # added by vpn" + end;
  f_.files.Contents(kHostsPath) = theirs + bytes_;
  f_.core.RunToolbarCommand(ToolbarCommand::kSave);
  // A last line without a line end gains one when an entry follows it.
  const bool ended = bytes_.empty() || bytes_.back() == '\n' || bytes_.back() == '\r';
  ExpectFile(theirs + bytes_ + (ended ? "" : end) + "10.0.0.9  mine.example" + end);
}

TEST_P(ShapesTest, VerifyAllChangesOnlyTheAddressesThatMoved) {
  std::string expected = bytes_;
  // The expected file moves only the addresses of these two hosts, to what ShapeAnswers' table
  // gives for them.
  expected = WithMovedAddress(expected, "a.example", "10.0.0.1", "10.9.9.9");
  expected = WithMovedAddress(expected, "glued.example", "10.20.30.40", "10.20.30.41");
  for (const auto& [name, address] : ShapeAnswers()) f_.network.table[name] = address;
  f_.options.selected = Option::kVerifyAll;
  f_.core.ChooseVerifyAll();
  f_.core.RunSelectedOption();
  // Only a run that changed an address leaves changes to save.
  EXPECT_EQ(f_.core.Saved(), expected == bytes_ ? 0 : 1);
  // Following other programs' changes holds only when the Verify all changed nothing.
  EXPECT_EQ(FollowsOtherPrograms(f_), expected == bytes_);
  f_.core.RunToolbarCommand(ToolbarCommand::kSave);
  ExpectFile(expected);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShapesTest, ::testing::ValuesIn(HostsShapes()), HostsShapeName);

// A blocklist of a million lines (29 MB): the save no longer grows it.
TEST(LargeFileTest, AMillionLineBlocklistReadAndSavedIsTheSameFile) {
  const std::string bytes = ShapeBlocklist();
  CoreFixture f;
  f.files.Contents(kHostsPath) = bytes;
  f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
  // Each of the million lines becomes one entry.
  ASSERT_EQ(f.core.Hosts().Count(), 1'000'000u);
  f.core.RunToolbarCommand(ToolbarCommand::kSave);
  // EXPECT_TRUE on == avoids printing 29 MB when the files differ.
  EXPECT_TRUE(f.files.Contents(kHostsPath) == bytes);
  EXPECT_TRUE(f.messages.shown.empty());
}

// ---------------------------------------------------------------------------
// Real files: the core over PosixFileSystem with the Windows directory
// mapped to a temporary directory.

class RealFilesTest : public ::testing::Test {
 protected:
  // Members start in declaration order: dir_ exists before env_ points TARVOLIN_WINDOWS_DIR at it,
  // and core_ is built last over files_. Reordering the members would break this.
  RealFilesTest()
      : env_("TARVOLIN_WINDOWS_DIR", dir_.path()),
        core_(f_.Controls(), f_.Services({.files = &files_})) {}

  std::vector<std::string> List() {
    std::vector<std::string> v;
    for (std::size_t i = 0; i < core_.Hosts().Count(); ++i) v.push_back(core_.Hosts().At(i));
    return v;
  }
  // The real path on disk; HostsPath() still reports kHostsPath, while save failures name this
  // path.
  std::string HostsFile() const { return dir_ / "hosts"; }

  TempDir dir_;
  ScopedEnv env_;
  CoreFixture f_;  // its controls, messages and shell; its file system is unused
  platform::PosixFileSystem files_;
  MainCore core_;
};

// The caller's list function reads the list, so the same steps serve any core. The add and delete
// make Saved 1 without changing the list, and the file must then come back byte for byte, twice.
void RoundTrip(FakeControls& c, MainCore& core, const std::string& path, const std::string& bytes,
               const std::function<std::vector<std::string>()>& list) {
  WriteBytes(path, bytes);
  core.StartUp();
  const auto first = list();
  // An entry added and deleted again leaves the list as read, but unsaved
  // (the Delete's question is not kept).
  MakeUnsaved(c, core);
  // MakeUnsaved's entry is the last one, so deleting it leaves the list as read.
  core.PickEntry(core.Hosts().Count() - 1);
  c.options.selected = Option::kDelete;
  c.messages.answers.push_back(kIdYes);
  const std::size_t shown = c.messages.shown.size();
  core.RunSelectedOption();
  // Drops the delete's question, so callers can require that no message was shown.
  c.messages.shown.resize(shown);
  ASSERT_EQ(list(), first);
  ASSERT_EQ(core.Saved(), 1);
  core.RunToolbarCommand(ToolbarCommand::kSave);
  EXPECT_EQ(core.Saved(), 0);
  EXPECT_TRUE(ReadBytes(path) == bytes) << "a save gives back the bytes read";
  core.RunToolbarCommand(ToolbarCommand::kRefresh);
  EXPECT_EQ(list(), first) << "a second read gives the same list";
  core.RunToolbarCommand(ToolbarCommand::kSave);
  EXPECT_TRUE(ReadBytes(path) == bytes) << "a second save changes nothing";
}

class RoundTripTest : public RealFilesTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RoundTripTest, ReadThenSaveGivesBackTheSameBytes) {
  const std::string bytes = DataFile(GetParam());
  // An empty string is taken to mean the fixture file was not found.
  ASSERT_FALSE(bytes.empty()) << "fixture " << GetParam() << " missing";
  RoundTrip(f_, core_, HostsFile(), bytes, [this] { return List(); });
  EXPECT_TRUE(f_.messages.shown.empty());
  EXPECT_EQ(core_.HostsPath(), kHostsPath);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RoundTripTest,
                         ::testing::Values("linux_hosts", "windows_hosts", "bom_hosts"));

TEST_F(RealFilesTest, FixturesReadAsLinesNotFields) {
  WriteBytes(HostsFile(), DataFile("windows_hosts"));
  core_.StartUp();
  const auto list = List();
  // 18 lines in all: a comment stays whole, a quoted address with a comma stays as written, and
  // the last line is empty.
  ASSERT_EQ(list.size(), 18u);
  EXPECT_EQ(list[5], "# Additionally, comments (like these) may be put on lines of their own or");
  EXPECT_EQ(list[15], "   \"10.0.0.1\",  quoted.example");
  EXPECT_EQ(list[17], "");
  EXPECT_EQ(ReadBytes(HostsFile()).substr(0, 10), "# Sample h");

  // After a refresh, the fixture file is swapped and refreshed again.
  core_.RunToolbarCommand(ToolbarCommand::kRefresh);
  WriteBytes(HostsFile(), DataFile("bom_hosts"));
  core_.RunToolbarCommand(ToolbarCommand::kRefresh);
  ASSERT_EQ(List().size(), 3u);
  // The byte order mark stays part of the first line's text.
  EXPECT_EQ(List()[0],
            "\xEF\xBB\xBF"
            "127.0.0.1 localhost");
  EXPECT_EQ(List()[2], "  ::1 localhost");
}

TEST_F(RealFilesTest, AFileWithoutAFinalLineEndGainsOneOnlyBeforeAnAppendedEntry) {
  WriteBytes(HostsFile(), "10.0.0.1 a\r\n\t10.0.0.2 b");
  core_.StartUp();
  core_.RunToolbarCommand(ToolbarCommand::kSave);
  // Nothing was appended, so the last line still has no line end.
  EXPECT_EQ(ReadBytes(HostsFile()), "10.0.0.1 a\r\n\t10.0.0.2 b");
  core_.Hosts().Append("10.0.0.3  c");
  core_.RunToolbarCommand(ToolbarCommand::kSave);
  // The append gives the last line the file's first line end, CR LF, and the entry gets one too.
  EXPECT_EQ(ReadBytes(HostsFile()), "10.0.0.1 a\r\n\t10.0.0.2 b\r\n10.0.0.3  c\r\n");
}

// A file of over a megabyte, read a piece at a time, that another program
// appends to (the old end in the middle of a piece and of a line, CR LF
// split between two appends), then changes near its start: each time the
// list is what a read of the whole file gives, and it is read whole again
// only after the change.
TEST_F(RealFilesTest, FollowsAGrowingFileReadInPieces) {
  std::string bytes;
  for (int i = 0; bytes.size() < 1'100'000; ++i) {
    bytes += "0.0.0.0 tracker" + std::to_string(i) + ".example.net\r\n";
  }
  bytes += "10.0.0.1 a.te";
  WriteBytes(HostsFile(), bytes);
  core_.StartUp();
  struct Resets : ListObserver {
    int resets = 0;
    void OnReset() override { ++resets; }
    void OnAppended(std::size_t, std::size_t) override {}
    void OnReplaced(std::size_t) override {}
    void OnRemoved(std::size_t) override {}
  } observer;
  core_.Hosts().SetObserver(&observer);
  // A second core over the same real file, started fresh, gives what a read of the whole file
  // lists.
  const auto whole = [this] {
    CoreFixture other;
    MainCore reader(other.Controls(), other.Services({.files = &files_}));
    reader.StartUp();
    std::vector<std::string> v;
    for (std::size_t i = 0; i < reader.Hosts().Count(); ++i) v.push_back(reader.Hosts().At(i));
    return v;
  };
  // "st\r" ends the cut-off line with a CR whose LF comes in the next append; each change must
  // match a whole read without a reset.
  for (const char* more : {"st\r", "\n10.8.0.1 vpn.internal\r\n", "\t10.8.0.2 b.test\r\n"}) {
    std::ofstream(HostsFile(), std::ios::binary | std::ios::app) << more;
    core_.HostsFileChanged();
    EXPECT_EQ(List(), whole()) << more;
  }
  EXPECT_EQ(observer.resets, 0);
  EXPECT_EQ(List().back(), "\t10.8.0.2 b.test");

  bytes = ReadBytes(HostsFile());
  bytes[8] = 'x';
  WriteBytes(HostsFile(), bytes + "10.8.0.3 c.test\r\n");
  core_.HostsFileChanged();
  EXPECT_EQ(observer.resets, 1);
  EXPECT_EQ(List(), whole());
  EXPECT_EQ(List().front(), "0.0.0.0 xracker0.example.net");
  // Unhooks the observer before it goes out of scope.
  core_.Hosts().SetObserver(nullptr);
  EXPECT_TRUE(f_.messages.shown.empty());
}

TEST_F(RealFilesTest, TwoHundredThousandLines) {
  std::string bytes;
  // About 48 bytes per line are reserved, so the string does not grow again and again.
  bytes.reserve(200000 * 48);
  // One line in ten is a long comment, one is empty, one starts with a tab; the rest are plain
  // entries.
  for (int i = 0; i < 200000; ++i) {
    switch (i % 10) {
      case 0:
        bytes += "# block " + std::to_string(i) +
                 ", ads and trackers, a comment longer than fifty-two characters\n";
        break;
      case 1:
        bytes += "\n";
        break;
      case 2:
        bytes += "\t0.0.0.0\tads" + std::to_string(i) + ".example.com\n";
        break;
      default:
        bytes += "0.0.0.0 tracker" + std::to_string(i) + ".example.net\n";
        break;
    }
  }
  RoundTrip(f_, core_, HostsFile(), bytes, [this] { return List(); });
  EXPECT_EQ(core_.Hosts().Count(), 200000u);
}

TEST_F(RealFilesTest, LocateFindsTheHostsFileAndNeverEmptiesIt) {
  WriteBytes(HostsFile(), "10.0.0.1 keep\n");
  core_.StartUp();
  EXPECT_EQ(core_.HostsPath(), kHostsPath);
  EXPECT_EQ(ReadBytes(HostsFile()), "10.0.0.1 keep\n");
}

TEST_F(RealFilesTest, LocateCreatesAMissingHostsFile) {
  core_.StartUp();
  EXPECT_EQ(core_.HostsPath(), "c:\\windows\\hosts");
  EXPECT_TRUE(PathExists(HostsFile()));
  EXPECT_EQ(ReadBytes(HostsFile()), "");
  core_.RunToolbarCommand(ToolbarCommand::kRefresh);
  EXPECT_TRUE(List().empty());
  EXPECT_TRUE(f_.messages.shown.empty());
}

TEST_F(RealFilesTest, ADirectoryNamedHostsIsReportedOnReadAndSave) {
  // A directory stands where the file should be; the read reports it as not found, and the save
  // gives the file system's reason.
  ASSERT_EQ(mkdir(HostsFile().c_str(), 0755), 0);
  core_.StartUp();
  EXPECT_EQ(f_.messages.shown, std::vector<ShownMessage>{kNotFound});
  MakeUnsaved(f_, core_, "alpha.example", "10.0.0.1");
  core_.RunToolbarCommand(ToolbarCommand::kSave);
  ASSERT_EQ(f_.messages.shown.size(), 2u);
  EXPECT_EQ(f_.messages.shown[1].text,
            "The hosts file " + HostsFile() + " could not be saved: Is a directory");
  EXPECT_EQ(core_.Saved(), 1);
}

TEST_F(RealFilesTest, MissingDirectory) {
  // core_ already exists, yet the save names gone/hosts, so the directory is taken from the
  // environment after construction.
  ScopedEnv missing("TARVOLIN_WINDOWS_DIR", dir_ / "gone");
  core_.StartUp();
  EXPECT_EQ(f_.messages.shown, std::vector<ShownMessage>{kNotFound});
  EXPECT_TRUE(List().empty());
  MakeUnsaved(f_, core_, "alpha.example", "10.0.0.1");
  core_.RunToolbarCommand(ToolbarCommand::kSave);
  ASSERT_EQ(f_.messages.shown.size(), 2u);
  EXPECT_EQ(f_.messages.shown[1],
            (ShownMessage{"The hosts file " + dir_.path() +
                              "/gone/hosts could not be saved: No such file or directory",
                          kMbOkCritical, kAppTitle}));
  EXPECT_EQ(core_.Saved(), 1);
  EXPECT_EQ(List(), std::vector<std::string>({"10.0.0.1  alpha.example"}));
  // The save made nothing in the temporary directory, not even the missing gone directory.
  EXPECT_EQ(dir_.Names(), std::set<std::string>());
}

TEST_F(RealFilesTest, ReadOnlyFileAndUnreadableFile) {
  // Under root the file belongs to root and the child runs as another user.
  const bool root = geteuid() == 0;
  WriteBytes(HostsFile(), "10.0.0.1 a\n");
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  // Under root, 0644 leaves the root-owned file read-only for the unprivileged child; otherwise
  // 0444 makes it read-only for the owner.
  ASSERT_EQ(chmod(HostsFile().c_str(), root ? 0644 : 0444), 0);
  const std::string result = RunUnprivileged([&] {
    core_.StartUp();
    MakeUnsaved(f_, core_, "bravo.example", "10.0.0.2");
    core_.RunToolbarCommand(ToolbarCommand::kSave);
    std::string out;
    for (const auto& m : f_.messages.shown)
      out += m.text + "|" + std::to_string(m.flags) + "|" + m.title + "\n";
    // The count of 2 is the read line and the unsaved entry, still in the list after the failed
    // save.
    out += "saved=" + std::to_string(core_.Saved()) +
           " count=" + std::to_string(core_.Hosts().Count());
    return out;
  });
  EXPECT_EQ(result, "The hosts file " + HostsFile() +
                        " could not be saved: Permission denied|16|Tarvolin\nsaved=1 count=2");
  EXPECT_EQ(ReadBytes(HostsFile()), "10.0.0.1 a\n");
  // Only the hosts file is in the directory, so the failed save left no other file beside it.
  EXPECT_EQ(dir_.Names(), std::set<std::string>({"hosts"}));

  // Write-only for the child, so the read fails and shows the not-found message with the title
  // "0".
  ASSERT_EQ(chmod(HostsFile().c_str(), root ? 0600 : 0200), 0);
  const std::string unreadable = RunUnprivileged([&] {
    core_.Hosts().Clear();
    core_.StartUp();
    return f_.messages.shown.empty()
               ? std::string("none")
               : f_.messages.shown.back().text + "|" + f_.messages.shown.back().title;
  });
  EXPECT_EQ(unreadable, "The hosts file could not be found|0");
}

TEST_F(RealFilesTest, ReadOnlyDirectory) {
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  // Under root the child is another user, and 0755 already denies it writes; otherwise 0555 takes
  // them away from the owner.
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(dir_.path().c_str(), 0555), 0);
  }
  const std::string result = RunUnprivileged([&] {
    core_.StartUp();  // cannot create: the read reports it
    MakeUnsaved(f_, core_, "bravo.example", "10.0.0.2");
    core_.RunToolbarCommand(ToolbarCommand::kSave);
    std::string out;
    for (const auto& m : f_.messages.shown) out += m.text + "\n";
    return out + "saved=" + std::to_string(core_.Saved());
  });
  EXPECT_EQ(result, "The hosts file could not be found\nThe hosts file " + HostsFile() +
                        " could not be saved: Permission denied\nsaved=1");
  // Neither the start-up nor the save created anything in the directory.
  EXPECT_EQ(dir_.Names(), std::set<std::string>());
}

TEST_F(RealFilesTest, ExitPutsTheAsideFileBack) {
  // The aside file sits in the Windows directory under the name host.
  WriteBytes(dir_ / "host", "aside\n");
  core_.RunToolbarCommand(ToolbarCommand::kExit);
  EXPECT_EQ(ReadBytes(HostsFile()), "aside\n");
  EXPECT_FALSE(PathExists(dir_ / "host"));
  EXPECT_EQ(f_.shell.ended, 1);
}

TEST_F(RealFilesTest, RecoveryMovesBackOrMergesButNeverReplacesAHostsFile) {
  WriteBytes(dir_ / "host", "aside\n");
  // The start-up recovers the aside file as the exit does.
  core_.StartUp();
  EXPECT_EQ(ReadBytes(HostsFile()), "aside\n");
  EXPECT_FALSE(PathExists(dir_ / "host"));

  WriteBytes(dir_ / "host", "aside\n");
  WriteBytes(HostsFile(), "hosts\n");
  core_.StartUp();
  // With both present, the start-up merges them, aside lines first, rather than replacing the
  // hosts file.
  EXPECT_EQ(ReadBytes(HostsFile()), std::string("aside") + "\n" + std::string("hosts") + "\n");
  EXPECT_FALSE(PathExists(dir_ / "host"));
}

}  // namespace
}  // namespace tarvolin::testing
