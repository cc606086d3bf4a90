// A hosts file's bytes as the list's entries and back: one entry per line,
// each exactly as the line stands with its own line end, never cut, never
// split at a comma; written back, the same bytes.
#include "core/hosts_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/hosts_shapes.h"

namespace tarvolin::core {
namespace {

std::string Written(const EntryList& list) {
  EntriesSource source(list, list.NewLineEnd());
  std::string bytes;
  std::string_view piece;
  while (source.Next(piece)) bytes.append(piece);
  EXPECT_EQ(bytes.size(), source.Size());
  return bytes;
}

struct ParseCase {
  const char* name;
  std::string bytes;
  std::vector<std::pair<std::string, LineEnd>> lines;
};
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseHostsFileTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseHostsFileTest, OneEntryPerLineWithItsOwnLineEnd) {
  const ParseCase& c = GetParam();
  EntryList list;
  SplitHostsFile(c.bytes, list);
  std::vector<std::pair<std::string, LineEnd>> lines;
  for (std::size_t i = 0; i < list.Count(); ++i) lines.emplace_back(list.At(i), list.EndAt(i));
  EXPECT_EQ(lines, c.lines);
  std::vector<std::string> texts;
  for (const auto& line : c.lines) texts.push_back(line.first);
  EXPECT_EQ(ParseHostsFile(c.bytes), texts);
}

constexpr LineEnd kLf = LineEnd::kLf;
constexpr LineEnd kCrLf = LineEnd::kCrLf;
constexpr LineEnd kCr = LineEnd::kCr;
constexpr LineEnd kNone = LineEnd::kNone;

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseHostsFileTest,
    ::testing::Values(
        ParseCase{"EmptyFile", "", {}}, ParseCase{"NoFinalLineEnd", "a", {{"a", kNone}}},
        ParseCase{"FinalLineEndAddsNoEntry", "a\n", {{"a", kLf}}},
        ParseCase{"BlankLines", "a\n\nb\n\n", {{"a", kLf}, {"", kLf}, {"b", kLf}, {"", kLf}}},
        ParseCase{"MixedLineEnds", "a\r\nb\nc", {{"a", kCrLf}, {"b", kLf}, {"c", kNone}}},
        ParseCase{"CrAlone", "a\rb\r", {{"a", kCr}, {"b", kCr}}},
        ParseCase{"CrThenCrLf", "a\r\r\nb", {{"a\r", kCrLf}, {"b", kNone}}},
        ParseCase{"LoneCrStaysInItsLine", "127.0.0.1 a\rb\n", {{"127.0.0.1 a\rb", kLf}}},
        ParseCase{
            "BlanksAndTabsAtBothEndsKept", " \t 10.0.0.1 x \t\n", {{" \t 10.0.0.1 x \t", kLf}}},
        ParseCase{"CommasAndQuotesStay", "a, b \"c, d\"", {{"a, b \"c, d\"", kNone}}},
        ParseCase{"BytesUnchanged",
                  std::string("\xEF\xBB\xBF caf\xE9\0x\n", 11),
                  {{std::string("\xEF\xBB\xBF caf\xE9\0x", 10), kLf}}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// Every shape of file, read and written back: the same bytes.
class EntriesSourceTest : public ::testing::TestWithParam<testing::HostsShape> {};

TEST_P(EntriesSourceTest, AReadWrittenBackGivesTheSameBytes) {
  const std::string bytes = GetParam().bytes();
  EntryList list;
  SplitHostsFile(bytes, list);
  ASSERT_TRUE(Written(list) == bytes);
}

INSTANTIATE_TEST_SUITE_P(Shapes, EntriesSourceTest, ::testing::ValuesIn(testing::HostsShapes()),
                         testing::HostsShapeName);

// An appended entry takes the file's first line end; a last line without
// one gains the same when an entry follows it; a line whose text ends with a
// CR of its own keeps it.
TEST(EntriesSourceTest, AppendedEntriesTakeTheFilesFirstLineEnd) {
  const struct {
    std::string bytes;
    std::string after_append;
  } cases[] = {
      {"", "10.0.0.9  new\n"},
      {"a\r\nb\n", "a\r\nb\n10.0.0.9  new\r\n"},
      {"a\nb\r\nc", "a\nb\r\nc\n10.0.0.9  new\n"},
      {"a\r\nb\r", "a\r\nb\r\r\n10.0.0.9  new\r\n"},
      {"a\rb", "a\rb\r10.0.0.9  new\r"},
      {"a b", "a b\n10.0.0.9  new\n"},
  };
  for (const auto& c : cases) {
    EntryList list;
    SplitHostsFile(c.bytes, list);
    list.Append("10.0.0.9  new");
    EXPECT_EQ(Written(list), c.after_append) << ::testing::PrintToString(c.bytes);
    // Once written, the list holds the line ends as written.
    list.SettleLineEnds(list.NewLineEnd());
    EntryList again;
    SplitHostsFile(c.after_append, again);
    ASSERT_EQ(again.Count(), list.Count());
    for (std::size_t i = 0; i < list.Count(); ++i) {
      EXPECT_EQ(again.At(i), list.At(i));
      EXPECT_EQ(again.EndAt(i), list.EndAt(i));
    }
  }
}

}  // namespace
}  // namespace tarvolin::core
