// The field reader of the bookmark imports.
#include "core/field_reader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tarvolin::core {
namespace {

// One row of the table: name labels the generated test, text is the input, and fields is the
// sequence ReadField must return until AtEnd.
struct FieldCase {
  const char* name;
  std::string text;
  std::vector<std::string> fields;
};
// gtest calls this PrintTo to show a parameter, so failure messages give the case name rather than
// the struct's bytes.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class ReadFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ReadFieldTest, ReadsTheFieldsInOrder) {
  FieldReader reader(GetParam().text);
  std::vector<std::string> fields;
  while (!reader.AtEnd() && fields.size() < 100) fields.emplace_back(reader.ReadField());
  EXPECT_EQ(fields, GetParam().fields);
}

// The cases show that an empty line gives one empty field while a final line end adds none, that a
// quoted field never runs past a line end, and that text after a closing quote is dropped up to
// the next comma or line end.
INSTANTIATE_TEST_SUITE_P(
    Rules, ReadFieldTest,
    ::testing::Values(
        FieldCase{"Empty", "", {}}, FieldCase{"OneField", "alpha", {"alpha"}},
        FieldCase{"CommasSplit", "a,b,c", {"a", "b", "c"}},
        FieldCase{"KCommasGiveKPlusOne", "a,b,c\nd", {"a", "b", "c", "d"}},
        FieldCase{"LeadingBlanksAndTabsSkipped", "  \tx,  y,\t z", {"x", "y", "z"}},
        FieldCase{"TrailingBlanksAndTabsKept", "x \t,y", {"x \t", "y"}},
        FieldCase{"EmptyLineIsOneEmptyField", "\n", {""}},
        FieldCase{"TwoEmptyLines", "\r\n\r\n", {"", ""}},
        FieldCase{"TwoCommasGiveAnEmptyField", "a,,b", {"a", "", "b"}},
        FieldCase{"CommaBeforeLineEnd", "a,\nb", {"a", "", "b"}},
        FieldCase{"BlanksOnlyLine", "   \nx", {"", "x"}},
        FieldCase{"BlanksOnlyAtTheEnd", "x\n   ", {"x", ""}},
        FieldCase{"CrLfLfAndCrEachEndALine", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        FieldCase{"CrLfIsOneLineEnd", "a\r\n\r\nb", {"a", "", "b"}},
        FieldCase{"CrThenCrLf", "a\r\r\nb", {"a", "", "b"}},
        FieldCase{"FinalLineEndAddsNoField", "a\r\n", {"a"}},
        FieldCase{"QuotedFieldKeepsCommas", "\"a, b\",c", {"a, b", "c"}},
        FieldCase{"QuotedFieldKeepsLeadingBlanks", "\"  a\"", {"  a"}},
        FieldCase{"EmptyQuotedField", "\"\",x", {"", "x"}},
        FieldCase{"TextAfterClosingQuoteDropped", "\"a,b\" junk, c", {"a,b", "c"}},
        FieldCase{"TextAfterClosingQuoteDroppedToLineEnd", "\"a\"junk\nb", {"a", "b"}},
        FieldCase{"QuoteWithoutPartnerEndsAtLineEnd", "\"open, x\r\nnext", {"open, x", "next"}},
        FieldCase{"QuoteWithoutPartnerAtTheEnd", "\"open", {"open"}},
        FieldCase{"QuotedFieldNeverRunsPastALineEnd", "\"multi\nline\"", {"multi", "line\""}},
        FieldCase{"QuoteInsideUnquotedFieldKept", "a\"b,c", {"a\"b", "c"}},
        FieldCase{"BlanksBeforeAQuote", "  \"q\"  ,r", {"q", "r"}},
        FieldCase{"HostsLine", "127.0.0.1\tlocalhost # a, b", {"127.0.0.1\tlocalhost # a", "b"}}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// Each ReadField call moves past one field, and AtEnd turns true only after the last one is read.
TEST(ReadFieldTest, EveryCallConsumesAField) {
  FieldReader reader("a,b");
  EXPECT_EQ(reader.ReadField(), "a");
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_EQ(reader.ReadField(), "b");
  EXPECT_TRUE(reader.AtEnd());
}

}  // namespace
}  // namespace tarvolin::core
