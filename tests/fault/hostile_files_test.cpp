// Hostile hosts and bookmark files on the real file system: odd bytes, huge
// lines, a directory or a symbolic link where the hosts file should be, and
// bookmark files that are binary, cut short or huge. Each is handled or gets
// a clear message, and nothing already in the hosts file is lost.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/bookmark_hosts.h"
#include "core/entry_words.h"
#include "tests/fault/fault_support.h"
#include "tests/support/texts.h"

namespace tarvolin::fault {
namespace {

using core::kMbOkCritical;
using core::ToolbarCommand;

// One parameter case: name labels the test and its failures, and bytes are written to the hosts
// file just as they are.
struct HostileHosts {
  const char* name;
  std::string bytes;
};
// gtest prints a parameter through this overload, so a failure shows only the case's name and
// never its bytes, which can run to 50 MB.
void PrintTo(const HostileHosts& c, std::ostream* os) { *os << c.name; }

std::string LongLine(std::size_t size) {
  std::string line = "10.0.0.9  ";
  line.append(size - line.size(), 'x');
  return line;
}

class HostileHostsFileTest : public ::testing::TestWithParam<HostileHosts> {};

// Read at start-up, saved, read and saved again: no message, one entry per
// line, and the file the same bytes each time.
TEST_P(HostileHostsFileTest, ReadAndSavedWithNothingLost) {
  TempDir dir;
  const std::string& original = GetParam().bytes;
  WriteBytes(dir / "hosts", original);
  RealFilesCore f(dir.path());

  f.core.StartUp();
  // gtest evaluates the streamed message only when the check fails, so front() is only reached
  // when a message was shown.
  EXPECT_TRUE(f.messages.shown.empty()) << f.messages.shown.front().text;
  // Every line counts as one entry, blank, control-only and 50 MB lines included.
  EXPECT_EQ(f.core.Hosts().Count(), Lines(original).size());

  f.core.RunToolbarCommand(ToolbarCommand::kSave);
  ASSERT_TRUE(f.messages.shown.empty()) << f.messages.shown.front().text;
  // Compared inside EXPECT_TRUE so a failure prints only the note and not two copies of the file.
  EXPECT_TRUE(ReadBytes(dir / "hosts") == original) << "the save changed the file";

  // Refresh reads the saved file back, so the second save starts from what the first one wrote.
  f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
  f.core.RunToolbarCommand(ToolbarCommand::kSave);
  EXPECT_TRUE(f.messages.shown.empty());
  EXPECT_TRUE(ReadBytes(dir / "hosts") == original) << "a second save changed the file";
  // Nothing but the hosts file remains in the directory after the saves.
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"hosts"});
}

// NulBytes passes an explicit length because the const char* constructor would stop at the first
// NUL. ByteOrderMark splits its literal so that the hex escape does not take in the digits of
// "127" that follow it.
INSTANTIATE_TEST_SUITE_P(
    Bytes, HostileHostsFileTest,
    ::testing::Values(
        HostileHosts{"NulBytes",
                     std::string("127.0.0.1  localhost\r\n10.0.0.1\0  alpha\0beta\r\n\0\r\n", 46)},
        HostileHosts{"InvalidUtf8",
                     "127.0.0.1  localhost\n10.0.0.2  caf\xe9.example\n\xff\xfe\xfd\n"
                     "10.0.0.3  \xc3\x28\xa0\xa1.example \xed\xa0\x80\n\xc0\xaf\n"},
        HostileHosts{"FiftyMegabyteLine",
                     "127.0.0.1  localhost\r\n" + LongLine(50u << 20) + "\r\n10.0.0.4  after\r\n"},
        HostileHosts{"OnlyCarriageReturns", std::string(1000, '\r')},
        HostileHosts{"ByteOrderMark",
                     "\xef\xbb\xbf"
                     "127.0.0.1  localhost\r\n10.0.0.5  bom\r\n"},
        HostileHosts{"NoFinalLineEndAndTabs", "\t 127.0.0.1\tlocalhost\n\t\t\n   10.0.0.6 last"}),
    [](const auto& info) { return std::string(info.param.name); });

