// The backups on disk: gzip files in the user's own folder, written safely,
// damage found on reading; and the core keeping them over real files.
#include "platform/backup_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/backups.h"
#include "platform/files.h"
#include "tests/support/fakes.h"
#include "tests/support/real_files.h"

namespace tarvolin::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kName = "hosts-20261213T120000Z.gz";

std::string Binary() {
  std::string bytes = "127.0.0.1 localhost\r\n";
  // Every byte value from 0 to 255 goes in after the text line, so a round trip shows the store
  // treats the content as binary and changes no byte or line ending.
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  return bytes + std::string(200000, 'x');  // more than one piece
}

int ModeOf(const std::string& path) {
  // The stat result is not checked; info starts zeroed, so a path that cannot be read gives mode 0
  // and the comparisons that follow fail.
  struct stat info {};
  stat(path.c_str(), &info);
  // Only the permission bits, including setuid, setgid and sticky, are kept; the file-type bits
  // are masked off.
  return static_cast<int>(info.st_mode & 07777);
}

TEST(BackupFolderTest, FromTheEnvironment) {
  {
    // An absolute XDG_STATE_HOME is used as it stands, and tarvolin/backups is added to it.
    ScopedEnv state("XDG_STATE_HOME", "/var/tmp/state");
    EXPECT_EQ(platform::DefaultBackupFolder(), "/var/tmp/state/tarvolin/backups");
  }
  ScopedEnv home("HOME", "/home/someone");
  // An empty value and a relative one ("state") are both passed over, and the folder falls back to
  // HOME/.local/state.
  for (const char* relative : {"", "state"}) {
    ScopedEnv state("XDG_STATE_HOME", relative);
    EXPECT_EQ(platform::DefaultBackupFolder(), "/home/someone/.local/state/tarvolin/backups");
  }
}

TEST(GzipBackupStoreTest, WritesGzipInTheUsersOwnFolderAndReadsItBack) {
  TempDir dir;
  const std::string folder = dir.path() + "/state/tarvolin/backups";
  platform::GzipBackupStore store(folder);
  std::vector<core::BackupStore::Entry> entries;
  // Listing a folder that does not exist yet succeeds and gives no entries; only Write creates the
  // folder.
  ASSERT_TRUE(store.List(entries).ok);  // no folder yet
  EXPECT_TRUE(entries.empty());

  ASSERT_TRUE(store.Write(kName, Binary()).ok);
  // Empty content still makes a readable gzip file, which reads back as "".
  ASSERT_TRUE(store.Write("hosts-20261213T120001Z.gz", "").ok);
  EXPECT_EQ(ModeOf(folder), 0700);
  // The missing parent that Write made on the way is 0700 as well, not only the last folder.
  EXPECT_EQ(ModeOf(dir.path() + "/state"), 0700);
  EXPECT_EQ(ModeOf(folder + "/" + kName), 0600);
  // gzip, as gzip itself reads it; no temporary file is left.
  EXPECT_THAT(ReadBytes(folder + "/" + kName), StartsWith("\x1f\x8b"));
  // Exactly the two backups are present, so any temporary file used while writing has been renamed
  // or removed.
  EXPECT_EQ(Names(folder), (std::set<std::string>{kName, "hosts-20261213T120001Z.gz"}));

  std::string bytes;
  ASSERT_TRUE(store.Read(kName, bytes).ok);
  EXPECT_EQ(bytes, Binary());
  ASSERT_TRUE(store.Read("hosts-20261213T120001Z.gz", bytes).ok);
  EXPECT_EQ(bytes, "");

  // Never over an existing one; other files are no backups.
  EXPECT_FALSE(store.Write(kName, "other").ok);
  ASSERT_TRUE(store.Read(kName, bytes).ok);
  EXPECT_EQ(bytes, Binary());
  WriteBytes(folder + "/notes.txt", "mine");
  // notes.txt is in the folder but is not listed, so List counts only names it takes for backups.
  ASSERT_TRUE(store.List(entries).ok);
  ASSERT_EQ(entries.size(), 2u);

  ASSERT_TRUE(store.Remove(kName).ok);
  EXPECT_FALSE(PathExists(folder + "/" + kName));
  // Remove refuses a name that is not a backup and leaves the file in place.
  EXPECT_FALSE(store.Remove("notes.txt").ok);
  EXPECT_TRUE(PathExists(folder + "/notes.txt"));
}

