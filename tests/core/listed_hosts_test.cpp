// The table of listed hosts that the imports and the merge use.
#include "core/listed_hosts.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/entry_list.h"
#include "core/entry_words.h"

namespace tarvolin::core {
namespace {

// A host is listed when a fed entry that is not a comment names it last,
// letter case not counting: not when an entry merely ends with it.
TEST(ListedHostsTest, AnEntryListsTheHostItNamesLastIgnoringCase) {
  ListedHosts listed;
  const std::size_t example = listed.Add("example.com");
  const std::size_t ha = listed.Add("ha");
  const std::size_t www = listed.Add("WWW.Example.Test");
  const std::size_t old = listed.Add("old.test");
  const std::size_t tabbed = listed.Add("tabbed.test");
  const std::size_t bare = listed.Add("bare.test");
  EXPECT_EQ(listed.Add("Example.COM"), example);  // the same host, the same number

  listed.Feed("0.0.0.0 ads.example.com");
  listed.Feed("10.0.0.1  alpha");
  listed.Feed("#10.0.0.1 old.test");
  listed.Feed("  # old.test");
  EXPECT_FALSE(listed.Listed(example));
  EXPECT_FALSE(listed.Listed(ha));
  EXPECT_FALSE(listed.Listed(old));

  listed.Feed("10.0.0.2  www.example.test" + std::string(26, ' '));
  listed.Feed("0.0.0.0\ttabbed.test\t");
  listed.Feed("BARE.test");
  listed.Feed("10.0.0.3 a.test EXAMPLE.com");
  EXPECT_TRUE(listed.Listed(www));
  EXPECT_TRUE(listed.Listed(tabbed));
  EXPECT_TRUE(listed.Listed(bare));
  EXPECT_TRUE(listed.Listed(example));
  EXPECT_FALSE(listed.Listed(ha));

  listed.Feed("x HA");  // shorter than eight characters
  EXPECT_TRUE(listed.Listed(ha));
  const std::size_t b = listed.Add("b.Test");
  listed.Feed("10.0.0.9\tb.tesT");
  EXPECT_TRUE(listed.Listed(b));

  const std::size_t c = listed.Add("c");
  EXPECT_FALSE(listed.Listed(c));
  listed.MarkListed(c);
  EXPECT_TRUE(listed.Listed(c));
}

// An entry lists every name it has, also one that is not its last word:
// before an alias, or before a comment at its end.
TEST(ListedHostsTest, AFirstNameIsListedBeforeAliasesAndAComment) {
  ListedHosts listed;
  const std::size_t host = listed.Add("host.example");
  const std::size_t vpn = listed.Add("vpn.internal");
  const std::size_t note = listed.Add("note.test");
  listed.Feed("10.1.2.3 host.example alias1 alias2.other");
  listed.Feed("10.8.0.1\tvpn.internal  # added by a VPN");
  listed.Feed("10.8.0.2 other.test # note.test");
  // A control character is part of a word: this entry's name is "\x01ctl.test".
  const std::size_t ctl = listed.Add("ctl.test");
  listed.Feed("10.8.0.4 \x01ctl.test");
  EXPECT_FALSE(listed.Listed(ctl));
  // Longer than the entries most lists hold: its words are read one by one.
  const std::size_t far = listed.Add("far.test");
  listed.Feed("10.8.0.3 far.test " + std::string(40, 'z') + ".example");
  EXPECT_TRUE(listed.Listed(far));
  EXPECT_TRUE(listed.Listed(host));
  EXPECT_TRUE(listed.Listed(vpn));
  EXPECT_FALSE(listed.Listed(note));
}

// A "#" anywhere ends an entry's names, in a short entry as in a long one
// (read word by word): the table lists a host exactly when the entry rule
// says the entry names it. So do the entries the fast path leaves to the
// rule ("!" and the double quote are part of a word, as control characters
// are), and those at the lengths where it stops.
TEST(ListedHostsTest, AHashAnywhereEndsTheNamesAsTheEntryRuleSays) {
  const std::string pad(60, 'z');
  const std::vector<std::string> entries = {
      "10.2.3.4 glued.example!",
      "10.2.3.4 \"glued.example",
      "10.2.3.4!glued.example",
      "10.2.3.4 glued.example\x01",
      "10.2.3.4 xglued.example",
      "glued.example",
      "10.2.3.4\t \tglued.example",
      "\t10.2.3.4 glued.example",
      std::string(41, '1') + " glued.example",
      std::string(42, '1') + " glued.example",
      std::string(42, '1') + " glued.example#",
      "10.2.3.4 glued.example#c",
      "10.2.3.4 glued.example#",
      "10.2.3.4#x glued.example",
      "10.2.3.4 #glued.example",
      "glued.example#comment",
      "10.2.3.4 glued.example",
      "10.2.3.4 a#b glued.example",
      "10.2.3.4 " + pad + " glued.example#c",
      "10.2.3.4#" + pad + " glued.example",
      "10.2.3.4 " + pad + "# glued.example",
  };
  for (const std::string& entry : entries) {
    SCOPED_TRACE(entry);
    ListedHosts listed;
    const std::size_t glued = listed.Add("glued.example");
    listed.Feed(entry);
    EXPECT_EQ(listed.Listed(glued), EntryNames(entry, "glued.example"));
  }
}

// Entries made at random of names, addresses, blanks, tabs, "#", "!", double
// quotes and control characters, short and long: the table lists each host
// exactly when the entry rule says the entry names it.
TEST(ListedHostsTest, RandomEntriesListWhatTheEntryRuleNames) {
  const std::vector<std::string> hosts = {"ab", "b.a", "aab.ba", "abababab.ab", "x"};
  const std::vector<std::string> tokens = {
      "ab", "AB", "b.a", "aab.ba", "abababab.ab", "Abababab.AB", "x",  "b",    "1.2.3.4",
      " ",  " ",  "\t",  "  ",     "#",           "!",           "\"", "\x01", "\r"};
  std::mt19937 random(20261214);
  for (int round = 0; round < 20000; ++round) {
    std::string entry;
    const std::size_t parts = 1 + random() % 14;
    for (std::size_t i = 0; i < parts; ++i) entry += tokens[random() % tokens.size()];
    ListedHosts listed;
    for (const std::string& host : hosts) listed.Add(host);
    listed.Feed(entry);
    for (std::size_t n = 0; n < hosts.size(); ++n) {
      ASSERT_EQ(listed.Listed(n), EntryNames(entry, hosts[n])) << '"' << entry << "\" " << hosts[n];
    }
  }
}

// A long list is fed on two threads: the table lists what feeding its
// entries one by one lists, from its start and from an entry in its middle.
TEST(ListedHostsTest, ALongListFedAtOnceListsWhatItsEntriesOneByOneList) {
  EntryList list;
  for (int i = 0; i < 150000; ++i) {
    list.Append(i % 1000 == 7 ? "10.0.0." + std::to_string(i % 250) + " host" + std::to_string(i) +
                                    ".test alias" + std::to_string(i) + " # note"
                              : "0.0.0.0 block" + std::to_string(i) + ".example");
  }
  const std::vector<std::string> hosts = {"block0.example",
                                          "block74999.example",
                                          "BLOCK75000.example",
                                          "block149999.example",
                                          "host7.test",
                                          "alias149007",
                                          "note",
                                          "block150000.example"};
  for (const std::size_t first : {std::size_t{0}, std::size_t{74999}, std::size_t{149999}}) {
    SCOPED_TRACE(first);
    ListedHosts at_once;
    ListedHosts one_by_one;
    for (const std::string& host : hosts) {
      at_once.Add(host);
      one_by_one.Add(host);
    }
    at_once.FeedList(list, first);
    list.ForEachTrimmed(first, [&one_by_one](std::string_view entry) { one_by_one.Feed(entry); });
    for (std::size_t n = 0; n < hosts.size(); ++n) {
      EXPECT_EQ(at_once.Listed(n), one_by_one.Listed(n)) << hosts[n];
    }
    EXPECT_EQ(at_once.Listed(0), first == 0);
    EXPECT_TRUE(at_once.Listed(3));
    EXPECT_FALSE(at_once.Listed(6));
    EXPECT_FALSE(at_once.Listed(7));
  }
}

TEST(ListedHostsTest, ManyHostsEachFoundByItsOwnEntryOnly) {
  ListedHosts listed;
  std::vector<std::string> hosts;
  for (int i = 0; i < 5000; ++i) hosts.push_back("host" + std::to_string(i) + ".Example");
  std::vector<std::size_t> numbers;
  for (const std::string& host : hosts) numbers.push_back(listed.Add(host));
  for (int i = 0; i < 5000; i += 2) listed.Feed("0.0.0.0 HOST" + std::to_string(i) + ".example");
  for (int i = 0; i < 5000; ++i) {
    EXPECT_EQ(numbers[static_cast<std::size_t>(i)], static_cast<std::size_t>(i));
    EXPECT_EQ(listed.Listed(numbers[static_cast<std::size_t>(i)]), i % 2 == 0) << hosts[i];
  }
}

}  // namespace
}  // namespace tarvolin::core
