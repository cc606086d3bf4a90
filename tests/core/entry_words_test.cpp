// The words of an entry: which entries Verify all leaves alone, the first and
// last words, the address forms, and the split into address and host.
#include "core/entry_words.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/entry_list.h"
#include "tests/support/texts.h"

namespace tarvolin::core {
namespace {

TEST(VerifyAllLeavesAloneTest, CommentsBlocksLoopbackAndIpv6Only) {
  const struct {
    std::string entry;
    bool left_alone;
  } cases[] = {
      // Comments.
      {"#10.0.0.1 old.test", true},
      {"   # indented", true},
      {"\t#tabbed", true},
      {" \t # both", true},
      {"#", true},
      {"#" + std::string(51, ' '), true},
      // Blocks and this machine.
      {"0.0.0.0 ads.test", true},
      {"0.0.0.0\tads.test", true},
      {"0.0.0.0      ads.test" + std::string(31, ' '), true},
      {"127.0.0.1 tracker.test", true},
      {"127.255.3.4 tracker.test", true},
      {"0.0.0.0", true},
      {"127.0.0.1", true},
      {"  127.0.0.1  localhost", true},
      // IPv6.
      {":: ads.test", true},
      {"::1 localhost", true},
      {"2001:db8::5 fav.test", true},
      {"2001:DB8::A\tfav.test", true},
      {"fe80::1%eth0 link.test", true},
      {"::ffff:10.0.0.1 mapped.test", true},
      {"1:2:3:4:5:6:7:8 full.test", true},
      {"1:2:3:4:5:6:7:: seven.test", true},
      {"::", true},
      // First words that only look like one of those.
      {"1.27.0.1 fav.test", false},
      {"0.1.2.3 fav.test", false},
      {"127.example fav.test", false},
      {"127.0.0 fav.test", false},
      {"127.0.0.1.5 fav.test", false},
      {"127.0.0.256 fav.test", false},
      {"1270.0.0.1 fav.test", false},
      {"127.000.000.001 fav.test", false},  // the resolver reads no address there
      {"128.0.0.1 fav.test", false},
      {"10.0.0.1  fav.test", false},
      {"fav.test", false},
      // An entry that names nothing: its address alone, a comment after it.
      {"fav.test # 127.0.0.1", true},
      {"10.0.0.1 #fav.test", true},
      {"10.0.0.1#x fav.test", true},
      {"10.20.30.40 glued.test#no blank", false},
      {"::: fav.test", false},
      {"1::2::3 fav.test", false},
      {"12345::1 fav.test", false},
      {"g::1 fav.test", false},
      {"1:2:3:4:5:6:7:8:9 fav.test", false},
      {"1:2:3:4:5:6:7:8:: fav.test", false},
      {"2001:db8: fav.test", false},
      {":1::2 fav.test", false},
      {"::1.2.3 fav.test", false},
      {"fe80::1% fav.test", false},
      {"a:b fav.test", false},
      {"http://fav.test", false},
      // A blank line names nothing to look up.
      {"", true},
      {std::string(52, ' '), true},
      {" \t ", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VerifyAllLeavesAlone(c.entry), c.left_alone) << '"' << c.entry << '"';
  }
}

// What an entry names: its first word, its names, its host; the rule every
// command follows.
TEST(EntryWordsTest, NamesAndHostOfEachFormOfEntry) {
  const struct {
    std::string entry;
    std::string first;
    std::vector<std::string> names;  // the host first
  } cases[] = {
      {"10.0.0.1  a.test", "10.0.0.1", {"a.test"}},
      {"10.0.0.1 a.test", "10.0.0.1", {"a.test"}},
      {"10.1.2.3 host.example alias1 alias2", "10.1.2.3", {"host.example", "alias1", "alias2"}},
      {"10.8.0.1 vpn.internal  # added by a VPN", "10.8.0.1", {"vpn.internal"}},
      {"10.8.0.1 vpn.internal #added", "10.8.0.1", {"vpn.internal"}},
      // A "#" anywhere ends the line's names, inside a word too.
      {"10.8.0.1 a#b c", "10.8.0.1", {"a"}},
      {"10.20.30.40 glued.example#no blank", "10.20.30.40", {"glued.example"}},
      {"10.0.0.1#x after.example", "10.0.0.1#x", {}},
      {"host#c", "host#c", {"host"}},
      {"host#c other", "host#c", {}},
      {"# old alpha", "#", {}},
      {" \t#10.0.0.2 alpha", "#10.0.0.2", {}},
      {"0.0.0.0\tads.test\t", "0.0.0.0", {"ads.test"}},
      {"10.0.0.1\t host.example\talias", "10.0.0.1", {"host.example", "alias"}},
      {" \t127.0.0.1 localhost  loopback  " + std::string(20, ' '),
       "127.0.0.1",
       {"localhost", "loopback"}},
      {"bare.test", "bare.test", {"bare.test"}},
      // White space of every kind the C library has separates words; a
      // control character that is none is part of a word.
      {"10.0.0.1 a.test\rb.test\vc.test\fd.test",
       "10.0.0.1",
       {"a.test", "b.test", "c.test", "d.test"}},
      {"\v10.0.0.1\fa.test\r", "10.0.0.1", {"a.test"}},
      {"\r# x.test", "#", {}},
      {"10.0.0.1 a.test\x01b.test", "10.0.0.1", {"a.test\x01b.test"}},
      {"10.0.0.1 # nothing named", "10.0.0.1", {}},
      {"10.0.0.1", "10.0.0.1", {"10.0.0.1"}},
      {"", "", {}},
      {" \t ", "", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirstWord(c.entry), c.first) << '"' << c.entry << '"';
    std::vector<std::string> names;
    ForEachName(c.entry, [&names](std::string_view name) {
      names.emplace_back(name);
      return true;
    });
    EXPECT_EQ(names, c.names) << '"' << c.entry << '"';
    EXPECT_EQ(EntryHost(c.entry), c.names.empty() ? "" : c.names[0]) << '"' << c.entry << '"';
    for (const std::string& name : c.names) {
      std::string upper = name;
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      EXPECT_TRUE(EntryNames(c.entry, upper)) << '"' << c.entry << "\" " << upper;
    }
  }
  EXPECT_FALSE(EntryNames("# old alpha", "alpha"));
  EXPECT_FALSE(EntryNames("10.0.0.1 mailalpha", "alpha"));
  EXPECT_FALSE(EntryNames("10.8.0.1 vpn.internal # by a VPN", "VPN"));
  EXPECT_TRUE(IsCommentEntry(" \t# x"));
  EXPECT_FALSE(IsCommentEntry("a # x"));
  EXPECT_TRUE(EqualIgnoringCase("WWW.Example.Test", "www.example.test"));
  EXPECT_FALSE(EqualIgnoringCase("www.example.test", "www.example.tes"));
  EXPECT_FALSE(EqualIgnoringCase("a-b", "a\rb"));  // only letters fold
}

// The new address takes the old one's place; every other byte stays.
TEST(EntryWordsTest, NewAddressKeepsEveryOtherByteOfTheLine) {
  const struct {
    std::string entry;
    std::string replaced;
  } cases[] = {
      {"10.0.0.1  alpha", "10.0.0.9  alpha"},
      {"10.0.0.1      alpha", "10.0.0.9      alpha"},
      {"10.0.0.1\talpha", "10.0.0.9\talpha"},
      {" \t10.0.0.1 alpha \t", " \t10.0.0.9 alpha \t"},
      {"10.20.30.40 glued.example#no blank", "10.0.0.9 glued.example#no blank"},
      {"alpha", "10.0.0.9  alpha"},
      {"  alpha#x  ", "  10.0.0.9  alpha#x  "},
      {"10.1.2.3 host.example alias1 alias2", "10.0.0.9 host.example alias1 alias2"},
      {"10.8.0.1\tvpn.internal  # added by a VPN", "10.0.0.9\tvpn.internal  # added by a VPN"},
      {"10.8.0.1 vpn #x", "10.0.0.9 vpn #x"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithAddress(c.entry, "10.0.0.9"), c.replaced) << c.entry;
}

TEST(EntryWordsTest, HostNamesAUserMayType) {
  const std::string label63(63, 'a');
  for (const std::string& ok :
       {std::string("a.b"), std::string("My-Site.example"), std::string("xn--bcher-kva.example"),
        label63 + ".test", label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b')}) {
    EXPECT_TRUE(IsHostName(ok)) << ok;
  }
  for (const std::string& bad :
       {std::string("my site"), std::string("a_b.test"), std::string("a..b"), std::string(".a"),
        std::string("a."), std::string("a/b"), std::string("10.0.0.1:80"), label63 + "a.test",
        label63 + "." + label63 + "." + label63 + "." + std::string(62, 'b')}) {
    EXPECT_FALSE(IsHostName(bad)) << bad;
  }
}

TEST(TextTest, TrimmingAndLetterCase) {
  EXPECT_EQ(TrimBlanks("  a b  "), "a b");
  EXPECT_EQ(TrimBlanks("\ta\t"), "\ta\t");
  EXPECT_EQ(TrimBlanks("   "), "");
  EXPECT_EQ(TrimBlanksAndTabs(" \ta b\t "), "a b");
  EXPECT_EQ(TrimBlanksAndTabs("\ra\v"), "\ra\v");
  EXPECT_EQ(TrimWhiteSpace("\v\r a b\f\t\n"), "a b");
  EXPECT_EQ(TrimWhiteSpace("\x01a\x0e"), "\x01a\x0e");
  EXPECT_EQ(LowerAsciiCopy("WWW.Ex-1.\xc4"), "www.ex-1.\xc4");
  // The word's end, eight characters at a time, wherever it falls.
  for (std::size_t size = 1; size <= 20; ++size) {
    for (std::size_t from = 0; from < size; ++from) {
      for (std::size_t blank = from; blank <= size; ++blank) {
        std::string text(size, 'x');
        if (blank < size) text[blank] = " \t\v\f\r"[blank % 5];
        ASSERT_EQ(WordEnd(text, from), blank) << size << ' ' << from;
      }
    }
  }
  // The places of blanks, tabs and other control characters, at every
  // length the loads cover, the last load overlapping the end; "!" (0x21)
  // and bytes of 0x80 and above are none of them.
  for (std::size_t size = 8; size <= 64; ++size) {
    for (std::size_t at = 0; at < size; ++at) {
      std::string text(size, 'x');
      text[0] = '!';
      text[size / 2] = '\xe9';
      text[at] = "\x20\x09\x01\x1f"[at % 4];
      text[size - 1 - at / 2] = '\t';
      const uint64_t expected = (uint64_t{1} << at) | (uint64_t{1} << (size - 1 - at / 2));
      ASSERT_EQ(CharactersBelow<0x21>(text), expected) << size << ' ' << at;
    }
  }
  EXPECT_EQ(CharactersBelow<0x21>(std::string(64, ' ')), ~uint64_t{0});
  // Below 0x24, the "#"s too: the imports' fast path leaves an entry that
  // has one.
  EXPECT_EQ(CharactersBelow<0x24>("10.2.3.4 a.test#c"), (uint64_t{1} << 8) | (uint64_t{1} << 15));
  EXPECT_EQ(CharactersBelow<0x21>("10.2.3.4 a.test#c"), uint64_t{1} << 8);
  // The hash ignores letter case only when asked to, at every length.
  for (const std::string text : {"A", "Example", "WWW.EXAMPLE.TEST"}) {
    EXPECT_EQ(WordHash(text, kCaseBits), WordHash(LowerAsciiCopy(text), kCaseBits)) << text;
    EXPECT_NE(WordHash(text, 0), WordHash(LowerAsciiCopy(text), 0)) << text;
  }
}

TEST(EntryWordsTest, Ipv4AddressBytes) {
  std::array<uint8_t, 4> bytes{};
  ASSERT_TRUE(ParseIpv4Address("93.184.216.34", bytes));
  EXPECT_EQ(bytes, (std::array<uint8_t, 4>{93, 184, 216, 34}));
  ASSERT_TRUE(ParseIpv4Address("0.10.100.255", bytes));
  EXPECT_EQ(bytes, (std::array<uint8_t, 4>{0, 10, 100, 255}));
  // As the resolver reads a hosts line: no leading zero in any number.
  for (const char* text :
       {"", "1.2.3", "1.2.3.4.", ".1.2.3.4", "1..2.3", "1.2.3.a", "256.1.1.1", "1.2.3.4 ",
        "+1.2.3.4", "1.2.3.0004", "010.1.1.1", "1.02.3.4", "1.2.3.00", "00.0.0.0", "0x1.2.3.4"}) {
    EXPECT_FALSE(ParseIpv4Address(text, bytes)) << text;
  }
}

// SplitEntry

struct SplitCase {
  const char* name;
  std::string entry;
  std::string address;
  std::string host;
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitEntryTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitEntryTest, AddressAndHost) {
  const SplitResult r = SplitEntry(GetParam().entry);
  EXPECT_EQ(r.address, GetParam().address);
  EXPECT_EQ(r.host, GetParam().host);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitEntryTest,
    ::testing::Values(
        SplitCase{"MadeEntry", "10.0.0.1  alpha.example", "10.0.0.1", "alpha.example"},
        SplitCase{"ReadEntry", "10.0.0.1 alpha", "10.0.0.1", "alpha"},
        SplitCase{"TabBetweenAddressAndName", "127.0.0.1\tlocalhost", "127.0.0.1", "localhost"},
        SplitCase{"TabThenBlank", "a\tb c", "a", "b"},
        SplitCase{"Aliases", "10.1.2.3 host.example alias1", "10.1.2.3", "host.example"},
        SplitCase{"CommentAtTheEnd", "1.2.3.4 name # comment", "1.2.3.4", "name"},
        SplitCase{"CommentLine", "# old\talpha", "#", "old\talpha"},
        SplitCase{"BareHostName", "bare.example", "", "bare.example"},
        SplitCase{"LeadingBlank", " x y", "x", "y"}, SplitCase{"Empty", "", "", ""},
        SplitCase{"BlanksOnly", "   ", "", ""}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvolin::core