TEST(GzipBackupStoreTest, AFolderOthersCouldReadIsMadeTheUsersOwn) {
  TempDir dir;
  const std::string folder = dir.path() + "/backups";
  // The folder already exists with 0755; the store tightens it to 0700 on the first Write instead
  // of refusing it.
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  platform::GzipBackupStore store(folder);
  ASSERT_TRUE(store.Write(kName, "x").ok);
  EXPECT_EQ(ModeOf(folder), 0700);
}

TEST(GzipBackupStoreTest, ADamagedBackupIsRefused) {
  TempDir dir;
  platform::GzipBackupStore store(dir.path());
  ASSERT_TRUE(store.Write(kName, "127.0.0.1 localhost\n10.0.0.1 a.test\n").ok);
  const std::string whole = ReadBytes(dir.path() + "/" + kName);
  std::string wrong_check = whole;
  // A gzip trailer ends with the CRC-32 and then the length, four bytes each, so size()-6 lands
  // inside the CRC.
  wrong_check[wrong_check.size() - 6] ^= 1;  // the CRC-32 in the trailer
  // The cases are: empty, not gzip, the length missing, cut inside the header, a wrong CRC, and
  // extra bytes after the end; each must be refused.
  const std::vector<std::string> damaged{
      "",          "plain text\n", whole.substr(0, whole.size() - 4), whole.substr(0, 12),
      wrong_check, whole + "more"};
  for (const std::string& bytes : damaged) {
    WriteBytes(dir.path() + "/" + kName, bytes);
    // The output starts non-empty so the test shows that a failed Read clears it rather than
    // leaving old or partial bytes.
    std::string read = "left";
    const core::IoResult result = store.Read(kName, read);
    EXPECT_FALSE(result.ok) << bytes.size();
    EXPECT_THAT(result.reason, StartsWith("the backup is damaged: ")) << bytes.size();
    EXPECT_EQ(read, "");
  }
  std::string read;
  // A missing file is reported with the system's error text, not as a damaged backup.
  EXPECT_THAT(store.Read("hosts-20261213T120001Z.gz", read).reason,
              HasSubstr("No such file or directory"));
}

// The folder is reached through descriptors: a symbolic link on the way
// that is not root's sends neither the backups nor the folder's tightening
// elsewhere; a link of root's (the system's own, as /home may be) is
// followed.
TEST(GzipBackupStoreTest, ALinkOnTheWayIsFollowedOnlyWhenItIsRoots) {
  TempDir dir;
  const std::string elsewhere = dir / "elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
  ASSERT_EQ(chmod(elsewhere.c_str(), 0755), 0);
  // One link is a middle part of a longer path (state), the other is the backup folder itself;
  // both must be caught.
  for (const std::string& link : {dir / "state", dir / "backups"}) {
    ASSERT_EQ(symlink(elsewhere.c_str(), link.c_str()), 0);
    // As root the test's own links are root's: hand them to another user.
    if (geteuid() == 0) {
      ASSERT_EQ(lchown(link.c_str(), kNobody, kNobody), 0);
    }
  }
  for (const std::string& folder : {dir / "state/tarvolin/backups", dir / "backups"}) {
    SCOPED_TRACE(folder);
    platform::GzipBackupStore store(folder);
    const core::IoResult written = store.Write(kName, "x");
    EXPECT_FALSE(written.ok);
    EXPECT_THAT(written.reason, HasSubstr("passes the symbolic link"));
    std::vector<core::BackupStore::Entry> entries;
    EXPECT_FALSE(store.List(entries).ok);
  }
  // Nothing reached the link's target, and its mode stayed 0755, so the tightening was not done
  // through the link either.
  EXPECT_TRUE(Names(elsewhere).empty());
  EXPECT_EQ(ModeOf(elsewhere), 0755);

  if (geteuid() != 0) return;
  // Once the link belongs to root it is followed, and the backup lands in its target.
  ASSERT_EQ(lchown((dir / "backups").c_str(), 0, 0), 0);
  platform::GzipBackupStore store(dir / "backups");
  ASSERT_TRUE(store.Write(kName, "x").ok);
  EXPECT_EQ(Names(elsewhere), std::set<std::string>{kName});
}

