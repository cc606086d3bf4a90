// The command line's add and delete on the in-memory file system: what each
// does to the file, line by line, and what it tells with which status.
#include "core/hosts_edits.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/backups.h"
#include "core/hosts_document.h"
#include "tests/support/fake_backups.h"
#include "tests/support/fakes.h"

namespace tarvolin::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Builds a kAdd edit with the address, the names and the replace flag as given; the last flag
// starts false, and DryRun below turns on dry_run.
HostsEdit Add(std::string address, std::vector<std::string> names, bool replace = false) {
  return {HostsEdit::kAdd, std::move(address), std::move(names), replace, false};
}
// A delete has an empty address and carries the host as its single name; the fields after the
// names keep their defaults.
HostsEdit Delete(std::string host) { return {HostsEdit::kDelete, {}, {std::move(host)}}; }
// Takes the edit by value, so any Add or Delete built above can be turned into a dry run without
// changing the original.
HostsEdit DryRun(HostsEdit edit) {
  edit.dry_run = true;
  return edit;
}

// Each fixture holds a fresh in-memory file system, event loop and backup store. Run hands all of
// them to EditHostsFile, and the tests then look in kept.store to see what was kept.
struct EditFixture {
  FakeFileSystem files;
  FakeEventLoop loop;
  BackupsParts kept;
  // The hosts text is in place before any edit runs, so the edit reads it as the file as it stood.
  explicit EditFixture(const std::string& hosts) { files.Contents(kHostsPath) = hosts; }
  EditOutcome Run(const HostsEdit& edit) { return EditHostsFile(edit, files, loop, &kept.backups); }
  std::string Hosts() { return files.Contents(kHostsPath); }
};

// ---------------------------------------------------------------------------
// The outcomes, each from its own file: the file afterwards (unchanged
// where nothing was to be written), the status and standard output.

struct Row {
  // Printed by operator<< and used by the instantiation as the test's name, so each name must be
  // unique and made only of letters and digits.
  const char* name;
  std::string hosts;
  HostsEdit edit;
  std::string after;  // the file afterwards; the same as hosts when nothing is written
  // 0 where the edit was done or was not needed; 1 where it was refused or failed, as in the rows
  // below.
  int status;
  // The lines told on standard output, compared whole and in order.
  std::vector<std::string> out;
  // When left empty, the test requires that no error line was told at all.
  std::string err = {};  // a piece of the first error line, when one is wanted
};
// gtest prints a parameter when a case fails; printing only the name keeps the message short.
std::ostream& operator<<(std::ostream& os, const Row& row) { return os << row.name; }

// Shared by most rows: CR LF line ends, a tab after an address, a trailing comment, a
// commented-out entry, a "#" glued to a name and a line holding only a name.
constexpr const char* kFile =
    "127.0.0.1  localhost\r\n"
    "10.0.0.9\tweb.example alias.example  # mine\r\n"
    "# 10.0.0.7 old.example\r\n"
    "10.0.0.8 other.example#glued\r\n"
    "bare.example\r\n";