// What a save that cannot replace the hosts file must leave behind: the
// message naming the file and the reason, Saved still 1, and the path as it
// was.
void ExpectRefusedSave(RealFilesCore& f, const std::string& native, const std::string& reason) {
  testing::MakeUnsaved(f);
  // Cleared so the one message counted below is the save's, not one from start-up or from the
  // edit.
  f.messages.shown.clear();
  f.core.RunToolbarCommand(ToolbarCommand::kSave);
  ASSERT_EQ(f.messages.shown.size(), 1u);
  // The reason is strerror's text, so the expected message follows the C library's wording for the
  // errno.
  EXPECT_EQ(f.messages.shown[0],
            (testing::ShownMessage{"The hosts file " + native + " could not be saved: " + reason,
                                   kMbOkCritical, core::kAppTitle}));
  EXPECT_EQ(f.core.Saved(), 1);
}

TEST(HostsPathTest, ADirectoryIsReportedAndLeftAlone) {
  TempDir dir;
  // A directory with a file in it stands where the hosts file should be, so the test can show that
  // nothing inside it is touched.
  ASSERT_EQ(mkdir((dir / "hosts").c_str(), 0755), 0);
  WriteBytes(dir / "hosts/inside", "keep me");
  RealFilesCore f(dir.path());

  f.core.StartUp();
  ASSERT_EQ(f.messages.shown.size(), 1u);
  EXPECT_EQ(f.messages.shown[0],
            (testing::ShownMessage{"The hosts file could not be found", kMbOkCritical, "0"}));
  // Nothing could be read, so the list starts empty.
  EXPECT_EQ(f.core.Hosts().Count(), 0u);

  f.core.Hosts().Append("10.0.0.1  alpha");
  ExpectRefusedSave(f, dir / "hosts", std::strerror(EISDIR));
  EXPECT_EQ(ReadBytes(dir / "hosts/inside"), "keep me");
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"hosts"});
}

TEST(HostsPathTest, ALoopOfLinksIsReportedAndLeftAlone) {
  TempDir dir;
  // The link's relative text "hosts" names the link itself, so any attempt to follow it fails with
  // ELOOP.
  ASSERT_EQ(symlink("hosts", (dir / "hosts").c_str()), 0);
  RealFilesCore f(dir.path());

  f.core.StartUp();
  ASSERT_EQ(f.messages.shown.size(), 1u);
  EXPECT_EQ(f.messages.shown[0].text, "The hosts file could not be found");

  f.core.Hosts().Append("10.0.0.1  alpha");
  ExpectRefusedSave(f, dir / "hosts", std::strerror(ELOOP));
  char target[64] = {};
  // readlink adds no terminator, so the buffer starts zeroed and one byte is kept back; 5 is the
  // length of "hosts".
  EXPECT_EQ(readlink((dir / "hosts").c_str(), target, sizeof target - 1), 5);
  EXPECT_STREQ(target, "hosts");
}

// absolute chooses the full target path as the link text instead of "../real/hosts.system";
// target_exists chooses whether the target is written first, with mode 0640.
struct LinkCase {
  const char* name;
  bool absolute;
  bool target_exists;
};
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class HostsLinkTest : public ::testing::TestWithParam<LinkCase> {};