TEST(GzipBackupStoreTest, AFolderOfAnotherUsersIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a folder of another user";
  TempDir dir;
  const std::string folder = dir / "backups";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
  platform::GzipBackupStore store(folder);
  const core::IoResult written = store.Write(kName, "x");
  EXPECT_FALSE(written.ok);
  // The folder of another user is neither written to nor chmodded; its mode stays 0755 and it
  // stays empty.
  EXPECT_EQ(written.reason, "it belongs to another user");
  EXPECT_EQ(ModeOf(folder), 0755);
  EXPECT_TRUE(Names(folder).empty());
}

// Several megabytes that gzip leaves larger than a piece: written from pieces,
// read back a piece at a time; a give that fails keeps nothing; cut short or
// followed by more, refused.
TEST(GzipBackupStoreTest, ALargeBackupStreamsBothWays) {
  TempDir dir;
  platform::GzipBackupStore store(dir.path());
  std::string large;
  uint32_t state = 1;
  // 5 << 20 is 5 MiB; the linear congruential step gives every line a different number, so gzip
  // cannot shrink the data below one piece.
  while (large.size() < (std::size_t{5} << 20)) {
    state = state * 1664525u + 1013904223u;
    large += "0.0.0.0 host" + std::to_string(state) + ".test\n";
  }
  // The give hands over 1 MiB slices and stops early when take returns false.
  const auto give_in_megabytes = [&large](const core::TakePiece& take) {
    for (std::size_t at = 0; at < large.size(); at += std::size_t{1} << 20) {
      if (!take(std::string_view(large).substr(at, std::size_t{1} << 20))) break;
    }
    return core::IoResult::Ok();
  };
  ASSERT_TRUE(store.WritePieces(kName, give_in_megabytes).ok);
  std::string read;
  std::size_t pieces = 0;
  ASSERT_TRUE(store
                  .ReadPieces(kName,
                              [&](std::string_view piece) {
                                read.append(piece);
                                ++pieces;
                                return true;
                              })
                  .ok);
  EXPECT_EQ(read, large);
  // More than one piece shows the read is streamed, not returned in one call.
  EXPECT_GT(pieces, 1u);

  const std::string failing = "hosts-20261213T120001Z.gz";
  // All the data is taken, then failure is returned; the store must drop the partial file, which
  // the check on Names confirms.
  const core::IoResult failed = store.WritePieces(failing, [&](const core::TakePiece& take) {
    take(large);
    return core::IoResult::Fail("Input/output error");
  });
  EXPECT_EQ(failed.reason, "Input/output error");
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{kName}));

  const std::string whole = ReadBytes(dir.path() + "/" + kName);
  // 1 << 17 is 128 KiB, so cutting the file in half stops it partway through the compressed
  // stream.
  ASSERT_GT(whole.size(), std::size_t{1} << 17);
  for (const std::string& bytes : {whole.substr(0, whole.size() / 2), whole + "more"}) {
    WriteBytes(dir.path() + "/" + kName, bytes);
    EXPECT_THAT(store.Read(kName, read).reason, StartsWith("the backup is damaged: "));
    EXPECT_EQ(read, "");
  }
}

