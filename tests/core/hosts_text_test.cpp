// A hosts file's bytes as read entries: one entry per line, never cut, never
// split at a comma.
#include "core/hosts_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/texts.h"

namespace tarvolin::core {
namespace {

using tarvolin::testing::Fill;
using tarvolin::testing::Filled;

struct ParseCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;  // before the fill
  bool crlf;
};
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseHostsFileTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseHostsFileTest, OneFilledEntryPerLine) {
  bool crlf = !GetParam().crlf;
  const auto entries = ParseHostsFile(GetParam().bytes, crlf);
  EXPECT_EQ(entries, Filled(GetParam().lines));
  EXPECT_EQ(crlf, GetParam().crlf);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseHostsFileTest,
    ::testing::Values(
        ParseCase{"EmptyFile", "", {}, false}, ParseCase{"NoFinalLineEnd", "a", {"a"}, false},
        ParseCase{"FinalLineEndAddsNoEntry", "a\n", {"a"}, false},
        ParseCase{"BlankLineKept", "a\n\nb\n", {"a", "", "b"}, false},
        ParseCase{"TrailingBlankLine", "a\n\n", {"a", ""}, false},
        ParseCase{"OnlyALineEnd", "\n", {""}, false},
        ParseCase{"CrLf", "a\r\nb\r\n", {"a", "b"}, true},
        ParseCase{"FirstLineEndDecides", "a\nb\r\n", {"a", "b"}, false},
        ParseCase{"FirstLineEndDecidesCrLf", "a\r\nb\n", {"a", "b"}, true},
        ParseCase{"CrAlone", "a\rb\r", {"a", "b"}, false},
        ParseCase{"CrThenCrLf", "a\r\r\nb", {"a\r", "b"}, true},
        ParseCase{"LoneCrStaysInItsLine", "127.0.0.1 a\rb\n", {"127.0.0.1 a\rb"}, false},
        ParseCase{"LeadingBlanksAndTabsDropped", " \t  10.0.0.1 x", {"10.0.0.1 x"}, false},
        ParseCase{"InnerAndTrailingTabsKept", "\tfoo\tbar\t", {"foo\tbar\t"}, false},
        ParseCase{"TrailingBlanksKept", "x   ", {"x   "}, false},
        ParseCase{"CommasAndQuotesStay", "a, b \"c, d\"", {"a, b \"c, d\""}, false},
        ParseCase{"QuotesAtTheStartStay", "\"10.0.0.1\", x", {"\"10.0.0.1\", x"}, false},
        ParseCase{"ByteOrderMarkStays", "\xEF\xBB\xBF  a\n", {"\xEF\xBB\xBF  a"}, false},
        ParseCase{"BytesUnchanged",
                  std::string("caf\xE9\0x\n", 7),
                  {std::string("caf\xE9\0x", 6)},
                  false}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(ParseHostsFileTest, LongLinesAreNeverCut) {
  const std::string line60(60, 'x');
  const std::string line52(52, 'y');
  bool crlf = false;
  const auto entries = ParseHostsFile(line60 + "\n" + line52 + "\nshort\n", crlf);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], line60);
  EXPECT_EQ(entries[1], line52);
  EXPECT_EQ(entries[2], "short" + std::string(47, ' '));
}

TEST(ParseHostsFileTest, NoCapOnTheNumberOfLines) {
  std::string bytes;
  for (int i = 0; i < 70000; ++i) bytes += "10.0.0.1 h" + std::to_string(i) + "\n";
  bool crlf = false;
  const auto entries = ParseHostsFile(bytes, crlf);
  ASSERT_EQ(entries.size(), 70000u);
  EXPECT_EQ(entries.back(), Fill("10.0.0.1 h69999"));
}

}  // namespace
}  // namespace tarvolin::core
