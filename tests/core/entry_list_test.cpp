/*
 * Checks EntryList's stored lines, line ends, observer events and its two searches, FindEntry and
 * FindWholeWord. Reference gives the expected search answer by a linear scan of plain strings. The
 * randomized tests run the same Append, Replace, Remove and Clear calls on an EntryList and a
 * std::vector kept in step, and compare every search with Reference. The bulk-read test takes its
 * lines from the view KeepReadBytes returns, adds them with AppendLineQuietly, and then calls
 * NotifyAppended once, the same order a whole read uses.
 */
#include "core/entry_list.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace tarvolin::core {
namespace {

// The searches as plainly stated: the first entry whose trimmed text ends with
// the text (and, whole-word, starts there or follows a blank or tab).
long Reference(const std::vector<std::string>& entries, std::string_view text, bool whole_word) {
  // TrimBlanks strips spaces only, not tabs, so a text of blanks alone such as "   " gives -1 at
  // once; the text itself is otherwise compared untrimmed, leading blanks included.
  if (TrimBlanks(text).empty()) return -1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string_view e = TrimBlanks(entries[i]);
    // Keeps only entries whose trimmed form ends with the whole text; an entry shorter than the
    // text can never match, and the check also keeps substr in range.
    if (e.size() < text.size() || e.substr(e.size() - text.size()) != text) continue;
    const std::size_t start = e.size() - text.size();
    if (!whole_word || start == 0 || e[start - 1] == ' ' || e[start - 1] == '\t') {
      return static_cast<long>(i);
    }
  }
  return -1;
}

TEST(EntryListTest, FindEntryIsAFirstSuffixMatchOnTrimmedEntries) {
  EntryList list;
  list.Append("10.0.0.1  mailalpha   ");
  list.Append("10.0.0.2  alpha");
  EXPECT_EQ(list.FindEntry("alpha"), 0);
  // Matching is case-sensitive.
  EXPECT_EQ(list.FindEntry("Alpha"), -1);
  // A trimmed entry never ends in a blank, so a text with a trailing blank finds nothing.
  EXPECT_EQ(list.FindEntry("alpha "), -1);
  EXPECT_EQ(list.FindEntry("   "), -1);
  // Entry 0 ends in "ilalpha", not "  alpha", so only entry 1 ends with the text including its two
  // leading blanks.
  EXPECT_EQ(list.FindEntry("  alpha"), 1);
  EXPECT_EQ(list.FindWholeWord("alpha"), 1);
  EXPECT_EQ(EntryList().FindEntry("x"), -1);
}

TEST(EntryListTest, LinesKeepTheirBytesAndLineEnds) {
  EntryList list;
  // Quiet appends keep leading and trailing blanks and tabs byte for byte, and each line keeps the
  // end it was given.
  list.AppendLineQuietly(" \t127.0.0.1 localhost \t", LineEnd::kCrLf);
  list.AppendLineQuietly(std::string(60, 'x'), LineEnd::kLf);
  list.AppendLineQuietly("", LineEnd::kNone);
  // Entries made later by Append get this line end (checked at index 3) and earlier lines keep
  // theirs.
  list.SetNewLineEnd(LineEnd::kCr);
  list.Append("10.0.0.1  made");
  EXPECT_EQ(list.At(0), " \t127.0.0.1 localhost \t");
  EXPECT_EQ(list.At(1), std::string(60, 'x'));
  EXPECT_EQ(list.At(2), "");
  EXPECT_EQ(list.At(3), "10.0.0.1  made");
  EXPECT_EQ(list.EndAt(0), LineEnd::kCrLf);
  EXPECT_EQ(list.EndAt(2), LineEnd::kNone);
  EXPECT_EQ(list.EndAt(3), LineEnd::kCr);
  // A replaced line keeps its line end.
  list.Replace(0, "10.0.0.2 localhost");
  EXPECT_EQ(list.EndAt(0), LineEnd::kCrLf);
  EXPECT_EQ(list.FindEntry("localhost"), 0);
}