// ---------------------------------------------------------------------------
// The core over real files.

class RealBackupsTest : public ::testing::Test {
 protected:
  // The members start in the order they are declared, so env_ takes dir_'s path, and store_ and
  // backups_ exist before core_ is built over them.
  RealBackupsTest()
      : env_("TARVOLIN_WINDOWS_DIR", dir_.path() + "/windows"),
        core_(f_.Controls(), f_.Services({.files = &files_, .backups = &backups_})) {
    mkdir((dir_.path() + "/windows").c_str(), 0755);
    // The window's directory holds the real hosts file that the core reads and saves.
    WriteBytes(Hosts(), kBefore);
  }
  std::string Hosts() const { return dir_.path() + "/windows/hosts"; }
  // Reads the file, then saves two changes, the second in the file after.
  void SaveTwice() {
    // kHostsPath is found through TARVOLIN_WINDOWS_DIR, so the core works on dir_/windows/hosts.
    core_.SetHostsPath(core::kHostsPath);
    core_.ReadHostsFile();
    Add("b.test", "10.0.0.2");
    core_.RunToolbarCommand(ToolbarCommand::kSave);
    Add("c.test", "10.0.0.3");
    core_.RunToolbarCommand(ToolbarCommand::kSave);
    EXPECT_THAT(ReadBytes(Hosts()), HasSubstr("c.test"));
  }
  void Add(const std::string& site, const std::string& ip) {
    f_.options.selected = core::Option::kManual;
    f_.site.text = site;
    f_.ip.text = ip;
    core_.AddToList();
  }
  std::vector<std::string> Kept() {
    std::vector<std::string> bytes;
    // Newest() lists the newest first, so Kept() returns the contents in that order.
    for (const auto& entry : backups_.Newest()) {
      store_.Read(entry.name, bytes.emplace_back());
    }
    return bytes;
  }

  const std::string kBefore = "127.0.0.1 localhost\n10.0.0.1 a.test\n";
  TempDir dir_;
  ScopedEnv env_;
  std::string folder_ = dir_.path() + "/state/tarvolin/backups";
  platform::GzipBackupStore store_{folder_};
  core::Backups backups_{store_};
  CoreFixture f_;  // its controls, messages and shell; its file system is unused
  platform::PosixFileSystem files_;
  core::MainCore core_;
};

TEST_F(RealBackupsTest, TheFirstSaveOfARunKeepsTheFileBeforeTheSecondNone) {
  SaveTwice();
  // Only the first save of a run keeps a backup, and it holds the bytes from before that save.
  EXPECT_EQ(Kept(), std::vector<std::string>{kBefore});
}

TEST_F(RealBackupsTest, AnUnusableFolderStillSavesAndTellsOnce) {
  // A plain file named state blocks the folder from being made, so the store fails with "Not a
  // directory".
  WriteBytes(dir_.path() + "/state", "a file where the folder should be");
  SaveTwice();
  int told = 0;
  for (const ShownMessage& m : f_.messages.shown) {
    if (m.text.find("No backup") == std::string::npos) continue;
    ++told;
    EXPECT_EQ(m.text, "No backup of the hosts file " + Hosts() + " could be made in " + folder_ +
                          ": Not a directory. The hosts file is saved without one.");
    EXPECT_EQ(m.title, "Tarvolin");
  }
  // The message is shown once, although both saves go without a backup.
  EXPECT_EQ(told, 1);
}

TEST_F(RealBackupsTest, AFileThatHoldsNothingHasNone) {
  WriteBytes(Hosts(), "");
  SaveTwice();
  std::vector<core::BackupStore::Entry> entries;
  ASSERT_TRUE(store_.List(entries).ok);
  // The first save found nothing to keep; the second keeps what the first
  // wrote.
  ASSERT_EQ(entries.size(), 1u);
  // The one backup holds the first save's output, which has b.test but not c.test.
  EXPECT_THAT(Kept().front(), HasSubstr("b.test"));
  EXPECT_THAT(Kept().front(), ::testing::Not(HasSubstr("c.test")));
}

