// The end key of a text and the filter of end keys: the contract that the
// table of listed hosts builds its search on.
#include "core/end_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolin::core {
namespace {

// The text read backwards: the order that end keys keep.
std::string Backwards(std::string_view text) { return {text.rbegin(), text.rend()}; }

// Integer order of end keys is the order of the texts read backwards over
// their last eight characters, and a text's last m characters have the
// highest m bytes of its key.
TEST(EndKeyTest, KeysSortAsTheTextsReadBackwards) {
  const std::vector<std::string> texts = {"",
                                          "a",
                                          "b",
                                          "ab",
                                          "ba",
                                          "z.com",
                                          "a.com",
                                          "x.org",
                                          "example.com",
                                          "Example.com",
                                          "www.example.com",
                                          "12345678",
                                          "012345678",
                                          "\x7f\xff",
                                          "\x80",
                                          "host.test",
                                          "ost.test"};
  for (const std::string& x : texts) {
    const std::string last_x = x.size() > 8 ? x.substr(x.size() - 8) : x;
    for (const std::string& y : texts) {
      const std::string last_y = y.size() > 8 ? y.substr(y.size() - 8) : y;
      // Unsigned bytes, as the key compares them.
      const std::string bx = Backwards(last_x), by = Backwards(last_y);
      const bool less = std::lexicographical_compare(
          bx.begin(), bx.end(), by.begin(), by.end(), [](char a, char b) {
            return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
          });
      EXPECT_EQ(EndKey(x) < EndKey(y), less) << x << " ~ " << y;
    }
    for (std::size_t m = 0; m <= 9; ++m) {
      const std::string last_m = x.size() > m ? x.substr(x.size() - m) : x;
      EXPECT_EQ(EndKeyOfLast(EndKey(x), m), EndKey(last_m)) << x << " m=" << m;
    }
  }
  EXPECT_EQ(EndKey("www.example.com"), EndKey("mple.com"));
  EXPECT_EQ(EndKey(""), 0u);
}

// Letter case does not count; the zero bytes of a short text stay zero, so
// the key of a short text never meets that of a longer one.
TEST(EndKeyTest, IgnoringCaseFoldsOnlyTheTextsOwnCharacters) {
  EXPECT_EQ(EndKeyIgnoringCase("WWW.Example.COM"), EndKeyIgnoringCase("www.example.com"));
  EXPECT_EQ(EndKeyIgnoringCase("EXAMPLE.COM"), EndKey("mple.com"));
  EXPECT_EQ(EndKeyIgnoringCase("AB"), EndKey("ab"));
  EXPECT_EQ(EndKeyIgnoringCase(""), 0u);
  EXPECT_NE(EndKeyIgnoringCase("ab"), EndKeyIgnoringCase(" ab"));
}

// The key of a text that a number spells within its last eight characters
// (a distinct key for each number below a million); the smaller numbers'
// texts are shorter than eight.
uint64_t KeyOf(std::size_t i) { return EndKey("h" + std::to_string(i) + ".t"); }

TEST(EndKeyFilterTest, AnEmptyFilterHoldsNothing) {
  EndKeyFilter filter;
  EXPECT_TRUE(filter.Empty());
  filter.Reset(0, 8);
  EXPECT_FALSE(filter.Empty());
  EXPECT_EQ(filter.Bits(), 128u);
  for (std::size_t i = 0; i < 100; ++i) EXPECT_FALSE(filter.MayHold(KeyOf(i)));
  filter.Add(KeyOf(1));
  filter.Reset(1, 8);  // empties it
  EXPECT_FALSE(filter.MayHold(KeyOf(1)));
  filter.Clear();
  EXPECT_TRUE(filter.Empty());
}

// Every key added is held, whatever the count; the room is a power of two
// of words, at least the bits asked for; and the keys never added are
// turned away but for a few.
TEST(EndKeyFilterTest, HoldsEveryKeyAddedAndTurnsAwayMostOthers) {
  for (const std::size_t bits_per_key : {8u, 16u}) {
    for (const std::size_t count : {1u, 10u, 100u, 1000u, 10000u, 100000u}) {
      EndKeyFilter filter;
      filter.Reset(count, bits_per_key);
      const std::size_t words = filter.Bits() / 64;
      EXPECT_GE(filter.Bits(), count * bits_per_key);
      EXPECT_EQ(words & (words - 1), 0u);
      for (std::size_t i = 0; i < count; ++i) filter.Add(KeyOf(i));
      for (std::size_t i = 0; i < count; ++i) ASSERT_TRUE(filter.MayHold(KeyOf(i))) << i;

      std::size_t false_answers = 0;
      constexpr std::size_t kOthers = 10000;
      for (std::size_t i = 0; i < kOthers; ++i) false_answers += filter.MayHold(KeyOf(count + i));
      const double rate = static_cast<double>(false_answers) / kOthers;
      EXPECT_LE(rate, bits_per_key == 8 ? 0.08 : 0.03)
          << count << " keys, " << bits_per_key << " bits each";
    }
  }
}

}  // namespace
}  // namespace tarvolin::core