// A save through a symbolic link replaces the file it names, keeps that
// file's permissions, and leaves the link a link with the same text.
TEST_P(HostsLinkTest, SaveReplacesTheTargetAndKeepsTheLink) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "windows").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
  const std::string target = dir / "real/hosts.system";
  const std::string original = "127.0.0.1  localhost\r\n# comment line\r\n";
  if (GetParam().target_exists) {
    WriteBytes(target, original);
    // 0640 differs from the usual creation mode, so a save that dropped the file's permissions
    // would show up in the check below.
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  }
  // The relative text is resolved from the windows directory, so it reaches dir/real/hosts.system.
  const std::string link_text = GetParam().absolute ? target : "../real/hosts.system";
  ASSERT_EQ(symlink(link_text.c_str(), (dir / "windows/hosts").c_str()), 0);
  RealFilesCore f(dir / "windows");

  f.core.StartUp();
  EXPECT_EQ(f.core.Hosts().Count(), GetParam().target_exists ? 2u : 0u);
  f.core.Hosts().Append("10.0.0.7  added.example");
  f.messages.shown.clear();
  f.core.RunToolbarCommand(ToolbarCommand::kSave);
  EXPECT_TRUE(f.messages.shown.empty());

  struct stat st;
  // lstat examines the link itself rather than its target.
  ASSERT_EQ(lstat((dir / "windows/hosts").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  char text[4096] = {};
  ASSERT_GT(readlink((dir / "windows/hosts").c_str(), text, sizeof text - 1), 0);
  EXPECT_EQ(std::string(text), link_text);

  // An existing file keeps its CR LF ends and the added line gets CR LF as well; with no target,
  // the new file's one line ends in LF only.
  const std::string expected = GetParam().target_exists
                                   ? std::string("127.0.0.1  localhost") + "\r\n" +
                                         std::string("# comment line") +
                                         "\r\n10.0.0.7  added.example\r\n"
                                   : "10.0.0.7  added.example\n";
  EXPECT_EQ(ReadBytes(target), expected);
  if (GetParam().target_exists) {
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file-type bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
  // Both directories hold only their one name, so no temporary file is left beside the target or
  // beside the link.
  EXPECT_EQ(Names(dir / "real"), std::set<std::string>{"hosts.system"});
  EXPECT_EQ(Names(dir / "windows"), std::set<std::string>{"hosts"});
}

INSTANTIATE_TEST_SUITE_P(Links, HostsLinkTest,
                         ::testing::Values(LinkCase{"Relative", false, true},
                                           LinkCase{"Absolute", true, true},
                                           LinkCase{"Dangling", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Bookmark files.

std::string BinaryBytes(std::size_t size) {
  std::mt19937 random(20240229);
  std::string bytes(size, '\0');
  // The fixed seed gives every run the same stream, and each byte is the low 8 bits of one draw.
  for (char& ch : bytes) ch = static_cast<char>(random() & 0xff);
  // Pieces that look like addresses, among the noise.
  for (std::size_t at = 1000; at + 40 < size; at += 7919)
    bytes.replace(at, 17, "\"http://x\x01y.z/\",");
  // The quoted pieces start at byte 1000 and repeat every 7919 bytes, and only where 40 more bytes
  // follow, so each replace stays inside the string; the 1 MB case gets 133 of them.
  return bytes;
}

// Entries are named site0.example up to site(count-1).example; NetscapePage(3) gives site0, site1
// and site2.
std::string NetscapePage(std::size_t count) {
  std::string page = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\r\n<DL><p>\r\n";
  for (std::size_t i = 0; i < count; ++i) {
    page += "    <DT><A HREF=\"http://site" + std::to_string(i) +
            ".example/index.html\" ADD_DATE=\"946684801\">Site</A>\r\n";
  }
  return page + "</DL><p>\r\n";
}

struct HostileBookmarks {
  const char* name;
  std::string bytes;
  // Others may be staged as well; these are only the ones that have to be.
  std::vector<std::string> staged_at_least;  // hosts that must be staged
};
void PrintTo(const HostileBookmarks& c, std::ostream* os) { *os << c.name; }

class HostileBookmarkFileTest : public ::testing::TestWithParam<HostileBookmarks> {};

// The three imports and a merge over a hostile file: only well-formed host
// names reach either list, the hosts read from the file keep their places,
// and a save keeps every line of the hosts file.
TEST_P(HostileBookmarkFileTest, ImportsKeepTheHostsFile) {
  TempDir dir;
  const std::string hosts = "127.0.0.1  localhost\r\n10.0.0.1  alpha.example\r\n";
  WriteBytes(dir / "hosts", hosts);
  WriteBytes(dir / "bookmarks.htm", GetParam().bytes);
  RealFilesCore f(dir.path());
  f.core.StartUp();
  const std::vector<std::string> read = f.Hosts();
  // Gives site1.example an address in the test's network table.
  f.network.table["site1.example"] = "10.1.0.1";

  // One choice for each of the three imports below, all the same file.
  f.dialog.choices = {dir / "bookmarks.htm", dir / "bookmarks.htm", dir / "bookmarks.htm"};
  f.core.RunToolbarCommand(ToolbarCommand::kImportNetscape);
  for (const std::string& host : GetParam().staged_at_least) {
    EXPECT_NE(f.core.Staging().FindNaming(host), -1) << host;
  }
  f.core.RunToolbarCommand(ToolbarCommand::kImportOpera);
  f.core.RunToolbarCommand(ToolbarCommand::kImportFavourites);
  // Add, with the staged hosts shown, merges them.
  if (!f.core.Staging().Empty()) {
    f.list1.visible = false;
    f.list2.visible = true;
    f.core.AddToList();
  }

  for (std::size_t i = 0; i < f.core.Staging().Count(); ++i) {
    // Whatever the imports staged has to be a valid host name, however broken the file.
    ASSERT_TRUE(core::IsValidHostName(f.core.Staging().At(i))) << f.core.Staging().At(i);
  }
  const std::vector<std::string> listed = f.Hosts();
  ASSERT_GE(listed.size(), read.size());
  // The hosts read at start-up keep their order at the front of the list.
  EXPECT_TRUE(std::equal(read.begin(), read.end(), listed.begin()));
  for (std::size_t i = read.size(); i < listed.size(); ++i) {
    const core::SplitResult split = core::SplitEntry(listed[i]);
    ASSERT_TRUE(core::IsValidHostName(split.host)) << listed[i].substr(0, 80);
  }

  f.core.RunToolbarCommand(ToolbarCommand::kSave);
  const std::string saved = ReadBytes(dir / "hosts");
  // The save writes one line for each list entry.
  ASSERT_EQ(Lines(saved).size(), listed.size());
  EXPECT_TRUE(saved.starts_with(hosts)) << "the hosts file's lines as they were";
}

// Cutting 10 bytes from NetscapePage(3) removes exactly its closing "</DL><p>\r\n" before the cut
// anchor is added. The cut Opera list has to stage "tw", the part of its last address that
// remains. HugeSingleLine is one line of 20,971,520 'h' bytes inside quotes.
INSTANTIATE_TEST_SUITE_P(
    Bytes, HostileBookmarkFileTest,
    ::testing::Values(
        HostileBookmarks{"Binary", BinaryBytes(1 << 20), {}},
        HostileBookmarks{
            "TruncatedInsideAnAddress",
            NetscapePage(3).substr(0, NetscapePage(3).size() - 10) + "<DT><A HREF=\"http://cut.exa",
            {"site0.example", "site1.example", "site2.example"}},
        HostileBookmarks{"TruncatedOperaList",
                         "Opera Hotlist version 2.0\n#URL\n\tNAME=One\n\tURL=http://one.example/\n"
                         "#URL\n\tNAME=Two\n\tURL=http://tw",
                         {"one.example", "tw"}},
        HostileBookmarks{"HugePage", NetscapePage(100000), {"site0.example", "site99999.example"}},
        HostileBookmarks{"HugeSingleLine", "\"http://" + std::string(20u << 20, 'h') + "/\"", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BookmarkFileTest, AFileThatCannotBeReadIsNamedWithTheReason) {
  TempDir dir;
  WriteBytes(dir / "hosts", "127.0.0.1  localhost\n");
  // A directory under a bookmark file's name makes the open fail with EISDIR.
  ASSERT_EQ(mkdir((dir / "folder.htm").c_str(), 0755), 0);
  RealFilesCore f(dir.path());
  f.core.StartUp();

  // key only labels a failure with the import that produced it.
  for (const auto& [key, command] : {std::pair{"net", ToolbarCommand::kImportNetscape},
                                     std::pair{"opera", ToolbarCommand::kImportOpera},
                                     std::pair{"ie4", ToolbarCommand::kImportFavourites}}) {
    f.messages.shown.clear();
    f.dialog.choices = {dir / "folder.htm"};
    f.core.RunToolbarCommand(command);
    ASSERT_EQ(f.messages.shown.size(), 1u) << key;
    EXPECT_EQ(f.messages.shown[0].text, "The file " + (dir / "folder.htm") +
                                            " could not be opened: " + std::strerror(EISDIR));
    // A failed import leaves the one hosts entry and stages nothing.
    EXPECT_EQ(f.core.Hosts().Count(), 1u);
    EXPECT_TRUE(f.core.Staging().Empty());
  }
}

}  // namespace
}  // namespace tarvolin::fault