// The oldest of ten put back stays after the pruning; a restore that may
// not write the hosts file leaves the backups as they were.
TEST_F(RealBackupsTest, TheBackupRestoredStaysAndAFailedRestoreLeavesThemAsTheyWere) {
  // Day 10 is subtracted most, so it is the oldest backup, and its content is 10.0.0.10.
  for (int day = 10; day >= 1; --day) {
    ASSERT_TRUE(store_
                    .Write(core::BackupName(1797163200 - 86400 * day),
                           "10.0.0." + std::to_string(day) + " day.test\n")
                    .ok);
  }
  const std::string oldest = backups_.Newest().back().name;
  const core::RestoreOutcome done = core::RestoreBackup(backups_, files_, core::kHostsPath, oldest);
  ASSERT_TRUE(done.ok) << done.text;
  EXPECT_EQ(ReadBytes(Hosts()), "10.0.0.10 day.test\n");
  // 11 is the ten backups plus one the restore kept of the file it replaced; pruning did not
  // remove the restored backup.
  EXPECT_EQ(Names(folder_).size(), 11u);
  EXPECT_EQ(Names(folder_).count(oldest), 1u);

  if (geteuid() != 0) return;
  // The backups are nobody's, the hosts file root's: nobody may not write it.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  for (const std::string& path : {dir_ / "state", dir_ / "state/tarvolin", folder_}) {
    ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
  }
  for (const std::string& name : Names(folder_)) {
    ASSERT_EQ(chown((folder_ + "/" + name).c_str(), kNobody, kNobody), 0);
  }
  const std::set<std::string> before = Names(folder_);
  // Run as another user, the restore may read the backups but may not write the root-owned hosts
  // file.
  const std::string refused = RunUnprivileged([&] {
    platform::GzipBackupStore store(folder_);
    core::Backups backups(store);
    return core::RestoreBackup(backups, files_, core::kHostsPath, *before.rbegin()).text;
  });
  EXPECT_THAT(refused, HasSubstr("Permission denied"));
  EXPECT_EQ(ReadBytes(Hosts()), "10.0.0.10 day.test\n");
  // The refused restore added no backup and removed none.
  EXPECT_EQ(Names(folder_), before);
}

TEST_F(RealBackupsTest, ARestoreRoundTripIsByteForByte) {
  std::string name;
  ASSERT_TRUE(backups_.Keep(kBefore, name).ok);
  WriteBytes(Hosts(), "changed\n");
  // The restore must keep the file's mode as it was, 0644.
  ASSERT_EQ(chmod(Hosts().c_str(), 0644), 0);
  const core::RestoreOutcome done = core::RestoreBackup(backups_, files_, core::kHostsPath, name);
  EXPECT_TRUE(done.ok) << done.text;
  EXPECT_EQ(ReadBytes(Hosts()), kBefore);
  EXPECT_EQ(ModeOf(Hosts()), 0644);
  // Newest first: the restore kept the replaced "changed\n" before writing back kBefore.
  EXPECT_EQ(Kept(), (std::vector<std::string>{"changed\n", kBefore}));

  // A damaged one changes nothing.
  const std::string newest = backups_.Newest().front().name;
  // The gzip magic bytes are right but the rest is not valid, so the backup is refused while it is
  // read, before the hosts file is touched.
  WriteBytes(folder_ + "/" + newest, "\x1f\x8b damaged");
  const core::RestoreOutcome refused =
      core::RestoreBackup(backups_, files_, core::kHostsPath, newest);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(ReadBytes(Hosts()), kBefore);
}

}  // namespace
}  // namespace tarvolin::testing
