// The line merge of the user's edits with another program's changes of the
// hosts file, and the union of an aside file with a new hosts file.
#include "core/hosts_merge.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace tarvolin::core {
namespace {

struct MergeCase {
  const char* name;
  std::vector<std::string> base;
  std::set<std::size_t> removed;                // base lines the user removed
  std::map<std::size_t, std::string> replaced;  // base lines the user replaced
  std::vector<std::string> appended;            // entries the user appended
  std::vector<std::string> theirs;              // the file as it is now
  std::vector<std::string> merged;
};
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class MergeHostsLinesTest : public ::testing::TestWithParam<MergeCase> {};

// Builds the user's side one entry per base line. A replaced line carries its new text. A removed
// line keeps its base text with the removed flag set. The base itself is handed over only as
// LineHash values, so the merge can compare base lines with other lines only by hash.
TEST_P(MergeHostsLinesTest, KeepsTheirLinesAndAppliesTheUsersEdits) {
  const MergeCase& c = GetParam();
  std::vector<uint64_t> base;
  std::vector<OurLine> ours;
  for (std::size_t i = 0; i < c.base.size(); ++i) {
    base.push_back(LineHash(c.base[i]));
    const auto replacement = c.replaced.find(i);
    ours.push_back({replacement != c.replaced.end() ? replacement->second : c.base[i],
                    c.removed.count(i) > 0});
  }
  // These views point into the MergeCase that GetParam returns, which lives for the whole test, so
  // they stay valid through the merge.
  const std::vector<std::string_view> appended(c.appended.begin(), c.appended.end());
  const std::vector<HostsLine> theirs(c.theirs.begin(), c.theirs.end());

  std::vector<std::string> merged;
  // Only each merged line's text is compared here; line ends and the from_list flag are checked in
  // AppendedEntriesComeFromTheList.
  for (const MergedLine& line : MergeHostsLines({&base, &ours, &appended, &theirs})) {
    merged.emplace_back(line.text);
  }
  EXPECT_EQ(merged, c.merged);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeHostsLinesTest,
    ::testing::Values(
        MergeCase{"NothingChangedOnEitherSide",
                  {"127.0.0.1 localhost", "10.0.0.1 a"},
                  {},
                  {},
                  {},
                  {"127.0.0.1 localhost", "10.0.0.1 a"},
                  {"127.0.0.1 localhost", "10.0.0.1 a"}},
        MergeCase{"AppendsOnBothSides",
                  {"127.0.0.1 localhost"},
                  {},
                  {},
                  {"10.0.0.9  mine.test"},
                  {"127.0.0.1 localhost", "10.8.0.1 vpn.internal"},
                  {"127.0.0.1 localhost", "10.8.0.1 vpn.internal", "10.0.0.9  mine.test"}},
        MergeCase{"DeletionOfALineTheOtherProgramKept",
                  {"a", "10.0.0.2 b", "c"},
                  {1},
                  {},
                  {},
                  {"a", "10.0.0.2 b", "c", "10.8.0.1 vpn.internal"},
                  {"a", "c", "10.8.0.1 vpn.internal"}},
        MergeCase{"ALineBothChangedTakesTheUsers",
                  {"1.1.1.1 x.test", "y"},
                  {},
                  {{0, "2.2.2.2  x.test"}},
                  {},
                  {"3.3.3.3 x.test", "y"},
                  {"2.2.2.2  x.test", "y"}},
        MergeCase{"ALineTheUserRemovedAndTheyChangedGoes",
                  {"a", "0.0.0.0 ads.test", "b"},
                  {1},
                  {},
                  {},
                  {"a", "0.0.0.0 ads.test # updated", "b"},
                  {"a", "b"}},
        MergeCase{"FileEmptiedByTheOtherProgram",
                  {"a", "1.1.1.1 x.test", "c"},
                  {},
                  {{1, "2.2.2.2  x.test"}},
                  {"9.9.9.9  m.test"},
                  {},
                  {"2.2.2.2  x.test", "9.9.9.9  m.test"}},
        MergeCase{"TheirLineInsertedBeforeOneTheUserReplaced",
                  {"a", "1.1.1.1 x.test", "b"},
                  {},
                  {{1, "2.2.2.2  x.test"}},
                  {},
                  {"a", "172.17.0.2 container.test", "1.1.1.1 x.test", "b"},
                  {"a", "172.17.0.2 container.test", "2.2.2.2  x.test", "b"}},
        MergeCase{
            "LinesTheyRemovedStayRemoved", {"a", "b", "c"}, {}, {}, {}, {"a", "c"}, {"a", "c"}},
        MergeCase{"ALineBothRemoved", {"a", "b", "c"}, {1}, {}, {}, {"a", "c"}, {"a", "c"}},
        MergeCase{"AChangeIsPairedByItsHost",
                  {"1.1.1.1 x.test", "1.1.1.2 y.test"},
                  {},
                  {{1, "2.2.2.2  y.test"}},
                  {},
                  {"9.9.9.9 new.test", "3.3.3.3 Y.test"},
                  {"9.9.9.9 new.test", "2.2.2.2  y.test"}},
        MergeCase{"BlanksAtTheEndsDoNotCount",
                  {"10.0.0.1 a   ", "b"},
                  {1},
                  {},
                  {},
                  {"10.0.0.1 a", "b", "c"},
                  {"10.0.0.1 a", "c"}},
        // A line the other program added where one the user removed or
        // replaced stood names another host: it is the other program's own.
        MergeCase{"TheirLineWhereTheUserDeletedOneStays",
                  {"a", "10.0.0.2 old.test", "c"},
                  {1},
                  {},
                  {},
                  {"a", "10.8.0.1 newmid.test", "c"},
                  {"a", "10.8.0.1 newmid.test", "c"}},
        MergeCase{"TheyDeletedTheSameLineAndAppendedTheirOwn",
                  {"a", "10.0.0.2 old.test"},
                  {1},
                  {},
                  {},
                  {"a", "10.8.0.1 vpn.test"},
                  {"a", "10.8.0.1 vpn.test"}},
        MergeCase{"TheirLineWhereTheUserReplacedOneStays",
                  {"a", "1.1.1.1 x.test"},
                  {},
                  {{1, "2.2.2.2  x.test"}},
                  {},
                  {"a", "10.8.0.1 vpn.test"},
                  {"a", "2.2.2.2  x.test", "10.8.0.1 vpn.test"}},
        MergeCase{"ACommentNamesNoHost",
                  {"a", "# note x.test", "c"},
                  {1},
                  {},
                  {},
                  {"a", "# note x.test updated", "c"},
                  {"a", "# note x.test updated", "c"}},
        MergeCase{"ALineBothAppendedIsWrittenOnce",
                  {"a"},
                  {},
                  {},
                  {"10.0.0.9  mine.test", "10.0.0.8  other.test"},
                  {"a", "10.0.0.9  mine.test"},
                  {"a", "10.0.0.9  mine.test", "10.0.0.8  other.test"}},
        MergeCase{"ALineInTheBaseIsNotTakenForTheirs",
                  {"10.0.0.9  mine.test"},
                  {},
                  {},
                  {"10.0.0.9  mine.test"},
                  {"10.0.0.9  mine.test", "b"},
                  {"10.0.0.9  mine.test", "b", "10.0.0.9  mine.test"}},
        MergeCase{"RepeatedLinesOnly",
                  {"#", "", "#", ""},
                  {2},
                  {},
                  {},
                  {"#", "", "x", "#", ""},
                  {"#", "", "x", ""}}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

// Lines taken from theirs keep their own line ends, here kCrLf and kNone. The user's appended
// entry comes last with from_list set.
TEST(MergeHostsLinesTest, AppendedEntriesComeFromTheList) {
  const std::vector<uint64_t> base{LineHash("a")};
  const std::vector<OurLine> ours{{"a", false}};
  const std::vector<std::string_view> appended{"10.0.0.1  b"};
  const std::vector<HostsLine> theirs{{"a", LineEnd::kCrLf}, {"c", LineEnd::kNone}};
  EXPECT_EQ(
      MergeHostsLines({&base, &ours, &appended, &theirs}),
      (std::vector<MergedLine>{
          {"a", false, LineEnd::kCrLf}, {"c", false, LineEnd::kNone}, {"10.0.0.1  b", true}}));
}

// The merge over a whole file gives what the merge of its lines gives, over
// random bases, edits and other programs' changes (repeats and shared hosts
// among them).
TEST(MergeHostsFileTest, GivesWhatTheMergeOfTheLinesGives) {
  // A fixed seed makes every round repeatable, so the round number printed on failure is enough to
  // replay it.
  std::mt19937 random(20261213);
  // Gives a value from 0 to n - 1, so n must be at least 1. With pick(12) a base of zero lines is
  // possible.
  const auto pick = [&random](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  // Two entries name a.test, and the pool also holds a comment and a blank line. This gives the
  // rounds repeated lines and shared hosts.
  const std::vector<std::string> pool{"127.0.0.1 localhost", "10.0.0.1 a.test", "10.0.0.2 b.test",
                                      "10.0.0.3 a.test",     "# comment",       "",
                                      "0.0.0.0 ads.test",    "10.0.0.4 c.test", "10.0.0.5 d.test"};
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::string> base_lines(pick(12));
    for (auto& line : base_lines) line = pool[pick(pool.size())];
    // Reserving room for one replacement per base line means push_back never reallocates. Each
    // text handed to ours through texts.back() therefore stays where it is.
    std::vector<std::string> texts;  // the user's replacements, kept in place
    texts.reserve(base_lines.size());
    std::vector<OurLine> ours;
    for (const auto& line : base_lines) {
      // Out of eight outcomes, one removes the line, one replaces it and six keep it unchanged.
      const std::size_t what = pick(8);
      if (what == 0) {
        ours.push_back({line, true});
      } else if (what == 1) {
        texts.push_back("10.9.9." + std::to_string(pick(3)) + "  " + pool[pick(pool.size())]);
        ours.push_back({texts.back(), false});
      } else {
        ours.push_back({line, false});
      }
    }
    // The other program starts from the base and makes up to three random inserts, erases or
    // overwrites.
    std::vector<std::string> theirs_lines = base_lines;
    for (std::size_t changes = pick(4); changes-- > 0;) {
      // The position runs from 0 to size. Size itself is a valid place only for an insert.
      const std::size_t at = theirs_lines.empty() ? 0 : pick(theirs_lines.size() + 1);
      const std::size_t what = pick(3);
      // Erasing or overwriting needs an existing line, so an empty file or a position past the end
      // always inserts.
      if (what == 0 || theirs_lines.empty() || at == theirs_lines.size()) {
        theirs_lines.insert(theirs_lines.begin() + static_cast<long>(at), pool[pick(pool.size())]);
      } else if (what == 1) {
        theirs_lines.erase(theirs_lines.begin() + static_cast<long>(at));
      } else {
        theirs_lines[at] = pool[pick(pool.size())];
      }
    }
    std::vector<std::string> appended_lines(pick(3));
    for (auto& line : appended_lines) line = pool[pick(pool.size())];

    std::vector<uint64_t> base;
    for (const auto& line : base_lines) base.push_back(LineHash(line));
    const std::vector<std::string_view> appended(appended_lines.begin(), appended_lines.end());
    const std::vector<HostsLine> theirs(theirs_lines.begin(), theirs_lines.end());
    // The line merge of the same inputs is the reference that the file merge must match.
    std::vector<std::pair<std::string, bool>> expected;
    for (const MergedLine& line : MergeHostsLines({&base, &ours, &appended, &theirs})) {
      expected.emplace_back(line.text, line.from_list);
    }
    // The file read line by line, twice.
    const auto read_lines = [&theirs_lines](const std::function<void(HostsLine)>& line) {
      for (const auto& text : theirs_lines) line(text);
      return true;
    };
    // Filled by MergeHostsFile with start and end, the counts of base lines at the file's two ends
    // it leaves as the list holds them, and with middle, the merged lines between. Middle also
    // carries the appended entries from the index appended_from on.
    FileMerge merge;
    ASSERT_TRUE(MergeHostsFile(
        base.size(), [&base](std::size_t i) { return base[i]; },
        [&ours](std::size_t i) { return ours[i]; }, appended, read_lines, merge));
    // The base lines at the start and end as the user's list holds them.
    std::vector<std::pair<std::string, bool>> got;
    // Rebuilds what the line merge would give for an untouched end line. Removed lines give
    // nothing. A line counts as from the list exactly when its text's hash differs from the base
    // hash, which is how a replacement shows.
    const auto as_listed = [&](std::size_t b) {
      if (ours[b].removed) return;
      const bool replaced = LineHash(ours[b].text) != base[b];
      got.emplace_back(ours[b].text, replaced);
    };
    // The order the assertion checks is: leading base lines, middle before appended_from, trailing
    // base lines, then the rest of middle. For example, with 5 base lines, start 2 and end 1, this
    // gives base 0 to 1, then middle[0, appended_from), then base 4, then the appended part of
    // middle.
    for (std::size_t b = 0; b < merge.start; ++b) as_listed(b);
    for (std::size_t k = 0; k < merge.appended_from; ++k) {
      got.emplace_back(merge.middle[k].text, merge.middle[k].from_list);
    }
    for (std::size_t b = base.size() - merge.end; b < base.size(); ++b) as_listed(b);
    for (std::size_t k = merge.appended_from; k < merge.middle.size(); ++k) {
      got.emplace_back(merge.middle[k].text, merge.middle[k].from_list);
    }
    // The round number is printed so a failing round can be found again under the fixed seed.
    ASSERT_EQ(got, expected) << "round " << round;
  }
}

// Each line of the first list gets its index in the second, or -1. Matches must rise on both
// sides: a goes to 2 and b to 3, so c, found at 1, would fall behind them and gets -1, while d
// goes to 4. An empty first list gives no matches, and an empty second list gives -1 for every
// line.
TEST(MatchLinesTest, MatchesRiseOnBothSides) {
  const auto h = [](std::vector<std::string> lines) {
    std::vector<uint64_t> hashes;
    for (const auto& l : lines) hashes.push_back(LineHash(l));
    return hashes;
  };
  EXPECT_EQ(MatchLines(h({"a", "b", "c", "d"}), h({"x", "c", "a", "b", "d"})),
            (std::vector<long>{2, 3, -1, 4}));
  EXPECT_EQ(MatchLines(h({}), h({"a"})), std::vector<long>{});
  EXPECT_EQ(MatchLines(h({"a"}), h({})), std::vector<long>{-1});
}

TEST(UniteAsideLinesTest, TheAsideLinesThenTheNewOnesNotAlreadyThere) {
  const std::vector<HostsLine> aside{"127.0.0.1 localhost", "10.0.0.1 mine", "", ""};
  const std::vector<HostsLine> fresh{
      "127.0.0.1 localhost  ", "", "", "", {"10.8.0.1 vpn.internal", LineEnd::kNone}};
  EXPECT_EQ(UniteAsideLines(aside, fresh),
            (std::vector<HostsLine>{"127.0.0.1 localhost",
                                    "10.0.0.1 mine",
                                    "",
                                    "",
                                    "",
                                    {"10.8.0.1 vpn.internal", LineEnd::kNone}}));
}

}  // namespace
}  // namespace tarvolin::core
