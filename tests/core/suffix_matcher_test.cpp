#include "core/suffix_matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tarvolin::core {
namespace {

TEST(SuffixMatcherTest, FindsTheAddedTextsThatAFedTextEndsWith) {
  SuffixMatcher m;
  const std::size_t example = m.Add("example.com");
  const std::size_t www = m.Add("www.example.com");
  const std::size_t com = m.Add("com");
  const std::size_t upper = m.Add("Example.com");
  const std::size_t longer = m.Add("mail.www.example.com");
  EXPECT_EQ(m.Add("example.com"), example);  // the same text, the same number

  m.Feed("0.0.0.0 www.example.com");
  EXPECT_TRUE(m.Found(example));
  EXPECT_TRUE(m.Found(www));
  EXPECT_TRUE(m.Found(com));
  EXPECT_FALSE(m.Found(upper));   // letter case counts
  EXPECT_FALSE(m.Found(longer));  // longer than what was fed
  m.Feed("");
  m.Feed("co");
  EXPECT_FALSE(m.Found(upper));
  m.Feed("Example.com");
  EXPECT_TRUE(m.Found(upper));
}

// Against the plain rule, over texts from a tiny alphabet (NUL and blanks in
// the fed texts included), so that many share their last characters, short
// and long alike; in every other round all the longer texts share their last
// eight, which puts them in one large group.
TEST(SuffixMatcherTest, AgreesWithThePlainRule) {
  std::mt19937 rng(2024);
  const std::string alphabet("ab.-\0 ", 6);
  auto make = [&](std::size_t min, std::size_t max, std::size_t letters) {
    std::string t(min + rng() % (max - min + 1), 'a');
    for (char& ch : t) ch = alphabet[rng() % letters];
    return t;
  };
  for (int round = 0; round < 40; ++round) {
    const std::string tail = round % 2 ? "ab.-ab.a" : "";
    SuffixMatcher m;
    std::vector<std::string> added;
    std::vector<std::size_t> numbers;
    const int count = 1 + static_cast<int>(rng() % 200);
    for (int k = 0; k < count; ++k) {
      // No NUL, no blank in what is looked for.
      added.push_back(rng() % 4 ? make(0, 10, 4) + tail : make(1, 7, 4));
      if (added.back().empty()) added.back() = "a";
      numbers.push_back(m.Add(added.back()));
    }
    std::vector<bool> expected(added.size(), false);
    for (int k = 0; k < 300; ++k) {
      const std::string fed = make(0, 16, rng() % 3 ? 4 : 6) + (rng() % 2 ? tail : "");
      if (k % 10 == 0) {
        std::vector<uint32_t> ends;
        m.EndsOf(fed, ends);
        std::vector<uint32_t> plain;
        for (std::size_t a = 0; a < added.size(); ++a) {
          if (fed.ends_with(added[a])) plain.push_back(static_cast<uint32_t>(numbers[a]));
        }
        std::sort(plain.begin(), plain.end());
        plain.erase(std::unique(plain.begin(), plain.end()), plain.end());
        std::sort(ends.begin(), ends.end());
        ASSERT_EQ(ends, plain) << "round " << round << " '" << fed << "'";
        continue;
      }
      m.Feed(fed);
      for (std::size_t a = 0; a < added.size(); ++a) {
        if (fed.ends_with(added[a])) expected[a] = true;
      }
    }
    for (std::size_t a = 0; a < added.size(); ++a) {
      ASSERT_EQ(m.Found(numbers[a]), expected[a]) << "round " << round << " '" << added[a] << "'";
    }
  }
}

}  // namespace
}  // namespace tarvolin::core