// The bulk read keeps the file's bytes instead of copying every line; the
// list must answer exactly as if it had copied them, whatever comes after.
TEST(EntryListTest, KeptReadBytesGiveTheSameEntries) {
  std::string file;
  std::vector<std::string> plain;
  for (int i = 0; i < 200; ++i) {
    const std::string line =
        i % 9 == 0 ? "" : "10.0.0." + std::to_string(i) + "  h" + std::to_string(i) + "   ";
    file += line + "\r\n";
    plain.push_back(line);
  }
  // No CRLF follows this last line, so the split loop below must take it up to the end of the
  // view.
  file += std::string(70, 'x');  // longer than an entry, never cut
  plain.push_back(std::string(70, 'x'));

  for (const bool empty_before : {true, false}) {
    SCOPED_TRACE(empty_before ? "empty list" : "list with entries");
    EntryList list;
    std::vector<std::string> expected;
    if (!empty_before) {
      list.Append("first");
      expected.push_back("first");
    }
    // The lines appended below are substrings of this returned view rather than of file.
    const std::string_view kept = list.KeepReadBytes(file);
    for (std::size_t pos = 0; pos < kept.size();) {
      std::size_t end = kept.find("\r\n", pos);
      if (end == std::string_view::npos) end = kept.size();
      list.AppendLineQuietly(kept.substr(pos, end - pos), LineEnd::kCrLf);
      // Skips the two bytes of "\r\n"; after the last line pos goes past kept.size() and the loop
      // stops.
      pos = end + 2;
    }
    // The quiet appends sent no events; this one call reports them.
    list.NotifyAppended(0);
    expected.insert(expected.end(), plain.begin(), plain.end());
    for (int i = 0; i < 3000; ++i) {  // enough long texts to pack the stored bytes
      // i * 7 modulo the list size (201 or 202) spreads the 3000 replacements over many positions,
      // most of them several times.
      const std::size_t at = static_cast<std::size_t>(i * 7) % expected.size();
      // Each 600-byte replacement adds to the stored bytes, which the test's comment says is
      // enough to make the list pack them.
      expected[at] = std::string(600, '#') + " h" + std::to_string(i);
      list.Replace(at, expected[at]);
    }
    list.Append("10.9.9.9  h5");
    expected.push_back("10.9.9.9  h5");
    list.Remove(3);
    expected.erase(expected.begin() + 3);
    ASSERT_EQ(list.Count(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(list.At(i), expected[i]) << i;
    // Queries are checked against Reference rather than fixed indexes, since which entries still
    // hold "h5" or "h17" depends on the replacements.
    for (const std::string q : {"h5", "h17", "h2999", "xx", "h199"}) {
      EXPECT_EQ(list.FindEntry(q), Reference(expected, q, false)) << q;
    }
  }
}

// Records each callback as a string so the test can compare the whole sequence in order.
class CountingObserver : public ListObserver {
 public:
  void OnReset() override { events.push_back("reset"); }
  void OnAppended(std::size_t first, std::size_t count) override {
    events.push_back("append " + std::to_string(first) + "+" + std::to_string(count));
  }
  void OnReplaced(std::size_t i) override { events.push_back("replace " + std::to_string(i)); }
  void OnRemoved(std::size_t i) override { events.push_back("remove " + std::to_string(i)); }
  std::vector<std::string> events;
};

TEST(EntryListTest, ObserverHearsEveryChange) {
  EntryList list;
  CountingObserver observer;
  list.SetObserver(&observer);
  list.AppendLineQuietly("a", LineEnd::kLf);
  list.AppendLineQuietly("b", LineEnd::kLf);
  list.NotifyAppended(0);
  list.Append("c");
  list.Replace(1, "B");
  list.Remove(0);
  list.AppendAll({"d", "e"});
  list.Clear();
  // Both quiet appends make a single "append 0+2". After Remove(0) the list holds two entries, so
  // AppendAll's two entries are reported as starting at index 2.
  EXPECT_EQ(observer.events, (std::vector<std::string>{"append 0+2", "append 2+1", "replace 1",
                                                       "remove 0", "append 2+2", "reset"}));
}

// The indexed searches must give the answers of the plain rule through any
// sequence of appends, replacements and removals.
TEST(EntryListTest, IndexedSearchesAgreeWithThePlainRule) {
  // A fixed seed makes every run take the same steps, so a failing step number can be reproduced.
  std::mt19937 rng(12345);
  const std::vector<std::string> words = {"alpha",     "mailalpha",   "beta",
                                          "a",         "example.com", "www.example.com",
                                          "ample.com", "com",         "x.y"};
  const std::vector<std::string> addresses = {"10.0.0.1", "10.0.0.12", "0.0.0.0", "::1", "2.2.2.2"};
  const std::vector<std::string> gaps = {" ", "  ", "\t", " \t "};
  auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
  // Makes a bare word (case 0), an address-gap-word line padded with two blanks on each side (case
  // 1), a comment line (case 2), or, for cases 3 and 4, an unpadded address-gap-word line.
  auto make = [&]() {
    switch (rng() % 5) {
      case 0:
        return pick(words);
      case 1:
        return "  " + pick(addresses) + pick(gaps) + pick(words) + "  ";
      case 2:
        return std::string("# ") + pick(words) + " comment";
      default:
        return pick(addresses) + pick(gaps) + pick(words);
    }
  };
  EntryList list;
  std::vector<std::string> plain;
  for (int step = 0; step < 6000; ++step) {
    // Values 0 to 4 append, 5 and 6 replace, 7 removes, and 8 and 9 query. An empty list always
    // appends, so the index picks below always have an entry to choose.
    const unsigned op = rng() % 10;
    if (op < 5 || plain.empty()) {
      std::string e = make();
      list.Append(e);
      plain.push_back(e);
    } else if (op < 7) {
      const std::size_t i = rng() % plain.size();
      std::string e = make();
      list.Replace(i, e);
      plain[i] = e;
    } else if (op < 8) {
      const std::size_t i = rng() % plain.size();
      list.Remove(i);
      plain.erase(plain.begin() + static_cast<long>(i));
    } else {
      std::string q = rng() % 3 ? pick(words) : pick(addresses);
      // A suffix of a word or address, such as "pha", tests matches that start inside a word.
      if (rng() % 4 == 0) q = q.substr(rng() % q.size());
      // Leading blanks or tabs on the query test both the untrimmed comparison and the whole-word
      // check on the byte before the match.
      if (rng() % 6 == 0) q = "  " + q;
      if (rng() % 8 == 0) q = pick(gaps) + q;
      ASSERT_EQ(list.FindEntry(q), Reference(plain, q, false))
          << "step " << step << " '" << q << "'";
      ASSERT_EQ(list.FindWholeWord(q), Reference(plain, q, true))
          << "step " << step << " '" << q << "'";
    }
    // Clearing halfway makes the searches start again from an empty list.
    if (step == 3000) {
      list.Clear();
      plain.clear();
    }
  }
  for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(list.At(i), plain[i]);
}

// Texts from a tiny alphabet, NUL included: many entries share their last
// characters, short and long ones alike, as the index groups them.
TEST(EntryListTest, IndexedSearchesAgreeOnTextsThatShareTheirEnds) {
  std::mt19937 rng(4242);
  // The explicit length 6 keeps the embedded NUL; built from the literal alone, the string would
  // stop at the NUL.
  const std::string alphabet("ab.\0 \t", 6);
  auto make = [&](std::size_t max) {
    // Lengths run from 0 to max inclusive, so empty entries and empty queries occur; Reference
    // gives -1 for an empty query.
    std::string t(rng() % (max + 1), 'a');
    for (char& ch : t) ch = alphabet[rng() % alphabet.size()];
    return t;
  };
  EntryList list;
  std::vector<std::string> plain;
  for (int step = 0; step < 5000; ++step) {
    const unsigned op = rng() % 8;
    // Keeps at least two entries before any replace or remove.
    if (op < 4 || plain.size() < 2) {
      plain.push_back(make(20));
      list.Append(plain.back());
    } else if (op == 4) {
      const std::size_t i = rng() % plain.size();
      plain[i] = make(20);
      list.Replace(i, plain[i]);
    } else if (op == 5) {
      const std::size_t i = rng() % plain.size();
      list.Remove(i);
      plain.erase(plain.begin() + static_cast<long>(i));
    } else {
      const std::string q = make(12);
      ASSERT_EQ(list.FindEntry(q), Reference(plain, q, false)) << "step " << step;
      ASSERT_EQ(list.FindWholeWord(q), Reference(plain, q, true)) << "step " << step;
    }
  }
}

// Long entries replaced over and over: the arena is packed now and then,
// which drops the index, and the searches must not notice.
TEST(EntryListTest, IndexedSearchesAgreeThroughArenaPacking) {
  std::mt19937 rng(777);
  const std::vector<std::string> words = {"alpha", "beta", "a.alpha", "x alpha", "gamma"};
  const std::string comment(700, '#');
  EntryList list;
  std::vector<std::string> plain;
  for (int i = 0; i < 300; ++i) {
    plain.push_back(words[rng() % words.size()]);
    list.Append(plain.back());
  }
  for (int step = 0; step < 4000; ++step) {
    const std::size_t i = rng() % plain.size();
    // The 700-byte prefix makes every replacement long; step % 250 varies the address while the
    // query words stay at the end.
    plain[i] =
        comment + " 10.0.0." + std::to_string(step % 250) + " " + words[rng() % words.size()];
    list.Replace(i, plain[i]);
    if (step % 7 == 0) {
      const std::string& q = words[rng() % words.size()];
      ASSERT_EQ(list.FindEntry(q), Reference(plain, q, false)) << "step " << step << " " << q;
      ASSERT_EQ(list.FindWholeWord(q), Reference(plain, q, true)) << "step " << step << " " << q;
    }
  }
  for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(list.At(i), plain[i]);
}

// FindEntry, case by case.

struct FindCase {
  const char* name;
  std::vector<std::string> entries;
  std::string text;
  long index;
};
void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class FindEntryTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindEntryTest, FirstSuffixMatchOfTheTrimmedEntry) {
  EntryList list;
  for (const auto& e : GetParam().entries) list.Append(e);
  EXPECT_EQ(list.FindEntry(GetParam().text), GetParam().index);
}

const std::vector<std::string> kFindList = {
    "127.0.0.1 localhost", "10.0.0.1  mail.alpha.example", "10.0.0.2  alpha.example", "",
    "bare.example",        "10.0.0.3  beta.example   "};

INSTANTIATE_TEST_SUITE_P(
    Cases, FindEntryTest,
    ::testing::Values(FindCase{"WholeName", kFindList, "localhost", 0},
                      FindCase{"FirstInListOrderWins", kFindList, "alpha.example", 1},
                      FindCase{"SuffixNotAtADot", kFindList, "lpha.example", 1},
                      FindCase{"WholeEntry", kFindList, "10.0.0.2  alpha.example", 2},
                      FindCase{"TrailingBlanksOfTheEntryTrimmed", kFindList, "beta.example", 5},
                      FindCase{"BareName", kFindList, "bare.example", 4},
                      FindCase{"CaseCounts", kFindList, "LOCALHOST", -1},
                      FindCase{"TextEndingInABlankNeverMatches", kFindList, "beta.example ", -1},
                      FindCase{"LeadingBlankOfTheTextCounts", kFindList, " alpha.example", 2},
                      FindCase{"BlanksOnly", kFindList, "   ", -1},
                      FindCase{"EmptyText", kFindList, "", -1},
                      FindCase{"LongerThanAnyEntry", kFindList, "x.10.0.0.2  alpha.example", -1},
                      FindCase{"NoMatch", kFindList, "gamma.example", -1},
                      FindCase{"EmptyList", {}, "x", -1}),
    [](const ::testing::TestParamInfo<FindCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvolin::core
