// The line merge of the user's edits with another program's changes of the
// hosts file, and the union of an aside file with a new hosts file.
#include "core/hosts_merge.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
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
  const std::vector<std::string_view> appended(c.appended.begin(), c.appended.end());
  const std::vector<std::string_view> theirs(c.theirs.begin(), c.theirs.end());

  std::vector<std::string> merged;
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

TEST(MergeHostsLinesTest, AppendedEntriesComeFromTheList) {
  const std::vector<uint64_t> base{LineHash("a")};
  const std::vector<OurLine> ours{{"a", false}};
  const std::vector<std::string_view> appended{"10.0.0.1  b"};
  const std::vector<std::string_view> theirs{"a", "c"};
  EXPECT_EQ(MergeHostsLines({&base, &ours, &appended, &theirs}),
            (std::vector<MergedLine>{{"a", false}, {"c", false}, {"10.0.0.1  b", true}}));
}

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
  const std::vector<std::string_view> aside{"127.0.0.1 localhost", "10.0.0.1 mine", "", ""};
  const std::vector<std::string_view> fresh{"127.0.0.1 localhost  ", "", "", "",
                                            "10.8.0.1 vpn.internal"};
  EXPECT_EQ(UniteAsideLines(aside, fresh),
            (std::vector<std::string_view>{"127.0.0.1 localhost", "10.0.0.1 mine", "", "", "",
                                           "10.8.0.1 vpn.internal"}));
}

}  // namespace
}  // namespace tarvolin::core
