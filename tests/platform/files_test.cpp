/*
 * Tests the platform file layer against real files in a fresh temporary directory. It covers name
 * lookup, DOS path mapping, renames that never replace, create-if-missing, reading, whole-file
 * replacement, the set-aside and put-back pair, the writer-lock wait and start-up cleanup of
 * leftovers. Each test builds its scene with plain POSIX calls, makes one call, then checks
 * contents, modes, inodes and the directory listing, so a stray temporary file fails the test.
 * Tests that need root, a mount namespace or user extended attributes skip themselves where these
 * are missing.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <new>
#include <string>
#include <thread>

#include "core/content_hash.h"
#include "tests/support/real_files.h"

namespace tarvolin::platform {
namespace {

using testing::PathExists;
using testing::ReadBytes;
using testing::RunInChild;
using testing::RunUnprivileged;
using testing::ScopedEnv;
using testing::TempDir;
using testing::WriteBytes;

using Names = std::set<std::string>;

// Uses lstat, so a symbolic link is reported as the link itself rather than its target; on failure
// it records a non-fatal expectation and returns the zeroed struct.
struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Folds an IoResult into "ok" or its reason text, so one EXPECT_EQ checks both success and the
// exact message, such as "No such file or directory".
std::string Describe(const core::IoResult& r) { return r.ok ? "ok" : r.reason; }

// Each test gets its own TempDir and a PosixFileSystem built with no arguments; Hosts() names
// "hosts" inside that directory.
class PosixFileSystemTest : public ::testing::Test {
 protected:
  TempDir dir_;
  PosixFileSystem fs_;
  std::string Hosts() const { return dir_ / "hosts"; }
};

// ---- FindFileName -------------------------------------------------------

TEST_F(PosixFileSystemTest, FindFileNameSeesOrdinaryFilesOnly) {
  WriteBytes(Hosts(), "x");
  ASSERT_EQ(mkdir((dir_ / "folder").c_str(), 0755), 0);
  ASSERT_EQ(symlink("hosts", (dir_ / "link").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (dir_ / "dangling").c_str()), 0);
  // A regular file gives back its last path component.
  EXPECT_EQ(fs_.FindFileName(Hosts()), "hosts");
  EXPECT_EQ(fs_.FindFileName(dir_ / "folder"), "");
  EXPECT_EQ(fs_.FindFileName(dir_ / "missing"), "");
  // A link to a regular file counts, and the name returned is the link's own name, not its
  // target's.
  EXPECT_EQ(fs_.FindFileName(dir_ / "link"), "link");
  // A dangling link gives empty, so the link is followed to check what it names.
  EXPECT_EQ(fs_.FindFileName(dir_ / "dangling"), "");
  EXPECT_EQ(fs_.FindFileName(""), "");
}

TEST_F(PosixFileSystemTest, DosNamesMapToTheWindowsDirectory) {
  // With TARVOLIN_WINDOWS_DIR pointing at the temp directory, that directory is what "c:\windows"
  // stands for.
  ScopedEnv env("TARVOLIN_WINDOWS_DIR", dir_.path());
  WriteBytes(Hosts(), "x");
  EXPECT_EQ(fs_.WindowsDirectory(), "c:\\windows");
  EXPECT_EQ(fs_.FindFileName("c:\\windows\\hosts"), "hosts");
  // The native name is matched exactly, so "HOSTS" does not find "hosts".
  EXPECT_EQ(fs_.FindFileName("C:\\Windows\\HOSTS"), "");
  EXPECT_EQ(fs_.NativePath("c:\\windows\\hosts"), Hosts());
}

// ---- MoveFile -----------------------------------------------------------

TEST_F(PosixFileSystemTest, MoveRenames) {
  ScopedEnv env("TARVOLIN_WINDOWS_DIR", dir_.path());
  WriteBytes(dir_ / "host", "aside");
  // Both names are DOS paths, so the move goes through the same mapping as FindFileName.
  EXPECT_TRUE(fs_.MoveFile("c:\\windows\\host", "c:\\windows\\hosts").ok);
  EXPECT_EQ(ReadBytes(Hosts()), "aside");
  // The source name is gone, and no temporary name is left behind.
  EXPECT_EQ(dir_.Names(), Names({"hosts"}));
}

TEST_F(PosixFileSystemTest, MoveNeverOverwrites) {
  WriteBytes(dir_ / "host", "aside");
  WriteBytes(Hosts(), "hosts");
  // An existing target makes the move fail, and both files keep their own bytes.
  EXPECT_FALSE(fs_.MoveFile(dir_ / "host", Hosts()).ok);
  EXPECT_EQ(ReadBytes(dir_ / "host"), "aside");
  EXPECT_EQ(ReadBytes(Hosts()), "hosts");
}

TEST_F(PosixFileSystemTest, MoveFailsWhenTheSourceIsMissing) {
  EXPECT_FALSE(fs_.MoveFile(dir_ / "host", Hosts()).ok);
  // A failed move creates nothing.
  EXPECT_EQ(dir_.Names(), Names());
}

TEST_F(PosixFileSystemTest, MoveKeepsASymbolicLinkALink) {
  WriteBytes(dir_ / "real", "r");
  ASSERT_EQ(symlink("real", (dir_ / "host").c_str()), 0);
  // The rename moves the link itself, so lstat still sees a link and reading it reaches "real".
  EXPECT_TRUE(fs_.MoveFile(dir_ / "host", Hosts()).ok);
  EXPECT_TRUE(S_ISLNK(StatOf(Hosts()).st_mode));
  EXPECT_EQ(ReadBytes(Hosts()), "r");
}

TEST(RenameNoReplaceTest, ReportsTheReason) {
  TempDir dir;
  WriteBytes(dir / "a", "a");
  WriteBytes(dir / "b", "b");
  // The result is the errno value itself: EEXIST when the target exists, ENOENT when the source is
  // missing, and 0 on success.
  EXPECT_EQ(RenameNoReplace((dir / "a").c_str(), (dir / "b").c_str()), EEXIST);
  EXPECT_EQ(RenameNoReplace((dir / "c").c_str(), (dir / "d").c_str()), ENOENT);
  EXPECT_EQ(RenameNoReplace((dir / "a").c_str(), (dir / "c").c_str()), 0);
  EXPECT_EQ(dir.Names(), Names({"b", "c"}));
}

// ---- CreateIfMissing ----------------------------------------------------

TEST_F(PosixFileSystemTest, CreateIfMissingCreatesAnEmptyFile) {
  // A missing file is created empty.
  EXPECT_EQ(Describe(fs_.CreateIfMissing(Hosts())), "ok");
  EXPECT_TRUE(PathExists(Hosts()));
  EXPECT_EQ(ReadBytes(Hosts()), "");
}

TEST_F(PosixFileSystemTest, CreateIfMissingNeverTruncates) {
  WriteBytes(Hosts(), "127.0.0.1 localhost\n");
  // An existing file counts as present and its bytes are kept.
  EXPECT_EQ(Describe(fs_.CreateIfMissing(Hosts())), "ok");
  EXPECT_EQ(ReadBytes(Hosts()), "127.0.0.1 localhost\n");
  ASSERT_EQ(symlink("hosts", (dir_ / "link").c_str()), 0);
  // A link to an existing file also counts as present, and the target is not truncated.
  EXPECT_EQ(Describe(fs_.CreateIfMissing(dir_ / "link")), "ok");
  EXPECT_EQ(ReadBytes(Hosts()), "127.0.0.1 localhost\n");
}

TEST_F(PosixFileSystemTest, CreateIfMissingLeavesADirectory) {
  ASSERT_EQ(mkdir(Hosts().c_str(), 0755), 0);
  // A directory at the name is reported ok and left as a directory.
  EXPECT_EQ(Describe(fs_.CreateIfMissing(Hosts())), "ok");
  EXPECT_TRUE(S_ISDIR(StatOf(Hosts()).st_mode));
}

TEST_F(PosixFileSystemTest, CreateIfMissingInAMissingDirectory) {
  // A missing parent directory gives the ENOENT text.
  EXPECT_EQ(Describe(fs_.CreateIfMissing(dir_ / "gone/hosts")), "No such file or directory");
}

// ---- ReadFile -----------------------------------------------------------

TEST_F(PosixFileSystemTest, ReadFileGivesTheBytesUnchanged) {
  // A byte-order mark, CR LF, an embedded NUL and an 8-bit byte; the explicit length 11 (3 mark
  // bytes plus 8) keeps the NUL, which the char* constructor alone would stop at.
  const std::string bytes(
      "\xEF\xBB\xBF"
      "a\r\nb\0c\xE9\n",
      11);
  WriteBytes(Hosts(), bytes);
  // The output starts non-empty, so a success must replace it rather than append to it.
  std::string read = "old";
  EXPECT_EQ(Describe(fs_.ReadFile(Hosts(), read)), "ok");
  EXPECT_EQ(read, bytes);
  WriteBytes(Hosts(), "");
  EXPECT_EQ(Describe(fs_.ReadFile(Hosts(), read)), "ok");
  EXPECT_EQ(read, "");
}

TEST_F(PosixFileSystemTest, ReadFileReasons) {
  std::string read = "kept";
  EXPECT_EQ(Describe(fs_.ReadFile(Hosts(), read)), "No such file or directory");
  ASSERT_EQ(mkdir(Hosts().c_str(), 0755), 0);
  EXPECT_EQ(Describe(fs_.ReadFile(Hosts(), read)), "Is a directory");
  // After a failed read the output string keeps its previous value.
  EXPECT_EQ(read, "kept");
}

TEST_F(PosixFileSystemTest, ReadFileOfALargeFile) {
  std::string bytes;
  // 100000 lines of at least 11 bytes each make over 1.1 MB, so a read that stops after a single
  // buffer would fail.
  for (int i = 0; i < 100000; ++i) bytes += "0.0.0.0 h" + std::to_string(i) + "\n";
  WriteBytes(Hosts(), bytes);
  std::string read;
  EXPECT_EQ(Describe(fs_.ReadFile(Hosts(), read)), "ok");
  EXPECT_EQ(read, bytes);
}

// A file read ahead stands for the file only while it is still the file it
// was read from, unchanged.
TEST(FileReadAheadTest, StandsOnlyForTheFileAsItWasRead) {
  // Each case sets up the file, starts a read ahead, changes the file through meanwhile, then asks
  // again whether the read still stands.
  const struct {
    const char* name;
    bool exists;  // when the read ahead starts
    // Runs after the first read; it gets the hosts path and a sibling scratch path to build a
    // replacement in.
    void (*meanwhile)(const std::string& hosts, const std::string& other);
    bool stands;
  } cases[] = {
      {"unchanged", true, [](const std::string&, const std::string&) {}, true},
      {"replaced by a rename", true,
       [](const std::string& hosts, const std::string& other) {
         WriteBytes(other, "first\n");
         ASSERT_EQ(rename(other.c_str(), hosts.c_str()), 0);
       },
       false},
      {"grown in place", true,
       [](const std::string& hosts, const std::string&) { WriteBytes(hosts, "first\nmore\n"); },
       false},
      {"removed", true, [](const std::string& hosts, const std::string&) { unlink(hosts.c_str()); },
       false},
      {"missing", false, [](const std::string&, const std::string&) {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string hosts = dir / "hosts";
    if (c.exists) WriteBytes(hosts, "first\n");
    std::string used = "nothing";
    // The callback takes the bytes read; "nothing" shows when it never ran.
    FileReadAhead ahead(hosts, [&used](std::string&& bytes) { used = std::move(bytes); });
    // The read is over before the file changes.
    ASSERT_EQ(ahead.Stands(), c.exists);
    // Once Stands() has returned, the callback has already been given the file's bytes; a missing
    // file leaves used untouched.
    EXPECT_EQ(used, c.exists ? "first\n" : "nothing");
    c.meanwhile(hosts, dir / "other");
    // A new file under the name, changed contents in the same file, or no file at all each make
    // Stands() false.
    EXPECT_EQ(ahead.Stands(), c.stands);
  }
  // A use that fails leaves nothing standing; an unasked read ends with the object.
  TempDir dir;
  WriteBytes(dir / "hosts", "bytes\n");
  // The callback throws; Stands() answers false, and the exception does not reach the test.
  FileReadAhead failing(dir / "hosts", [](std::string&&) { throw std::bad_alloc(); });
  EXPECT_FALSE(failing.Stands());
  // Never asked; destroying it at the end of the test must end its read.
  FileReadAhead unasked(dir / "hosts", [](std::string&&) {});
}

// ---- ReplaceFile --------------------------------------------------------

TEST_F(PosixFileSystemTest, ReplaceCreatesAMissingFile) {
  EXPECT_EQ(Describe(fs_.ReplaceFile(Hosts(), "new\n")), "ok");
  EXPECT_EQ(ReadBytes(Hosts()), "new\n");
  // The new file stands alone, with no temporary left beside it.
  EXPECT_EQ(dir_.Names(), Names({"hosts"}));
}

// A save killed before its rename leaves its new file behind; the next save
// removes it, but never one of a save still under way in a live process.
TEST_F(PosixFileSystemTest, ReplaceRemovesTemporariesOfEndedSaves) {
  // A child that exits at once and is reaped, so its pid names a process that has ended.
  const pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) _exit(0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  // Temporaries are named ".hosts.tarvolin-" followed by a pid and two further fields; this one
  // belongs to the ended child.
  const std::string abandoned = ".hosts.tarvolin-" + std::to_string(ended) + "-0-1";
  // The test's parent process is still running, so its temporary must survive.
  const std::string live = ".hosts.tarvolin-" + std::to_string(getppid()) + "-0-1";
  // A name with no pid in it is not taken for a temporary.
  const std::string other = ".hosts.tarvolin-notapid";
  for (const auto& name : {abandoned, live, other}) WriteBytes(dir_ / name, "partial");
  WriteBytes(Hosts(), "old\n");
  EXPECT_EQ(Describe(fs_.ReplaceFile(Hosts(), "new\n")), "ok");
  EXPECT_EQ(ReadBytes(Hosts()), "new\n");
  // Only the ended save's temporary is removed.
  EXPECT_EQ(dir_.Names(), Names({"hosts", live, other}));
}

TEST_F(PosixFileSystemTest, ReplaceKeepsTheMode) {
  for (mode_t mode : {0640, 0600, 0644, 0755}) {
    WriteBytes(Hosts(), "old old old\n");
    ASSERT_EQ(chmod(Hosts().c_str(), mode), 0);
    EXPECT_EQ(Describe(fs_.ReplaceFile(Hosts(), "new\n")), "ok");
    EXPECT_EQ(ReadBytes(Hosts()), "new\n");
    // Masking with 07777 drops the file-type bits and leaves the permission, set-id and sticky
    // bits.
    EXPECT_EQ(StatOf(Hosts()).st_mode & 07777, mode);
    EXPECT_EQ(dir_.Names(), Names({"hosts"}));
  }
}

TEST_F(PosixFileSystemTest, ReplaceKeepsExtendedAttributes) {
  WriteBytes(Hosts(), "old\n");
  // Some file systems refuse user attributes; the test skips there instead of failing.
  if (setxattr(Hosts().c_str(), "user.tarvolin", "kept", 4, 0) != 0) {
    GTEST_SKIP() << "no user extended attributes here";
  }
  EXPECT_EQ(Describe(fs_.ReplaceFile(Hosts(), "new\n")), "ok");
  char value[16] = {};
  // getxattr returns the value's length, 4; value was zeroed first, so it reads as a C string.
  EXPECT_EQ(getxattr(Hosts().c_str(), "user.tarvolin", value, sizeof value), 4);
  EXPECT_STREQ(value, "kept");
  EXPECT_EQ(ReadBytes(Hosts()), "new\n");
}

TEST_F(PosixFileSystemTest, ReplaceKeepsTheOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file another owner";
  WriteBytes(Hosts(), "old\n");
  ASSERT_EQ(chown(Hosts().c_str(), testing::kNobody, testing::kNobody), 0);
  EXPECT_EQ(Describe(fs_.ReplaceFile(Hosts(), "new\n")), "ok");
  EXPECT_EQ(StatOf(Hosts()).st_uid, testing::kNobody);
  EXPECT_EQ(StatOf(Hosts()).st_gid, testing::kNobody);
  EXPECT_EQ(ReadBytes(Hosts()), "new\n");
}

TEST_F(PosixFileSystemTest, ReplaceWritesEmptyAndLargeContents) {
  WriteBytes(Hosts(), "old\n");
  EXPECT_EQ(Describe(fs_.ReplaceFile(Hosts(), "")), "ok");
  EXPECT_EQ(ReadBytes(Hosts()), "");
  // 5 << 20 is 5242880 bytes.
  const std::string big(5 << 20, 'x');
  EXPECT_EQ(Describe(fs_.ReplaceFile(Hosts(), big)), "ok");
  EXPECT_EQ(ReadBytes(Hosts()), big);
}

TEST_F(PosixFileSystemTest, ReplaceThroughASymbolicLinkKeepsTheLink) {
  ASSERT_EQ(mkdir((dir_ / "real").c_str(), 0755), 0);
  WriteBytes(dir_ / "real/hosts.real", "old\n");
  ASSERT_EQ(chmod((dir_ / "real/hosts.real").c_str(), 0640), 0);
  ASSERT_EQ(symlink("real/hosts.real", (dir_ / "middle").c_str()), 0);
  // hosts links to middle by absolute path, and middle links to real/hosts.real by a relative one.
  ASSERT_EQ(symlink((dir_ / "middle").c_str(), Hosts().c_str()),
            0);  // a chain, absolute then relative
  EXPECT_EQ(Describe(fs_.ReplaceFile(Hosts(), "new\n")), "ok");
  EXPECT_TRUE(S_ISLNK(StatOf(Hosts()).st_mode));
  EXPECT_TRUE(S_ISLNK(StatOf(dir_ / "middle").st_mode));
  // The end of the chain gets the new bytes and keeps 0640, while both links stay links.
  EXPECT_EQ(ReadBytes(dir_ / "real/hosts.real"), "new\n");
  EXPECT_EQ(StatOf(dir_ / "real/hosts.real").st_mode & 07777, 0640u);
  EXPECT_EQ(dir_.Names(), Names({"hosts", "middle", "real"}));
  // The temporary is made beside the final target, so that folder is checked for leftovers too.
  EXPECT_EQ(TempDir::NamesIn(dir_ / "real"), Names({"hosts.real"}));
}

TEST_F(PosixFileSystemTest, ReplaceThroughADanglingLinkCreatesItsTarget) {
  // A dangling link is kept, and the file it names is created.
  ASSERT_EQ(symlink("target", Hosts().c_str()), 0);
  EXPECT_EQ(Describe(fs_.ReplaceFile(Hosts(), "new\n")), "ok");
  EXPECT_TRUE(S_ISLNK(StatOf(Hosts()).st_mode));
  EXPECT_EQ(ReadBytes(dir_ / "target"), "new\n");
}

TEST_F(PosixFileSystemTest, ReplaceKeepsHardLinksTogether) {
  WriteBytes(Hosts(), "old\n");
  ASSERT_EQ(link(Hosts().c_str(), (dir_ / "other").c_str()), 0);
  // The inode is kept, so the other hard link sees the new, longer contents.
  EXPECT_EQ(Describe(fs_.ReplaceFile(Hosts(), "new, longer\n")), "ok");
  EXPECT_EQ(ReadBytes(dir_ / "other"), "new, longer\n");
  EXPECT_EQ(StatOf(Hosts()).st_ino, StatOf(dir_ / "other").st_ino);
  // A shorter write after a longer one must not leave the old tail.
  EXPECT_EQ(Describe(fs_.ReplaceFile(Hosts(), "s\n")), "ok");
  EXPECT_EQ(ReadBytes(dir_ / "other"), "s\n");
  EXPECT_EQ(dir_.Names(), Names({"hosts", "other"}));
}

TEST_F(PosixFileSystemTest, ReplaceReasons) {
  EXPECT_EQ(Describe(fs_.ReplaceFile(dir_ / "gone/hosts", "x")), "No such file or directory");
  ASSERT_EQ(mkdir(Hosts().c_str(), 0755), 0);
  EXPECT_EQ(Describe(fs_.ReplaceFile(Hosts(), "x")), "Is a directory");
  // The failed replace of a directory leaves nothing beside it.
  EXPECT_EQ(dir_.Names(), Names({"hosts"}));
}

TEST_F(PosixFileSystemTest, ReplaceRefusesAReadOnlyFile) {
  // The directory would allow a rename; the file's own bits say no.
  const bool root = geteuid() == 0;
  WriteBytes(Hosts(), "old\n");
  // A directory open to all would allow the rename, so only the file's own bits can refuse.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
  ASSERT_EQ(chmod(Hosts().c_str(), root ? 0644 : 0444), 0);
  EXPECT_EQ(RunUnprivileged([&] { return Describe(fs_.ReplaceFile(Hosts(), "new\n")); }),
            "Permission denied");
  EXPECT_EQ(ReadBytes(Hosts()), "old\n");
  EXPECT_EQ(dir_.Names(), Names({"hosts"}));
}

TEST_F(PosixFileSystemTest, ReadOnlyDirectoryGivesAReason) {
  const bool root = geteuid() == 0;
  // The directory cannot take a new entry, so a file that does not exist cannot be created.
  ASSERT_EQ(chmod(dir_.path().c_str(), root ? 0755 : 0555), 0);
  EXPECT_EQ(RunUnprivileged([&] { return Describe(fs_.ReplaceFile(Hosts(), "new\n")); }),
            "Permission denied");
  EXPECT_EQ(dir_.Names(), Names());
}

TEST_F(PosixFileSystemTest, ReadOnlyDirectoryWithAWritableFileIsRewrittenInPlace) {
  const bool root = geteuid() == 0;
  // The old contents are longer than the new, so a rewrite in place that failed to truncate would
  // show.
  WriteBytes(Hosts(), "old contents, longer than the new\n");
  ASSERT_EQ(chmod(Hosts().c_str(), root ? 0666 : 0644), 0);
  ASSERT_EQ(chmod(dir_.path().c_str(), root ? 0755 : 0555), 0);
  const ino_t inode = StatOf(Hosts()).st_ino;
  // With no room for a temporary, the writable file is rewritten in place: same inode, new bytes.
  EXPECT_EQ(RunUnprivileged([&] { return Describe(fs_.ReplaceFile(Hosts(), "new\n")); }), "ok");
  EXPECT_EQ(ReadBytes(Hosts()), "new\n");
  EXPECT_EQ(StatOf(Hosts()).st_ino, inode);
  EXPECT_EQ(dir_.Names(), Names({"hosts"}));
}

TEST_F(PosixFileSystemTest, AFileWhoseOwnerCannotBeKeptIsRewrittenInPlace) {
  // The file is root's and writable by all, in a directory open to all; an unprivileged rename
  // could not keep root as owner.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
  WriteBytes(Hosts(), "old\n");
  ASSERT_EQ(chmod(Hosts().c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
  const ino_t inode = StatOf(Hosts()).st_ino;
  EXPECT_EQ(RunUnprivileged([&] { return Describe(fs_.ReplaceFile(Hosts(), "new\n")); }), "ok");
  EXPECT_EQ(ReadBytes(Hosts()), "new\n");
  // Written in place instead, so the inode and uid 0 both stay.
  EXPECT_EQ(StatOf(Hosts()).st_ino, inode);
  EXPECT_EQ(StatOf(Hosts()).st_uid, 0u);
  EXPECT_EQ(dir_.Names(), Names({"hosts"}));
}

TEST_F(PosixFileSystemTest, AMountPointIsRewrittenInPlace) {
  // As /etc/hosts in a container: a file bind-mounted over another.
  WriteBytes(dir_ / "outside", "old contents\n");
  WriteBytes(Hosts(), "covered\n");
  const std::string result = RunInChild(
      [&]() -> std::string {
        // A private mount namespace in the child keeps the bind mount from reaching the rest of
        // the system; any setup failure skips the test.
        if (unshare(CLONE_NEWNS) != 0) return "skip";
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "skip";
        if (mount((dir_ / "outside").c_str(), Hosts().c_str(), nullptr, MS_BIND, nullptr) != 0) {
          return "skip";
        }
        const std::string r = Describe(fs_.ReplaceFile(Hosts(), "new\n"));
        return r + "|" + ReadBytes(Hosts());
      },
      false);
  if (result == "skip") GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(result, "ok|new\n");
  // The write went into the mounted file, in place.
  EXPECT_EQ(ReadBytes(dir_ / "outside"), "new\n");
  // Once the child has ended its mount is gone, and the covered file was never touched.
  EXPECT_EQ(ReadBytes(Hosts()), "covered\n");
  EXPECT_EQ(dir_.Names(), Names({"hosts", "outside"}));
}

TEST_F(PosixFileSystemTest, AFullDiskLeavesTheOldFileAndNoTemporary) {
  const std::string small = dir_ / "small";
  ASSERT_EQ(mkdir(small.c_str(), 0755), 0);
  const std::string result = RunInChild(
      [&]() -> std::string {
        if (unshare(CLONE_NEWNS) != 0) return "skip";
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "skip";
        // A 64 KiB tmpfs, too small for the 1 MiB contents below.
        if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) return "skip";
        WriteBytes(small + "/hosts", "old\n");
        const std::string r =
            Describe(fs_.ReplaceFile(small + "/hosts", std::string(1 << 20, 'x')));
        std::string names;
        // The folder's names, each followed by a comma, to check for a leftover temporary.
        for (const auto& n : TempDir::NamesIn(small)) names += n + ",";
        return r + "|" + ReadBytes(small + "/hosts") + "|" + names;
      },
      false);
  if (result == "skip") GTEST_SKIP() << "no mount namespace here";
  // ENOSPC text, the old contents intact, and only hosts in the folder.
  EXPECT_EQ(result, "No space left on device|old\n|hosts,");
}

// A new file never carries the set-id or sticky bits; a file without its
// owner's write permission stays as it is, also for root.
TEST_F(PosixFileSystemTest, ReplaceDropsSetIdBitsAndRefusesAReadOnlyFileForEveryone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, for whom the permission bits do not bind";
  WriteBytes(Hosts(), "old\n");
  // 07754 is setuid, setgid and sticky on top of 0754.
  ASSERT_EQ(chmod(Hosts().c_str(), 07754), 0);
  EXPECT_EQ(Describe(fs_.ReplaceFile(Hosts(), "new\n")), "ok");
  // Only 0754 survives on the new file.
  EXPECT_EQ(StatOf(Hosts()).st_mode & 07777, 0754u);
  // In both modes the owner lacks write permission, whatever the other bits say.
  for (const mode_t mode : {0444, 0044}) {
    ASSERT_EQ(chmod(Hosts().c_str(), mode), 0);
    const core::IoResult result = fs_.ReplaceFile(Hosts(), "newer\n");
    EXPECT_FALSE(result.ok);
    // Raised rights would not help, so rights_refused stays false.
    EXPECT_FALSE(result.rights_refused);  // no rights would change it
    EXPECT_EQ(result.reason, "it is read-only (its owner may not write it)");
    EXPECT_EQ(ReadBytes(Hosts()), "new\n");
  }
  EXPECT_EQ(dir_.Names(), Names({"hosts"}));
}

// The move aside and its return: a hosts file at every step, the user's file
// itself (its inode, owner and mode; a link as the link) back at the end.
class AsideTest : public PosixFileSystemTest {
 protected:
  // Reduced contents made from what the file held.
  struct Reduced : core::StringSource {
    // Stands for reduced contents: bytes to write plus the hash of the contents they were made
    // from, which SetAside checks against the file.
    Reduced(std::string_view bytes, std::string_view from)
        : core::StringSource(bytes), held(core::ContentHash::Of(from)) {}
    const core::HeldContents* MadeFrom() const override { return &held; }
    core::HeldContents held;
  };
  // The set-aside name, "host", beside "hosts".
  std::string Aside() const { return dir_ / "host"; }
  const std::string kUsers = "127.0.0.1 localhost\n10.0.0.1  mine.test\n";
  const std::string kReduced = "127.0.0.1 localhost\n";
};

TEST_F(AsideTest, SetAsideThenPutBackReturnsTheUsersOwnFile) {
  WriteBytes(Hosts(), kUsers);
  ASSERT_EQ(chmod(Hosts().c_str(), 0640), 0);
  const ino_t users = StatOf(Hosts()).st_ino;
  Reduced reduced(kReduced, kUsers);
  // The user's file moves to the aside name, and hosts gets the reduced bytes with the user's
  // mode.
  EXPECT_EQ(Describe(fs_.SetAside(Hosts(), Aside(), reduced)), "ok");
  EXPECT_EQ(ReadBytes(Hosts()), kReduced);
  EXPECT_EQ(StatOf(Hosts()).st_mode & 07777, 0640u);
  EXPECT_EQ(ReadBytes(Aside()), kUsers);
  // The aside name holds the user's original inode.
  EXPECT_EQ(StatOf(Aside()).st_ino, users);
  EXPECT_EQ(dir_.Names(), Names({"host", "hosts"}));

  // Back only over what the hosts file was said to hold.
  const core::IoResult other = fs_.PutBack(Aside(), Hosts(), core::ContentHash::Of(kUsers));
  // Hosts holds kReduced, not kUsers, so the hash does not match; nothing moves and
  // changed_meanwhile is set.
  EXPECT_TRUE(other.changed_meanwhile) << Describe(other);
  EXPECT_EQ(ReadBytes(Hosts()), kReduced);
  // With the matching hash, the user's file returns under its inode and the aside name is gone.
  EXPECT_EQ(Describe(fs_.PutBack(Aside(), Hosts(), core::ContentHash::Of(kReduced))), "ok");
  EXPECT_EQ(ReadBytes(Hosts()), kUsers);
  EXPECT_EQ(StatOf(Hosts()).st_ino, users);
  EXPECT_EQ(dir_.Names(), Names({"hosts"}));
}

TEST_F(AsideTest, EachStateTheReturnMayFindPutsTheUsersFileBack) {
  struct Case {
    const char* name;
    std::function<void(const std::string& hosts, const std::string& aside)> make;
  };
  // States left by an interrupted move aside; PutBack must finish the return from each.
  const Case cases[] = {
      {"no hosts file",
       [&](const std::string&, const std::string& aside) { WriteBytes(aside, kUsers); }},
      // A kill between the link and the rename of the move aside.
      {"both names one file",
       [&](const std::string& hosts, const std::string& aside) {
         WriteBytes(hosts, kUsers);
         ASSERT_EQ(link(hosts.c_str(), aside.c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.make(dir / "hosts", dir / "host");
    // Neither state has hosts as a separate file holding kReduced, yet PutBack succeeds, so a
    // missing hosts file, or one that is the aside file itself, needs no match.
    EXPECT_EQ(Describe(fs_.PutBack(dir / "host", dir / "hosts", core::ContentHash::Of(kReduced))),
              "ok");
    EXPECT_EQ(ReadBytes(dir / "hosts"), kUsers);
    EXPECT_EQ(dir.Names(), Names({"hosts"}));
  }
}

TEST_F(AsideTest, SetAsideChangesNothingWhenItMayNot) {
  WriteBytes(Hosts(), kUsers);
  // Made from other contents than the file holds.
  Reduced stale(kReduced, "127.0.0.1 localhost\n10.0.0.9  old.test\n");
  // The file holds other contents than the reduced ones were made from, so nothing is set aside.
  EXPECT_TRUE(fs_.SetAside(Hosts(), Aside(), stale).changed_meanwhile);
  // An aside name that is taken.
  WriteBytes(Aside(), "someone's\n");
  Reduced reduced(kReduced, kUsers);
  // An aside name already in use gives the EEXIST text, and neither file changes.
  EXPECT_EQ(Describe(fs_.SetAside(Hosts(), Aside(), reduced)), "File exists");
  EXPECT_EQ(ReadBytes(Hosts()), kUsers);
  EXPECT_EQ(ReadBytes(Aside()), "someone's\n");
  EXPECT_EQ(dir_.Names(), Names({"host", "hosts"}));
}

TEST_F(AsideTest, ALinkIsSetAsideAndPutBackAsTheLink) {
  WriteBytes(dir_ / "real", kUsers);
  ASSERT_EQ(symlink("real", Hosts().c_str()), 0);
  Reduced reduced(kReduced, kUsers);
  // The link itself goes to the aside name, so its target keeps the user's bytes.
  EXPECT_EQ(Describe(fs_.SetAside(Hosts(), Aside(), reduced)), "ok");
  EXPECT_TRUE(S_ISLNK(StatOf(Aside()).st_mode));
  // Hosts is now a regular file holding the reduced contents.
  EXPECT_TRUE(S_ISREG(StatOf(Hosts()).st_mode));
  EXPECT_EQ(ReadBytes(dir_ / "real"), kUsers);
  EXPECT_EQ(Describe(fs_.PutBack(Aside(), Hosts(), core::ContentHash::Of(kReduced))), "ok");
  // The link comes back as a link.
  EXPECT_TRUE(S_ISLNK(StatOf(Hosts()).st_mode));
  EXPECT_EQ(dir_.Names(), Names({"hosts", "real"}));
}

// Another program holding the writer lock of the folder (an exclusive flock
// on it) is waited for a few seconds, the events flowing, then the change
// gives up, changing nothing.
TEST_F(PosixFileSystemTest, AChangeWaitsForTheWriterLockAFewSecondsAtMost) {
  WriteBytes(Hosts(), "old\n");
  // A directory descriptor, so flock can lock the folder itself.
  const int folder = open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(flock(folder, LOCK_EX), 0);
  int turns = 0;
  // The wait function gets a ready test and must return once it holds; this one polls every 10 ms
  // and counts its turns.
  PosixFileSystem waiting([&turns](const std::function<bool()>& ready) {
    while (!ready()) {
      ++turns;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const auto started = std::chrono::steady_clock::now();
  const core::IoResult result = waiting.ReplaceFile(Hosts(), "new\n");
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(result.busy);
  EXPECT_EQ(result.reason, "another program is saving the hosts file");
  // The change waited at least kWriterLockWaitMs before giving up.
  EXPECT_GE(waited, std::chrono::milliseconds(kWriterLockWaitMs));
  // More than 10 turns shows the wait function was called on to wait, not blocked inside the
  // change.
  EXPECT_GT(turns, 10);
  EXPECT_EQ(ReadBytes(Hosts()), "old\n");
  EXPECT_EQ(dir_.Names(), Names({"hosts"}));
  close(folder);
  // Once the lock is released, the same object's next change goes through.
  EXPECT_EQ(Describe(waiting.ReplaceFile(Hosts(), "new\n")), "ok");
}

// At start-up the program removes what its own writes left when killed:
// beside the hosts file's name, and beside the file a link names.
TEST_F(PosixFileSystemTest, RemoveLeftoversClearsWhatEndedWritesLeft) {
  const pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) _exit(0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  ASSERT_EQ(mkdir((dir_ / "real").c_str(), 0755), 0);
  WriteBytes(dir_ / "real/target", "x\n");
  // Hosts is a link, so leftovers beside its target count as well.
  ASSERT_EQ(symlink("real/target", Hosts().c_str()), 0);
  const std::string live = ".hosts.tarvolin-" + std::to_string(getppid()) + "-0-1";
  // Two leftovers of the ended pid, one beside hosts and one beside the link's target, plus the
  // live process's one.
  for (const std::string& name :
       {dir_ / (".hosts.tarvolin-" + std::to_string(ended) + "-0-1"), dir_ / live,
        dir_ / ("real/.target.tarvolin-" + std::to_string(ended) + "-3-7")}) {
    WriteBytes(name, "partial");
  }
  fs_.RemoveLeftovers(Hosts());
  // Only the live process's temporary remains beside hosts.
  EXPECT_EQ(dir_.Names(), Names({"hosts", live, "real"}));
  EXPECT_EQ(TempDir::NamesIn(dir_ / "real"), Names({"target"}));
}

}  // namespace
}  // namespace tarvolin::platform
