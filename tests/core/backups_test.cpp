// Backups of the hosts file: their names, when a write keeps one, the limits,
// and the restore, on the in-memory fakes.
#include "core/backups.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fake_backups.h"
#include "tests/support/fakes.h"
#include "tests/support/texts.h"

namespace tarvolin::testing {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kBefore = "127.0.0.1 localhost\r\n10.0.0.1 a.test\r\n";

TEST(BackupNameTest, NamesTheMomentInUtcAndReadsItBack) {
  EXPECT_EQ(BackupName(kNoon), "hosts-20261213T120000Z.gz");
  EXPECT_EQ(BackupName(0), "hosts-19700101T000000Z.gz");
  EXPECT_EQ(BackupName(951782399), "hosts-20000228T235959Z.gz");
  EXPECT_EQ(BackupTime("hosts-20261213T120000Z.gz"), std::optional<int64_t>(kNoon));
  EXPECT_EQ(BackupTime(BackupName(951782399)), std::optional<int64_t>(951782399));
}

TEST(BackupNameTest, AnythingElseIsNoBackup) {
  for (const char* name :
       {"", "hosts", "hosts-20261213T120000Z", "hosts-20261213T120000Z.gz.tmp",
        ".hosts-20261213T120000Z.gz.a1b2c3", "../hosts-20261213T120000Z.gz",
        "dir/hosts-20261213T12000Z.gz", "hosts-20261313T120000Z.gz", "hosts-20260230T120000Z.gz",
        "hosts-20261213T240000Z.gz", "hosts-20261213T126000Z.gz", "hosts-2026121xT120000Z.gz",
        "hosts-20261213 120000Z.gz", "HOSTS-20261213T120000Z.gz"}) {
    EXPECT_FALSE(IsBackupName(name)) << name;
  }
}

TEST(CountLinesTest, LinesAsTheListReadsThem) {
  EXPECT_EQ(CountLines(""), 0u);
  EXPECT_EQ(CountLines("a"), 1u);
  EXPECT_EQ(CountLines("a\n"), 1u);
  EXPECT_EQ(CountLines("a\r\nb\r\n"), 2u);
  EXPECT_EQ(CountLines("a\nb"), 2u);
  EXPECT_EQ(CountLines("a\rb\r"), 2u);
  EXPECT_EQ(CountLines("a\rb\nc"), 2u);  // with any LF, a CR ends no line
}

// ---------------------------------------------------------------------------
// Keeping a backup and the limits.

TEST(KeepBackupTest, TheNewestHoldingTheSameBytesIsEnough) {
  FakeBackupStore store;
  int64_t now = kNoon;
  Backups backups(store, [&now] { return now; });
  std::string name;
  ASSERT_TRUE(backups.Keep(kBefore, name).ok);
  EXPECT_EQ(name, "hosts-20261213T120000Z.gz");
  now += 60;
  ASSERT_TRUE(backups.Keep(kBefore, name).ok);
  EXPECT_EQ(name, "hosts-20261213T120000Z.gz");
  EXPECT_EQ(store.backups.size(), 1u);
  // Other bytes in the same second, or with the clock set back, still sort
  // after the newest.
  ASSERT_TRUE(backups.Keep("other\n", name).ok);
  now -= 3600;
  ASSERT_TRUE(backups.Keep("third\n", name).ok);
  EXPECT_THAT(store.Names(), ElementsAre("hosts-20261213T120000Z.gz", "hosts-20261213T120100Z.gz",
                                         "hosts-20261213T120101Z.gz"));
  EXPECT_EQ(store.backups["hosts-20261213T120101Z.gz"].bytes, "third\n");
}

struct LimitCase {
  const char* name;
  std::vector<uint64_t> sizes;  // of the backups there, oldest first
  uint64_t new_size;
  std::size_t kept_old;  // how many of the newest old ones stay
};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class LimitsTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(LimitsTest, TheOldestGoAndNeverTheNewest) {
  const LimitCase& c = GetParam();
  FakeBackupStore store;
  for (std::size_t i = 0; i < c.sizes.size(); ++i) {
    store.backups[BackupName(kNoon - 86400 * static_cast<int64_t>(c.sizes.size() - i))] = {
        "old " + std::to_string(i), c.sizes[i]};
  }
  const std::vector<std::string> old = store.Names();
  store.next_size = c.new_size;
  Backups backups(store, [] { return kNoon; });
  std::string name;
  ASSERT_TRUE(backups.Keep("new\n", name).ok);
  std::vector<std::string> want(old.end() - static_cast<std::ptrdiff_t>(c.kept_old), old.end());
  want.push_back("hosts-20261213T120000Z.gz");
  EXPECT_EQ(store.Names(), want);
}

constexpr uint64_t kMb = uint64_t{1} << 20;
INSTANTIATE_TEST_SUITE_P(
    Cases, LimitsTest,
    ::testing::Values(LimitCase{"FewAndSmallAllStay", {100, 100, 100}, 100, 3},
                      LimitCase{"TenAlreadyTheOldestGoes", std::vector<uint64_t>(10, 100), 100, 9},
                      LimitCase{"TwelveThreeGo", std::vector<uint64_t>(12, 100), 100, 9},
                      LimitCase{"SizeTheOldestGo", {100 * kMb, 100 * kMb, 100 * kMb}, 50 * kMb, 2},
                      LimitCase{
                          "ALargeOneInTheMiddleAndAllOlderGo", {kMb, kMb, 255 * kMb, kMb}, kMb, 1},
                      LimitCase{"TheNewestStaysThoughTooLarge", {kMb, kMb}, 300 * kMb, 0}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The writes of a run.

class BackupEveryWriteTest : public ::testing::TestWithParam<WriteKind<BackupsCore>> {};

// Each way the list reaches the file keeps the file as it stood first, once.
TEST_P(BackupEveryWriteTest, TheFirstChangeOfARunKeepsTheFileBefore) {
  BackupsCore f;
  f.files.Contents(kHostsPath) = kBefore;
  f.core.ReadHostsFile();
  ManualAdd(f, "b.test", "10.0.0.2");
  GetParam().write(f);
  ASSERT_NE(f.files.Contents(kHostsPath), kBefore);
  ASSERT_THAT(f.store.Names(), ElementsAre("hosts-20261213T120000Z.gz"));
  EXPECT_EQ(f.store.backups.begin()->second.bytes, kBefore);
  EXPECT_THAT(f.messages.Texts(), Each(Not(HasSubstr("backup"))));

  // A second change of the run keeps none.
  if (GetParam().ends) return;
  const std::string first = f.files.Contents(kHostsPath);
  f.now += 10;
  ManualAdd(f, "c.test", "10.0.0.3");
  f.core.RunToolbarCommand(ToolbarCommand::kSave);
  EXPECT_NE(f.files.Contents(kHostsPath), first);
  EXPECT_EQ(f.store.backups.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BackupEveryWriteTest,
                         ::testing::ValuesIn(EveryWriteKind<BackupsCore>()),
                         [](const ::testing::TestParamInfo<WriteKind<BackupsCore>>& info) {
                           return info.param.name;
                         });

TEST(BackupWriteTest, NoneWhereTheWriteOrTheNewestChangesNothing) {
  BackupsCore f;
  const std::string filled = std::string("127.0.0.1 localhost") + "\n";
  f.files.Contents(kHostsPath) = filled;
  f.core.ReadHostsFile();
  // The save of an unchanged list writes the same bytes.
  f.core.RunToolbarCommand(ToolbarCommand::kSave);
  EXPECT_TRUE(f.store.backups.empty());
  // The newest backup holds the file already.
  f.store.backups["hosts-20261201T000000Z.gz"] = {filled, 20};
  ManualAdd(f, "b.test", "10.0.0.2");
  f.core.RunToolbarCommand(ToolbarCommand::kSave);
  EXPECT_THAT(f.files.Contents(kHostsPath), HasSubstr("b.test"));
  EXPECT_THAT(f.store.Names(), ElementsAre("hosts-20261201T000000Z.gz"));
  EXPECT_THAT(f.messages.Texts(), Each(Not(HasSubstr("backup"))));
}

TEST(BackupWriteTest, AFailedBackupStopsNoSaveAndIsToldOnce) {
  BackupsCore f;
  f.store.fail_writes = true;
  f.files.Contents(kHostsPath) = kBefore;
  f.core.ReadHostsFile();
  ManualAdd(f, "b.test", "10.0.0.2");
  f.core.RunToolbarCommand(ToolbarCommand::kSave);
  ManualAdd(f, "c.test", "10.0.0.3");
  f.core.RunToolbarCommand(ToolbarCommand::kSave);
  EXPECT_THAT(f.files.Contents(kHostsPath), HasSubstr("c.test"));
  EXPECT_EQ(f.core.Saved(), 0);
  std::vector<ShownMessage> told;
  for (const ShownMessage& m : f.messages.shown) {
    if (m.text.find("backup") != std::string::npos) told.push_back(m);
  }
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0],
            Box("No backup of the hosts file c:\\windows\\hosts could be made in "
                "/home/user/.local/state/tarvolin/backups: Not a directory. The hosts file is "
                "saved without one.",
                kMbOkExclamation));
  EXPECT_TRUE(f.store.backups.empty());
}

// A backup that cannot be made is told once the write's outcome is known,
// never before: after the outcome of a save done, or in the one message of
// a save that failed, which then says that neither was done and why.
TEST(BackupWriteTest, TheBackupIsToldAfterTheOutcome) {
  const std::string no_backup =
      " No backup of it could be made in /home/user/.local/state/tarvolin/backups either: Not a "
      "directory.";
  struct Case {
    const char* name;
    std::function<void(BackupsCore&)> set_up;
    std::vector<ShownMessage> told;
  };
  for (const Case& c : std::vector<Case>{
           {"saved without one",
            nullptr,
            {Box("No backup of the hosts file c:\\windows\\hosts could be made in "
                 "/home/user/.local/state/tarvolin/backups: Not a directory. The hosts file is "
                 "saved without one.",
                 kMbOkExclamation)}},
           {"merged, then saved without one",
            [](BackupsCore& f) { f.files.Contents(kHostsPath) += "10.8.0.1 vpn.internal\n"; },
            {Box("The hosts file had been changed by another program since Tarvolin last read "
                 "it. Both sets of changes were kept: the other program's lines and yours. The "
                 "list now shows the file as it was saved.",
                 kMbOkInformation),
             Box("No backup of the hosts file c:\\windows\\hosts could be made in "
                 "/home/user/.local/state/tarvolin/backups: Not a directory. The hosts file is "
                 "saved without one.",
                 kMbOkExclamation)}},
           {"not saved either",
            [](BackupsCore& f) { f.files.fail_writes = true; },
            {Box("The hosts file c:\\windows\\hosts could not be saved: Permission denied." +
                     no_backup,
                 kMbOkCritical)}},
           {"given up, and none either",
            [](BackupsCore& f) {
              f.files.clock_ns = 1'000'000'000'000;
              f.files.tick_ns = 100'000'000;
              f.files.during_write = [&f] { f.files.Contents(kHostsPath) += "10.8.0.2 o.test\n"; };
            },
            {Box("The hosts file c:\\windows\\hosts could not be saved: another program kept "
                 "changing it." +
                     no_backup +
                     " Your changes are still in the list; save them again in a moment.",
                 kMbOkCritical)}},
       }) {
    SCOPED_TRACE(c.name);
    BackupsCore f;
    f.store.fail_writes = true;
    f.files.Contents(kHostsPath) = kBefore;
    f.core.ReadHostsFile();
    ManualAdd(f, "b.test", "10.0.0.2");
    f.messages.shown.clear();
    if (c.set_up) c.set_up(f);
    std::vector<std::string> file_when_told;
    f.messages.on_show = [&] { file_when_told.push_back(f.files.Contents(kHostsPath)); };
    f.core.RunToolbarCommand(ToolbarCommand::kSave);
    EXPECT_EQ(f.messages.shown, c.told);
    // Every word came once the file was as the save left it.
    for (const std::string& file : file_when_told) EXPECT_EQ(file, f.files.Contents(kHostsPath));
  }
}

// A file that is not there, or holds nothing (as the start makes a new
// one), has nothing to keep: its backup would put back an empty hosts file.
TEST(BackupWriteTest, NoneOfAFileThatHoldsNothing) {
  for (const bool there : {true, false}) {
    SCOPED_TRACE(there ? "empty" : "missing");
    BackupsCore f;
    if (there) f.files.Contents(kHostsPath) = "";
    ManualAdd(f, "b.test", "10.0.0.2");
    f.core.RunToolbarCommand(ToolbarCommand::kSave);
    EXPECT_THAT(f.files.Contents(kHostsPath), HasSubstr("b.test"));
    EXPECT_TRUE(f.store.backups.empty());
    EXPECT_THAT(f.messages.Texts(), Each(Not(HasSubstr("backup"))));
  }
}

// Verify all moves the file aside and back: no change, no backup. Another
// program's lines merged in at its end change the file: the file as it
// stood right before (the other program's; every line of the user's is in
// the merged file) is kept.
TEST(BackupWriteTest, VerifyAllKeepsOneOnlyWhenItsEndMerges) {
  for (const bool other_program : {false, true}) {
    BackupsCore f;
    f.files.Contents(kHostsPath) = kBefore;
    f.core.ReadHostsFile();
    f.options.selected = Option::kVerifyAll;
    f.network.table["a.test"] = "10.0.0.1";
    const std::string theirs = "10.8.0.1 vpn.internal\n";
    f.loop.on_yield = [&] {
      if (other_program && f.files.Exists(kAsidePath)) f.files.Contents(kHostsPath) = theirs;
    };
    f.core.RunSelectedOption();
    EXPECT_FALSE(f.files.Exists(kAsidePath));
    if (!other_program) {
      EXPECT_EQ(f.files.Contents(kHostsPath), kBefore);
      EXPECT_TRUE(f.store.backups.empty());
    } else {
      EXPECT_THAT(f.files.Contents(kHostsPath), HasSubstr("vpn.internal"));
      ASSERT_EQ(f.store.backups.size(), 1u);
      EXPECT_EQ(f.store.backups.begin()->second.bytes, theirs);
    }
  }
}

// ---------------------------------------------------------------------------
// The restore.

struct RestoreFixture {
  FakeBackupStore store;
  Backups backups{store, [] { return kNoon; }};
  FakeFileSystem files;
  const std::string old_name = "hosts-20261201T080000Z.gz";
  const std::string old_bytes = "127.0.0.1 localhost\n10.0.0.1 a.test\n";
  const std::string now_bytes = "127.0.0.1 localhost\n";

  RestoreFixture() {
    store.backups[old_name] = {old_bytes, 30};
    files.Contents(kHostsPath) = now_bytes;
  }
  RestoreOutcome Restore(const std::string& name) {
    return RestoreBackup(backups, files, kHostsPath, name);
  }
};

TEST(RestoreTest, PutsTheBackupBackByteForByteAndKeepsTheFileItReplaced) {
  RestoreFixture f;
  const RestoreOutcome done = f.Restore(f.old_name);
  EXPECT_TRUE(done.ok);
  EXPECT_EQ(done.text,
            "The backup hosts-20261201T080000Z.gz was put back as the hosts file "
            "c:\\windows\\hosts. The file it replaced is kept as the backup "
            "hosts-20261213T120000Z.gz.");
  EXPECT_EQ(f.files.Contents(kHostsPath), f.old_bytes);
  EXPECT_EQ(f.store.backups["hosts-20261213T120000Z.gz"].bytes, f.now_bytes);
  // And undone.
  EXPECT_TRUE(f.Restore("hosts-20261213T120000Z.gz").ok);
  EXPECT_EQ(f.files.Contents(kHostsPath), f.now_bytes);
  // A file that holds the backup already is left as it is.
  const RestoreOutcome same = f.Restore("hosts-20261213T120000Z.gz");
  EXPECT_TRUE(same.ok);
  EXPECT_THAT(same.text, HasSubstr("holds just what the backup"));
  EXPECT_EQ(f.files.writes, 2);
}

// The oldest of ten put back: the backup of the file it replaced is the
// eleventh, and the pruning after the restore spares the one restored.
TEST(RestoreTest, TheBackupRestoredIsNeverPrunedAfterIt) {
  RestoreFixture f;
  f.store.backups.clear();
  for (int day = 10; day >= 1; --day) {
    f.store.backups[BackupName(kNoon - 86400 * day)] = {"day " + std::to_string(day) + "\n", 10};
  }
  const std::string oldest = f.store.Names().front();
  const RestoreOutcome done = f.Restore(oldest);
  EXPECT_TRUE(done.ok) << done.text;
  EXPECT_EQ(f.files.Contents(kHostsPath), "day 10\n");
  EXPECT_EQ(f.store.backups.size(), 11u);
  EXPECT_EQ(f.store.Names().front(), oldest);
  EXPECT_EQ(f.store.backups[BackupName(kNoon)].bytes, f.now_bytes);
}

// Over a file that holds nothing, nothing is kept, and the words say so.
TEST(RestoreTest, OverAnEmptyFileNoBackupIsKept) {
  RestoreFixture f;
  f.files.Contents(kHostsPath) = "";
  const RestoreOutcome done = f.Restore(f.old_name);
  EXPECT_TRUE(done.ok);
  EXPECT_EQ(done.text,
            "The backup hosts-20261201T080000Z.gz was put back as the hosts file "
            "c:\\windows\\hosts. The file it replaced held nothing; no backup of it was kept.");
  EXPECT_EQ(f.files.Contents(kHostsPath), f.old_bytes);
  EXPECT_EQ(f.store.Names(), std::vector<std::string>{f.old_name});
}

TEST(RestoreTest, AMissingHostsFileIsPutBack) {
  RestoreFixture f;
  f.files.files.clear();
  EXPECT_TRUE(f.Restore(f.old_name).ok);
  EXPECT_EQ(f.files.Contents(kHostsPath), f.old_bytes);
  EXPECT_EQ(f.store.backups.size(), 1u);
}

struct Refusal {
  const char* name;
  std::string backup;
  std::function<void(RestoreFixture&)> set_up;
  const char* why;
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class RestoreRefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(RestoreRefusalTest, ChangesNothing) {
  RestoreFixture f;
  const Refusal& r = GetParam();
  if (r.set_up) r.set_up(f);
  const auto before = f.files.files;
  const std::vector<std::string> backups_before = f.store.Names();
  const RestoreOutcome refused = f.Restore(r.backup);
  EXPECT_FALSE(refused.ok);
  EXPECT_THAT(refused.text, HasSubstr(r.why));
  EXPECT_THAT(refused.text, HasSubstr("The hosts file was not changed."));
  if (f.files.during_write) {
    EXPECT_EQ(f.files.Contents(kHostsPath), "theirs\n");
  } else {
    EXPECT_EQ(f.files.files, before);
  }
  // The backups stay as they were: the one of the file it would replace
  // goes again.
  EXPECT_EQ(f.store.Names(), backups_before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreRefusalTest,
    ::testing::Values(
        Refusal{"APath", "../hosts-20261201T080000Z.gz", nullptr, "is not the name of a backup"},
        Refusal{"NotABackupsName", "hosts", nullptr, "is not the name of a backup"},
        Refusal{"Unknown", "hosts-20261201T080001Z.gz", nullptr, "No such file or directory"},
        Refusal{"Damaged", "hosts-20261201T080000Z.gz",
                [](RestoreFixture& f) { f.store.damaged.insert(f.old_name); },
                "the backup is damaged: incorrect data check"},
        Refusal{"RightsNotGiven", "hosts-20261201T080000Z.gz",
                [](RestoreFixture& f) { f.files.fail_writes = true; }, "Permission denied"},
        Refusal{"ChangedMeanwhile", "hosts-20261201T080000Z.gz",
                [](RestoreFixture& f) {
                  f.files.during_write = [&f] { f.files.Contents(kHostsPath) = "theirs\n"; };
                },
                "another program changed it meanwhile"},
        Refusal{
            "UnreadableHostsFile", "hosts-20261201T080000Z.gz",
            [](RestoreFixture& f) { f.files.unreadable.insert(FakeFileSystem::Key(kHostsPath)); },
            "could not be read: Permission denied"},
        Refusal{"NoBackupOfTheFileItReplaces", "hosts-20261201T080000Z.gz",
                [](RestoreFixture& f) { f.store.fail_writes = true; },
                "No backup of the hosts file c:\\windows\\hosts could be made"},
        // What the rights helper refuses, the program's own write refuses too.
        Refusal{"HoldsANulByte", "hosts-20261201T080000Z.gz",
                [](RestoreFixture& f) {
                  f.store.backups[f.old_name].bytes = std::string("10.0.0.1 a\0b\n", 13);
                },
                "it holds a NUL byte, which a hosts file cannot hold."},
        Refusal{"LargerThanAHostsFileMayHold", "hosts-20261201T080000Z.gz",
                [](RestoreFixture& f) {
                  f.store.piece_size = std::size_t{16} << 20;
                  f.store.backups[f.old_name] = {std::string(std::size_t{1} << 20, '#'), 300, 257};
                },
                "it holds more than 256 MB, more than a hosts file may hold."},
        Refusal{"ReadOtherwiseTheSecondTime", "hosts-20261201T080000Z.gz",
                [](RestoreFixture& f) { f.store.read_again[f.old_name] = "10.6.6.6 other\n"; },
                "could not be put back as the hosts file c:\\windows\\hosts: it changed while it "
                "was read"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

}  // namespace
}  // namespace tarvolin::testing