// Worked examples from these rows: an add appends the address, two spaces and the names, ending
// with the file's first line end (CR LF for kFile). A file whose last line has no end gains a LF
// before the new entry. A replace changes only the address word and keeps the tab, the other names
// and the comment. A bare name gains the address and two spaces in front of it. A delete removes
// every entry naming the host in any letter case, but not a commented line or a longer name such
// as ab.example. A dry run tells "-" and "+" lines and writes nothing.
const Row kRows[] = {
    {"NewEntryAppendedWithTheFilesLineEnd",
     kFile,
     Add("10.0.0.1", {"new.example"}),
     std::string(kFile) + "10.0.0.1  new.example\r\n",
     0,
     {"added: 10.0.0.1  new.example"}},
    {"FurtherNamesOnTheSameEntry",
     "127.0.0.1 localhost",
     Add("10.0.0.1", {"new.example", "www.new.example"}),
     "127.0.0.1 localhost\n10.0.0.1  new.example www.new.example\n",
     0,
     {"added: 10.0.0.1  new.example www.new.example"}},
    {"AlreadyListedByAnAliasInAnyLetterCase",
     kFile,
     Add("10.0.0.9", {"ALIAS.example"}),
     kFile,
     0,
     {"already listed: 10.0.0.9\tweb.example alias.example  # mine"}},
    {"AlreadyListedWhereTheResolverEndsTheName",
     kFile,
     Add("10.0.0.8", {"other.example"}),
     kFile,
     0,
     {"already listed: 10.0.0.8 other.example#glued"}},
    {"AnotherAddressRefused",
     kFile,
     Add("10.0.0.1", {"web.example"}),
     kFile,
     1,
     {},
     "10.0.0.9\tweb.example alias.example  # mine"},
    {"AnotherAddressReplacedKeepingNamesBlanksAndComment",
     kFile,
     Add("10.0.0.1", {"web.example"}, true),
     "127.0.0.1  localhost\r\n"
     "10.0.0.1\tweb.example alias.example  # mine\r\n"
     "# 10.0.0.7 old.example\r\n"
     "10.0.0.8 other.example#glued\r\n"
     "bare.example\r\n",
     0,
     {"replaced: 10.0.0.1\tweb.example alias.example  # mine"}},
    {"ABareHostNameGainsTheAddress",
     kFile,
     Add("10.0.0.1", {"bare.example"}, true),
     std::string(kFile).replace(std::string(kFile).find("bare.example"), 12,
                                "10.0.0.1  bare.example"),
     0,
     {"replaced: 10.0.0.1  bare.example"}},
    {"ReplacedAndAppendedForAListedNameAndANewOne",
     "10.0.0.9 web.example\n",
     Add("10.0.0.1", {"web.example", "new.example"}, true),
     "10.0.0.1 web.example\n10.0.0.1  new.example\n",
     0,
     {"replaced: 10.0.0.1 web.example", "added: 10.0.0.1  new.example"}},
    {"ANewNameBesideAListedOneIsAppendedAlone",
     "10.0.0.1 web.example\n",
     Add("10.0.0.1", {"web.example", "new.example"}),
     "10.0.0.1 web.example\n10.0.0.1  new.example\n",
     0,
     {"added: 10.0.0.1  new.example"}},
    {"ACommentNamesNothing",
     kFile,
     Add("10.0.0.1", {"old.example"}),
     std::string(kFile) + "10.0.0.1  old.example\r\n",
     0,
     {"added: 10.0.0.1  old.example"}},
    {"IPv6AddressInEitherLetterCase",
     "FE80::1 six.example\n",
     Add("fe80::1", {"six.example"}),
     "FE80::1 six.example\n",
     0,
     {"already listed: FE80::1 six.example"}},
    {"DeleteRemovesEveryEntryNamingTheHost",
     "10.0.0.1 a.example\n# 10.0.0.1 a.example\n10.0.0.2 b.example A.EXAMPLE\n"
     "10.0.0.3 a.example#c\nab.example\n",
     Delete("a.example"),
     "# 10.0.0.1 a.example\nab.example\n",
     0,
     {"deleted: 10.0.0.1 a.example", "deleted: 10.0.0.2 b.example A.EXAMPLE",
      "deleted: 10.0.0.3 a.example#c"}},
    {"DeleteOfTheLastLineKeepsTheLineEndsBefore",
     "10.0.0.1 a.example\r\n10.0.0.2 b.example",
     Delete("b.example"),
     "10.0.0.1 a.example\r\n",
     0,
     {"deleted: 10.0.0.2 b.example"}},
    {"DeleteNotListed", kFile, Delete("old.example"), kFile, 0, {"not listed: old.example"}},
    {"DryRunOfAReplaceAndAnAdd",
     "10.0.0.9 web.example\n",
     DryRun(Add("10.0.0.1", {"web.example", "new.example"}, true)),
     "10.0.0.9 web.example\n",
     0,
     {"- 10.0.0.9 web.example", "+ 10.0.0.1 web.example", "+ 10.0.0.1  new.example"}},
    {"DryRunOfADelete",
     kFile,
     DryRun(Delete("alias.example")),
     kFile,
     0,
     {"- 10.0.0.9\tweb.example alias.example  # mine"}},
    {"DryRunRefusedAsTheAddWouldBe",
     kFile,
     DryRun(Add("10.0.0.1", {"web.example"})),
     kFile,
     1,
     {},
     "with another address"},
    // Manual add's checks, and a word a line can hold for a delete.
    {"AddressWithALeadingZero",
     kFile,
     Add("010.0.0.1", {"a.example"}),
     kFile,
     1,
     {},
     "\"010.0.0.1\": That is not a valid Ip number the hosts file passes over a number with a "
     "leading zero"},
    {"AddressWithAZone",
     kFile,
     Add("fe80::1%eth0", {"a.example"}),
     kFile,
     1,
     {},
     "a zone such as %eth0 cannot stand in a hosts file"},
    {"NotAnAddress",
     kFile,
     Add("a.example", {"b.example"}),
     kFile,
     1,
     {},
     "That is not a valid Ip number"},
    {"AFurtherNameNotAHostName",
     kFile,
     Add("10.0.0.1", {"a.example", "b_c.example"}),
     kFile,
     1,
     {},
     "\"b_c.example\": That is not a valid site address please use only letters"},
    {"ANameOfDigitsAndDots",
     kFile,
     Add("10.0.0.1", {"999.1.1.1"}),
     kFile,
     1,
     {},
     "is read as an Ip number"},
    {"AddWithoutAHost", kFile, Add("10.0.0.1", {}), kFile, 1, {}, "No host name was given."},
    {"DeleteOfTwoWords",
     kFile,
     Delete("web.example alias.example"),
     kFile,
     1,
     {},
     "is not a name that a hosts entry can hold"},
    {"DeleteOfACommentMark",
     kFile,
     Delete("#"),
     kFile,
     1,
     {},
     "is not a name that a hosts entry can hold"},
};

// Runs one EditFixture per Row, so no row sees another row's file or backups.
class EditOutcomeTest : public ::testing::TestWithParam<Row> {};

TEST_P(EditOutcomeTest, ChangesTheLinesItSaysAndNoOther) {
  const Row& row = GetParam();
  EditFixture f(row.hosts);
  const EditOutcome outcome = f.Run(row.edit);
  EXPECT_EQ(outcome.status, row.status);
  EXPECT_EQ(outcome.out, row.out);
  // An error is matched by a piece of its first line only, so its wording around the piece can
  // change without failing the row.
  if (row.err.empty()) {
    EXPECT_THAT(outcome.err, ElementsAre());
  } else {
    // ASSERT stops the test here, so front() is never called on an empty list.
    ASSERT_FALSE(outcome.err.empty());
    EXPECT_THAT(outcome.err.front(), HasSubstr(row.err));
  }
  EXPECT_EQ(f.Hosts(), row.after);
  // A run that changes nothing writes nothing, and keeps no backup.
  if (row.after == row.hosts) {
    // writes counts every write, so a rewrite of identical bytes would fail this check too.
    EXPECT_EQ(f.files.writes, 0);
    EXPECT_TRUE(f.kept.store.backups.empty());
  }
}

// Names each case Rows/EditOutcomeTest.<row name>.
INSTANTIATE_TEST_SUITE_P(Rows, EditOutcomeTest, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The write: as a save from the window.

TEST(HostsEditTest, AnotherProgramsChangeBeforeTheWriteIsMergedAndKept) {
  // The other program's line must survive, and the edit's own line comes after it.
  EditFixture f("127.0.0.1 localhost\n");
  bool appended = false;
  // The fake calls this hook inside its write. std::exchange lets the append happen on the first
  // call only, so the file stops changing and a later try can finish.
  f.files.during_write = [&] {
    if (!std::exchange(appended, true)) f.files.Contents(kHostsPath) += "10.8.0.1 vpn.internal\n";
  };
  const EditOutcome outcome = f.Run(Add("10.0.0.1", {"a.example"}));
  EXPECT_EQ(outcome.status, 0);
  EXPECT_THAT(outcome.out, ElementsAre("added: 10.0.0.1  a.example"));
  // The added entry follows the other program's line, so the edit was applied to the file as it
  // stood after that change.
  EXPECT_EQ(f.Hosts(), "127.0.0.1 localhost\n10.8.0.1 vpn.internal\n10.0.0.1  a.example\n");
}

// Each fault is met with both an Add and a Delete. Each must give status 1, nothing on output,
// exactly the one error line, and an unchanged file.
TEST(HostsEditTest, AFailedWriteSaysWhyAndChangesNothing) {
  struct Case {
    const char* name;
    void (*fault)(FakeFileSystem&);
    const char* err;
  };
  const Case cases[] = {
      {"failed", [](FakeFileSystem& fs) { fs.fail_writes = true; },
       "The hosts file c:\\windows\\hosts was not changed: Permission denied."},
      {"busy", [](FakeFileSystem& fs) { fs.busy = true; },
       "The hosts file c:\\windows\\hosts was not changed: another program is saving it right "
       "now."},
      {"unreadable",
       [](FakeFileSystem& fs) { fs.unreadable.insert(FakeFileSystem::Key(kHostsPath)); },
       "The hosts file c:\\windows\\hosts could not be read: Permission denied. It was not "
       "changed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditFixture f("10.0.0.1 a.example\n");
    c.fault(f.files);
    // Both edits run on the same fixture, so the fault stays in effect for the Delete too.
    for (const HostsEdit& edit : {Add("10.0.0.2", {"b.example"}), Delete("a.example")}) {
      const EditOutcome outcome = f.Run(edit);
      EXPECT_EQ(outcome.status, 1);
      EXPECT_THAT(outcome.out, ElementsAre());
      EXPECT_THAT(outcome.err, ElementsAre(c.err));
      EXPECT_EQ(f.Hosts(), "10.0.0.1 a.example\n");
    }
  }
}

TEST(HostsEditTest, AFileThatKeepsChangingIsWaitedOnThenLeft) {
  EditFixture f("10.0.0.1 a.example\n");
  int changes = 0;
  // Every call appends a differently numbered comment, so no two reads of the file ever match.
  f.files.during_write = [&] {
    f.files.Contents(kHostsPath) += "# " + std::to_string(++changes) + "\n";
  };
  // Called at once, so the assertions run before the file is read back into before_last.
  const std::string before_last = [&] {
    const EditOutcome outcome = f.Run(Add("10.0.0.2", {"b.example"}));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_THAT(outcome.err, ElementsAre("The hosts file c:\\windows\\hosts was not changed: "
                                         "another program kept changing it."));
    return f.Hosts();
  }();
  // The new entry never reached the file, even though the file kept growing.
  EXPECT_THAT(before_last, ::testing::Not(HasSubstr("b.example")));
  EXPECT_GT(changes, 100);  // more than one write's tries
}

// No backups pointer is given here. A delete of a missing file lists nothing and must not create
// the file, and an add makes it with a LF line end, since there is no line end to copy.
TEST(HostsEditTest, AMissingHostsFileIsMadeByAnAddAndListsNothingToDelete) {
  FakeFileSystem files;
  FakeEventLoop loop;
  EXPECT_THAT(EditHostsFile(Delete("a.example"), files, loop, nullptr).out,
              ElementsAre("not listed: a.example"));
  EXPECT_FALSE(files.Exists(kHostsPath));
  EXPECT_EQ(EditHostsFile(Add("10.0.0.1", {"a.example"}), files, loop, nullptr).status, 0);
  EXPECT_EQ(files.Contents(kHostsPath), "10.0.0.1  a.example\n");
}

// The backup holds the bytes from before the add; there is exactly one, since this was the first
// change.
TEST(HostsEditTest, TheFirstChangeKeepsABackupOfTheFileAsItStood) {
  EditFixture f("10.0.0.1 a.example\n");
  ASSERT_EQ(f.Run(Add("10.0.0.2", {"b.example"})).status, 0);
  ASSERT_EQ(f.kept.store.backups.size(), 1U);
  EXPECT_EQ(f.kept.store.backups.begin()->second.bytes, "10.0.0.1 a.example\n");

  // One that could not be made is told after what was done, which stands.
  EditFixture g("10.0.0.1 a.example\n");
  // Only the backup store fails; the hosts file itself still takes the delete.
  g.kept.store.fail_writes = true;
  const EditOutcome outcome = g.Run(Delete("a.example"));
  EXPECT_EQ(outcome.status, 0);
  EXPECT_THAT(outcome.out, ElementsAre("deleted: 10.0.0.1 a.example"));
  EXPECT_THAT(outcome.err,
              ElementsAre("No backup of the hosts file c:\\windows\\hosts could be made in "
                          "/home/user/.local/state/tarvolin/backups: Not a directory. It was "
                          "changed without one."));
  // Deleting the file's only line leaves an empty file, not a lone line end.
  EXPECT_EQ(g.Hosts(), "");
}

}  // namespace
}  // namespace tarvolin::testing
