// The bookmark imports and the merge, on the core with fakes and the
// hand-written bookmark files under tests/data/bookmarks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/bookmark_hosts.h"
#include "tests/support/fakes.h"

namespace tarvolin::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kNetscapeFilter = "Bookmark (*.htm)|*.htm";
constexpr const char* kOperaFilter = "Opera HotList (*.adr)|*.adr";
constexpr const char* kAllListed = "All Bookmarks are already listed in the hosts file";
constexpr const char* kNoConnection = "You need to connect to the internet ";

// What the fixture files hold, in the order each import stages it.
const std::vector<std::string> kNetscapeStaged = {"ftp.delta.example", "www.alpha.example",
                                                  "gamma.example", "news.beta.example"};
const std::vector<std::string> kOperaStaged = {"www.alpha.example", "news.beta.example",
                                               "gamma.example"};

std::string Fixture(const std::string& name) {
  const char* dir = std::getenv("TARVOLIN_TEST_DATA");
  const std::string path = std::string(dir ? dir : "tests/data") + "/bookmarks/" + name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing fixture " << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---------------------------------------------------------------------------
// The host of a field, and what counts as a host name.

// A bookmark's host as a browser reads the address: user info and port
// dropped, the host ending at "/", "?", "#", ":", a quote, ">" or the end.
TEST(ExtractHostTest, ReadsTheHostAsABrowserDoes) {
  const struct {
    const char* field;
    const char* host;
  } cases[] = {
      {"http://www.alpha.example/today/index.html", "www.alpha.example"},
      {"URL=ftp://Ftp.Delta.Example/pub/", "Ftp.Delta.Example"},
      {"URL=http://zeta.example", "zeta.example"},  // no slash after the host
      {"https://shop.example.org:8443/cart/", "shop.example.org"},
      {"http://user:secret@mail.example:8080/inbox", "mail.example"},
      {"http://a@b:c@last.example/", "last.example"},  // user info ends at the last @
      {"http://search.example?q=a/b", "search.example"},
      {"http://docs.example#part/2", "docs.example"},
      {"<A HREF=\"http://gamma.example\" ADD_DATE=\"1\">Gamma</A>", "gamma.example"},
      {"<a href='http://single.example'>Single</a>", "single.example"},
      {"<http://angle.example>", "angle.example"},
      {"http://zeta.example ", "zeta.example "},  // not trimmed again
      {"file:///C|/notes.htm", ""},
      {"http://:8080/", ""},
      {"http://me@/", ""},
      {"a//b//c/d", "b"},
      {"//", ""},
      {"http:/one.example/", ""},
      {"no address here", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtractHost(c.field), c.host) << c.field;
}

TEST(IsValidHostNameTest, AcceptsOneTo253LettersDigitsHyphensUnderscoresAndDots) {
  const std::string longest(253, 'a');
  const struct {
    std::string host;
    bool valid;
  } cases[] = {
      {"a", true},
      {"www.Alpha-1_b.example", true},
      {"10.0.0.1", true},
      {longest, true},
      {longest + "a", false},
      {"", false},
      {"6.6.6.6 bank.example", false},
      {"bank.example ", false},
      {"7.7.7.7\tbank.example", false},
      {"\"bank.example\"", false},
      {"bank.example#top", false},
      {"me@bank.example", false},
      {"bank.example:8080", false},
      {"<bank.example>", false},
      {"bank\r\nexample", false},
      {"b\xC3\xBCro.example", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidHostName(c.host), c.valid) << c.host;
}

// ---------------------------------------------------------------------------
// The imports and the merge.

class BookmarksTest : public ::testing::Test {
 protected:
  BookmarksTest() {
    f_.go.enabled = true;
    f_.add.enabled = false;
  }

  // Puts a fixture into the fake file system and has the dialog pick it next.
  void Pick(const std::string& fixture, const std::string& path) {
    f_.files.Contents(path) = Fixture(fixture);
    f_.dialog.choices.push_back(path);
  }
  void Cancel() { f_.dialog.choices.push_back(std::nullopt); }

  void ImportOpera() {
    Pick("hotlist.adr", "c:\\bookmarks\\hotlist.adr");
    f_.core.RunToolbarCommand(ToolbarCommand::kImportOpera);
  }
  void ImportNetscape() {
    Pick("bookmark.htm", "c:\\bookmarks\\bookmark.htm");
    f_.core.RunToolbarCommand(ToolbarCommand::kImportNetscape);
  }

  void ExpectStagedView() {
    EXPECT_FALSE(f_.list1.visible);
    EXPECT_TRUE(f_.list2.visible);
    EXPECT_EQ(f_.frame1.caption, kCaptionStaged);
  }
  void ExpectHostsView() {
    EXPECT_TRUE(f_.list1.visible);
    EXPECT_FALSE(f_.list2.visible);
  }

  CoreFixture f_;
};

TEST_F(BookmarksTest, NetscapeStagesFromTheLastFieldToTheFirstEachHostOnce) {
  ImportNetscape();

  // Six fields hold "//": the two alpha bookmarks, beta, gamma (no path: its
  // host ends at the quote), the local file and delta.
  EXPECT_EQ(f_.Staged(), kNetscapeStaged);
  EXPECT_EQ(f_.loop.yields, 6);
  EXPECT_THAT(f_.dialog.filters_shown, ElementsAre(kNetscapeFilter));
  EXPECT_EQ(f_.dialog.file_name, "");
  ExpectStagedView();
  EXPECT_FALSE(f_.go.enabled);
  EXPECT_TRUE(f_.add.enabled);
  EXPECT_THAT(f_.Hosts(), IsEmpty());
  EXPECT_THAT(f_.messages.shown, IsEmpty());
  EXPECT_EQ(f_.core.Saved(), 0);
  EXPECT_FALSE(ImportsRefused(f_));
}

TEST_F(BookmarksTest, OperaStagesInFileOrderEachHostOnce) {
  ImportOpera();

  EXPECT_EQ(f_.Staged(), kOperaStaged);
  EXPECT_EQ(f_.loop.yields, 5);
  EXPECT_THAT(f_.dialog.filters_shown, ElementsAre(kOperaFilter));
  EXPECT_EQ(f_.dialog.file_name, "");
  ExpectStagedView();
  EXPECT_FALSE(f_.go.enabled);
  EXPECT_TRUE(f_.add.enabled);
  EXPECT_THAT(f_.messages.shown, IsEmpty());
}

// A host counts as listed when an entry of either list that is not a comment
// names it as its last word, letter case not counting; an entry that merely
// ends with it (a blocked sub-domain, a longer name) does not hide it.
TEST_F(BookmarksTest, HostsNamedLastByAnEntryOfEitherListAreNotStaged) {
  const struct {
    const char* name;
    std::vector<std::string> hosts_list;
    std::vector<std::string> staging;
    std::vector<std::string> staged_after;
  } cases[] = {
      {"entries that only end with the hosts",
       {"0.0.0.0 ads.www.alpha.example", "10.0.0.2  mirror.news.beta.example"},
       {"agamma.example"},
       {"agamma.example", "www.alpha.example", "news.beta.example", "gamma.example"}},
      {"named last, in another letter case",
       {"0.0.0.0 WWW.Alpha.Example", "10.0.0.2\tnews.beta.example\t"},
       {"Gamma.Example"},
       {"Gamma.Example"}},
      {"comments list nothing",
       {"#0.0.0.0 www.alpha.example", "  # news.beta.example", "10.0.0.9  other.example"},
       {},
       {"www.alpha.example", "news.beta.example", "gamma.example"}},
      {"a bare name and an entry with more names",
       {"www.alpha.example", "10.0.0.2  beta.example news.beta.example"},
       {},
       {"gamma.example"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CoreFixture g;
    g.SetHosts(c.hosts_list);
    for (const std::string& host : c.staging) g.core.Staging().Append(host);
    g.files.Contents("c:\\bookmarks\\hotlist.adr") = Fixture("hotlist.adr");
    g.dialog.choices.push_back("c:\\bookmarks\\hotlist.adr");
    g.core.RunToolbarCommand(ToolbarCommand::kImportOpera);
    EXPECT_EQ(g.Staged(), c.staged_after);
  }
}

// A manual add is allowed while an import yields; the host the added entry
// names is no longer staged, as a search of the list would tell.
TEST_F(BookmarksTest, AManualAddDuringAnImportYieldCoversTheHostsStillToCome) {
  f_.options.selected = Option::kManual;
  f_.loop.on_yield = [&] {
    if (f_.loop.yields != 1) return;
    f_.site.SetText("GAMMA.example");
    f_.ip.SetText("10.0.0.3");
    f_.core.AddToList();
  };
  ImportOpera();
  EXPECT_THAT(f_.Hosts(), ElementsAre("10.0.0.3  GAMMA.example"));
  EXPECT_THAT(f_.Staged(), ElementsAre("www.alpha.example", "news.beta.example"));
}

// The staging rule as plainly stated, against random lists of names that
// share their ends and differ in letter case in many ways: a host is staged
// unless an entry of either list that is not a comment has it as its last
// word (after its last blank or tab, blanks and tabs at the ends dropped),
// ASCII letter case not counting.
TEST(BookmarkStagingTest, AgreesWithThePlainRuleOfEitherList) {
  std::mt19937 rng(99);
  const auto name = [&rng] {
    static const char* const kParts[] = {"a", "b", "ab", "Ba", "x.ab", ".", "com", "m.Com", "A"};
    std::string text;
    for (unsigned k = 1 + rng() % 4; k > 0; --k) text += kParts[rng() % std::size(kParts)];
    return text;
  };
  const auto entry = [&rng, &name] {
    switch (rng() % 6) {
      case 0:
        return name();
      case 1:
        return "10.0.0.1  " + name() + "   ";
      case 2:
        return "0.0.0.0\t" + name() + "\t";
      case 3:
        return "#0.0.0.0 " + name();
      case 4:
        return "10.0.0.1 " + name() + " " + name() + "\t" + name() + " #" + name();
      default:
        return "10.0.0.1  " + name();
    }
  };
  const auto lower = [](std::string text) {
    for (char& ch : text) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return text;
  };
  // The rule in plain words: a comment names nothing, a single word names
  // itself, the words after the address name up to one that begins with "#".
  const auto names_last = [&lower](const std::string& e, const std::string& host) {
    std::vector<std::string> words;
    std::string word;
    for (const char ch : e + " ") {
      if (ch != ' ' && ch != '\t') {
        word += ch;
      } else if (!word.empty()) {
        words.push_back(word);
        word.clear();
      }
    }
    if (words.empty() || words[0][0] == '#') return false;
    if (words.size() == 1) return lower(words[0]) == lower(host);
    for (std::size_t k = 1; k < words.size() && words[k][0] != '#'; ++k) {
      if (lower(words[k]) == lower(host)) return true;
    }
    return false;
  };
  for (int round = 0; round < 30; ++round) {
    CoreFixture f;
    std::vector<std::string> hosts_list, staged;
    for (unsigned k = rng() % 300; k > 0; --k) hosts_list.push_back(entry());
    for (unsigned k = rng() % 20; k > 0; --k) staged.push_back(name());
    f.SetHosts(hosts_list);
    for (const auto& s : staged) f.core.Staging().Append(s);

    std::string file;
    std::vector<std::string> bookmarks;
    for (unsigned k = rng() % 200; k > 0; --k) {
      bookmarks.push_back(name());
      file += "\tURL=http://" + bookmarks.back() + "/page\n";
    }
    f.files.Contents("c:\\bookmarks\\random.adr") = file;
    f.dialog.choices.push_back("c:\\bookmarks\\random.adr");
    f.core.RunToolbarCommand(ToolbarCommand::kImportOpera);

    const auto any_names = [&names_last](const std::vector<std::string>& list,
                                         const std::string& host) {
      return std::any_of(list.begin(), list.end(),
                         [&](const std::string& e) { return names_last(e, host); });
    };
    std::vector<std::string> expected = staged;
    for (const auto& host : bookmarks) {
      if (!core::IsValidHostName(host) || any_names(hosts_list, host) ||
          any_names(expected, host)) {
        continue;
      }
      expected.push_back(host);
    }
    ASSERT_EQ(f.Staged(), expected) << "round " << round;
  }
}

TEST_F(BookmarksTest, AllListedWithAnEmptyStagingListShowsTheMessage) {
  const struct {
    const char* name;
    std::function<void()> import;
    bool go_after;
  } imports[] = {
      {"netscape", [this] { ImportNetscape(); }, false},
      {"opera", [this] { ImportOpera(); }, true},
  };
  for (const auto& imp : imports) {
    SCOPED_TRACE(imp.name);
    f_.messages.shown.clear();
    // Each host named by some entry: as its host or an alias, before a
    // comment at the end, after a tab, in other letters.
    f_.SetHosts({"10.0.0.1 www.alpha.example alpha  # the first", "10.0.0.2\tNEWS.beta.example",
                 "10.0.0.9 other.example gamma.example", "10.0.0.4 ftp.delta.example # by a VPN"});
    f_.go.enabled = true;
    f_.add.enabled = false;
    const std::string caption = f_.frame1.caption;
    imp.import();
    EXPECT_THAT(f_.messages.shown, ElementsAre(ShownMessage{kAllListed, kMbOkInformation, "0"}));
    EXPECT_THAT(f_.Staged(), IsEmpty());
    ExpectHostsView();
    EXPECT_EQ(f_.frame1.caption, caption);
    EXPECT_EQ(f_.go.enabled, imp.go_after);
    EXPECT_TRUE(f_.add.enabled);
  }
}

// A file that yields no host at all says so, naming it; "All Bookmarks are
// already listed" is kept for a file whose every host is listed.
TEST(BookmarkImportTest, AFileWithoutHostsSaysNoBookmarksWereFound) {
  const struct {
    const char* name;
    ToolbarCommand import;
    bool go_after, add_after;
  } imports[] = {
      {"netscape", ToolbarCommand::kImportNetscape, false, true},
      {"opera", ToolbarCommand::kImportOpera, true, true},
      {"favourites", ToolbarCommand::kImportFavourites, true, false},
  };
  const struct {
    const char* what;
    std::string bytes;
  } files[] = {
      {"plain text", "Just some notes, nothing more.\r\nA second line\r\n"},
      {"local files and bad hosts only",
       "<A HREF=\"file:///C|/notes.htm\">Notes</A>\r\n<A HREF=\"http://<x>/\">X</A>\r\n"},
      {"empty", ""},
  };
  const std::string path = "c:\\bookmarks\\notes.txt";
  for (const auto& imp : imports) {
    for (const auto& file : files) {
      SCOPED_TRACE(std::string(imp.name) + ", " + file.what);
      CoreFixture f;
      f.add.enabled = false;
      f.files.Contents(path) = file.bytes;
      f.dialog.choices.push_back(path);
      f.core.RunToolbarCommand(imp.import);
      EXPECT_THAT(f.messages.shown, ElementsAre(ShownMessage{"No bookmarks were found in " + path,
                                                             kMbOkInformation, kAppTitle}));
      EXPECT_THAT(f.Hosts(), IsEmpty());
      EXPECT_THAT(f.Staged(), IsEmpty());
      EXPECT_TRUE(f.list1.visible);
      EXPECT_FALSE(f.list2.visible);
      EXPECT_EQ(f.go.enabled, imp.go_after);
      EXPECT_EQ(f.add.enabled, imp.add_after);
      EXPECT_EQ(f.core.Saved(), 0);
    }
  }

  // Hosts staged by an earlier import are shown again after the message.
  CoreFixture f;
  f.files.Contents(kHostsPath) = "";
  f.files.Contents("c:\\bookmarks\\hotlist.adr") = Fixture("hotlist.adr");
  f.files.Contents(path) = files[0].bytes;
  f.dialog.choices = {"c:\\bookmarks\\hotlist.adr", path};
  f.core.RunToolbarCommand(ToolbarCommand::kImportOpera);
  f.core.RunToolbarCommand(ToolbarCommand::kRefresh);
  f.core.RunToolbarCommand(ToolbarCommand::kImportNetscape);
  EXPECT_THAT(f.messages.Texts(), ElementsAre("No bookmarks were found in " + path));
  EXPECT_EQ(f.Staged(), kOperaStaged);
  EXPECT_TRUE(f.list2.visible);
}

// While the staged hosts are shown, Add merges them whichever option is
// selected, and stays enabled until the merge ends or Refresh hides them.
TEST(BookmarkImportTest, AddMergesWhileTheStagedHostsAreShownWhateverTheOption) {
  const struct {
    const char* name;
    std::function<void(CoreFixture&)> act;
  } cases[] = {
      {"no option", [](CoreFixture&) {}},
      {"Manual add with both fields typed",
       [](CoreFixture& f) {
         f.options.selected = Option::kManual;
         f.core.ChooseManualAdd();
         f.site.text = "typed.example";
         f.ip.text = "10.9.9.9";
       }},
      {"Find Ip, then Go with an empty site",
       [](CoreFixture& f) {
         f.options.selected = Option::kFindIp;
         f.core.ChooseFindIp();
         f.core.RunSelectedOption();
       }},
      {"Delete",
       [](CoreFixture& f) {
         f.options.selected = Option::kDelete;
         f.core.ChooseDelete();
       }},
      {"a Verify all run",
       [](CoreFixture& f) {
         f.options.selected = Option::kVerifyAll;
         f.core.ChooseVerifyAll();
         f.core.RunSelectedOption();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CoreFixture f;
    f.files.Contents("c:\\bookmarks\\hotlist.adr") = Fixture("hotlist.adr");
    f.dialog.choices.push_back("c:\\bookmarks\\hotlist.adr");
    f.network.table = {{"www.alpha.example", "10.0.0.1"},
                       {"news.beta.example", "10.0.0.2"},
                       {"gamma.example", "10.0.0.3"}};
    f.SetHosts({"10.0.0.9  old.example"});
    f.core.RunToolbarCommand(ToolbarCommand::kImportOpera);
    c.act(f);
    EXPECT_TRUE(f.add.enabled);
    f.messages.shown.clear();
    f.network.looked_up.clear();

    f.core.AddToList();
    EXPECT_EQ(f.network.looked_up, kOperaStaged);
    EXPECT_EQ(f.Hosts().back(), "10.0.0.3  gamma.example");
    EXPECT_THAT(f.messages.shown, IsEmpty());
    EXPECT_TRUE(f.list1.visible);
    EXPECT_FALSE(f.list2.visible);
    EXPECT_FALSE(f.add.enabled);
  }
}

TEST_F(BookmarksTest, ASecondImportAfterAMergeShowsTheOldHostsAndAppendsNoneTwice) {
  f_.network.table = {{"www.alpha.example", "10.0.0.1"}, {"gamma.example", "10.0.0.3"}};
  ImportOpera();
  f_.core.AddToList();
  ASSERT_THAT(f_.Hosts(), ElementsAre("10.0.0.1  www.alpha.example", "10.0.0.3  gamma.example"));

  // Nothing new to stage: no message, the earlier hosts are shown again.
  f_.SetHosts(
      {"10.0.0.1  www.alpha.example", "10.0.0.3  gamma.example", "10.0.0.4  ftp.delta.example"});
  f_.core.RunToolbarCommand(ToolbarCommand::kSave);
  ImportNetscape();
  EXPECT_THAT(f_.messages.shown, IsEmpty());
  EXPECT_EQ(f_.Staged(), kOperaStaged);
  ExpectStagedView();
  EXPECT_FALSE(f_.go.enabled);
  EXPECT_TRUE(f_.add.enabled);

  // Every staged host is looked up again; none that the list names is
  // appended a second time.
  f_.network.looked_up.clear();
  f_.core.AddToList();
  EXPECT_EQ(f_.network.looked_up, kOperaStaged);
  EXPECT_THAT(f_.Hosts(), ElementsAre("10.0.0.1  www.alpha.example", "10.0.0.3  gamma.example",
                                      "10.0.0.4  ftp.delta.example"));
  EXPECT_EQ(f_.core.Saved(), 0);
  ExpectHostsView();
}

// The merge tests each host just before appending it, against the list as it
// is then: an entry that names the host, in any letter case, appended during
// a look-up's yields, keeps it out; one that merely ends with it or a comment
// does not.
TEST_F(BookmarksTest, MergeAppendsNoHostThatTheListNamesWhenItsAnswerComes) {
  f_.network.table = {{"www.alpha.example", "10.0.0.1"},
                      {"news.beta.example", "10.0.0.2"},
                      {"gamma.example", "10.0.0.3"}};
  f_.SetHosts({"0.0.0.0 ads.news.beta.example", "#10.0.0.3 gamma.example"});
  ImportOpera();
  f_.network.before_answer = [&](const std::string& name) {
    if (name == "www.alpha.example") f_.core.Hosts().Append("10.9.9.9  GAMMA.Example");
  };
  f_.core.AddToList();
  EXPECT_EQ(f_.network.looked_up, kOperaStaged);
  EXPECT_THAT(f_.Hosts(), ElementsAre("0.0.0.0 ads.news.beta.example", "#10.0.0.3 gamma.example",
                                      "10.9.9.9  GAMMA.Example", "10.0.0.1  www.alpha.example",
                                      "10.0.0.2  news.beta.example"));
}

TEST_F(BookmarksTest, MergeAppendsTheFoundHostsInStagedOrderAndShowsTheHostsList) {
  f_.SetHosts({"10.0.0.9  old.example"});
  f_.network.table = {{"gamma.example", "10.0.0.3"}, {"www.alpha.example", "10.0.0.1"}};
  ImportOpera();
  f_.site.text = "typed.example";
  f_.core.AddToList();

  EXPECT_EQ(f_.network.looked_up, kOperaStaged);
  EXPECT_THAT(f_.Hosts(), ElementsAre("10.0.0.9  old.example", "10.0.0.1  www.alpha.example",
                                      "10.0.0.3  gamma.example"));
  EXPECT_EQ(f_.Staged(), kOperaStaged);  // the merge keeps the staged hosts
  ExpectHostsView();
  EXPECT_EQ(f_.frame1.caption, kCaptionHosts);
  EXPECT_EQ(f_.site.text, "");
  EXPECT_TRUE(f_.go.enabled);
  EXPECT_FALSE(f_.add.enabled);
  EXPECT_FALSE(f_.progress.visible);
  EXPECT_EQ(f_.network.startups, 1);
  EXPECT_EQ(f_.network.cleanups, 1);
  EXPECT_THAT(f_.messages.shown, IsEmpty());
  EXPECT_EQ(f_.core.Saved(), 1);
  EXPECT_FALSE(ImportsRefused(f_));
  EXPECT_FALSE(StopStands(f_));
}

TEST_F(BookmarksTest, MergeThatFindsNothingAppendsNothingAndLeavesSavedAlone) {
  ImportOpera();
  f_.core.AddToList();
  EXPECT_THAT(f_.Hosts(), IsEmpty());
  EXPECT_EQ(f_.core.Saved(), 0);
  ExpectHostsView();
}

TEST_F(BookmarksTest, MergeOfThreeHostsSetsTheSinglePrecisionProgressValues) {
  ImportOpera();
  std::vector<bool> visible_during_lookups;
  f_.network.before_answer = [&](const std::string&) {
    visible_during_lookups.push_back(f_.progress.visible);
  };
  f_.core.AddToList();

  const float step = static_cast<float>(100.0 / 3.0);
  EXPECT_THAT(f_.progress.values, ElementsAre(0.0f, step, 2.0f * step, 100.0f, 0.0f));
  EXPECT_THAT(visible_during_lookups, ElementsAre(true, true, true));
  EXPECT_FALSE(f_.progress.visible);
}

TEST_F(BookmarksTest, StopKeyDuringAMergeFinishesTheHostInHandAndLooksUpNoMore) {
  f_.network.table = {{"www.alpha.example", "10.0.0.1"}, {"news.beta.example", "10.0.0.2"}};
  ImportOpera();
  f_.network.before_answer = [&](const std::string&) {
    f_.core.RunToolbarCommand(ToolbarCommand::kStop);
  };
  f_.core.AddToList();

  EXPECT_THAT(f_.network.looked_up, ElementsAre("www.alpha.example"));
  EXPECT_THAT(f_.Hosts(), ElementsAre("10.0.0.1  www.alpha.example"));
  // The end steps run as after a full merge; the request is taken back, so
  // the next merge looks every host up (below).
  EXPECT_EQ(f_.network.cleanups, 1);
  ExpectHostsView();
  EXPECT_TRUE(f_.go.enabled);
  EXPECT_FALSE(f_.add.enabled);
  EXPECT_FALSE(f_.progress.visible);
  EXPECT_EQ(f_.progress.value, 0.0f);
  EXPECT_EQ(f_.Staged(), kOperaStaged);
}

// The exit during a merge ends the program at once: the look-up in hand is
// abandoned, and the exit asks for the hosts merged so far.
TEST_F(BookmarksTest, ExitDuringAMergeAsksAndEndsAtOnce) {
  f_.network.table = {{"www.alpha.example", "10.0.0.1"}, {"news.beta.example", "10.0.0.2"}};
  ImportOpera();
  int ended_during_merge = -1;
  f_.network.before_answer = [&](const std::string& name) {
    if (name != "news.beta.example") return;
    f_.core.RunToolbarCommand(ToolbarCommand::kExit);
    ended_during_merge = f_.shell.ended;
  };
  f_.core.AddToList();

  EXPECT_EQ(ended_during_merge, 1);
  EXPECT_THAT(f_.network.looked_up, ElementsAre("www.alpha.example", "news.beta.example"));
  EXPECT_THAT(f_.Hosts(), ElementsAre("10.0.0.1  www.alpha.example"));
  EXPECT_EQ(f_.network.cleanups, 1);
  ASSERT_EQ(f_.messages.shown.size(), 1u);
  EXPECT_EQ(f_.messages.shown[0].flags, kMbYesNoQuestion);
  EXPECT_EQ(f_.shell.ended, 1);
}

TEST_F(BookmarksTest, MergeWithoutAConnectionSaysSoAndStaysStaged) {
  ImportOpera();
  f_.network.connected = false;
  f_.core.AddToList();

  EXPECT_THAT(f_.messages.shown,
              ElementsAre(ShownMessage{kNoConnection, kMbOkExclamation, kAppTitle}));
  EXPECT_EQ(f_.network.startups, 1);
  EXPECT_EQ(f_.network.cleanups, 1);
  EXPECT_THAT(f_.network.looked_up, IsEmpty());
  EXPECT_THAT(f_.Hosts(), IsEmpty());
  ExpectStagedView();
  EXPECT_TRUE(f_.add.enabled);
  EXPECT_FALSE(f_.progress.visible);
  EXPECT_THAT(f_.progress.values, IsEmpty());
}

TEST_F(BookmarksTest, MergeFollowsTheFindIpOptionAsItIsAtEachLookUp) {
  f_.network.table = {{"www.alpha.example", "10.0.0.1"}, {"gamma.example", "10.0.0.3"}};
  ImportOpera();
  // Find Ip is selected during the first look-up: the failure of the second
  // host then shows the look-up's message and keeps the earlier address,
  // which must not be appended with the failed host.
  f_.network.before_answer = [&](const std::string&) { f_.options.selected = Option::kFindIp; };
  f_.core.AddToList();

  EXPECT_THAT(f_.Hosts(), ElementsAre("10.0.0.1  www.alpha.example", "10.0.0.3  gamma.example"));
  ASSERT_EQ(f_.messages.shown.size(), 1u);
  EXPECT_THAT(f_.messages.shown[0].text, ::testing::HasSubstr("news.beta.example"));
}

TEST_F(BookmarksTest, EditsDuringAMergeYieldDoNotChangeWhatIsAppended) {
  f_.SetHosts({"10.9.9.9  intruder.example"});
  f_.network.table = {{"www.alpha.example", "10.0.0.1"},
                      {"news.beta.example", "10.0.0.2"},
                      {"gamma.example", "10.0.0.3"},
                      {"intruder.example", "10.9.9.9"},
                      {"typed.example", "10.9.9.8"}};
  ImportOpera();
  f_.loop.on_yield = [&] {
    f_.core.PickEntry(0);
    f_.site.SetText("typed.example");
  };
  f_.core.AddToList();

  EXPECT_EQ(f_.network.looked_up, kOperaStaged);
  EXPECT_THAT(f_.Hosts(), ElementsAre("10.9.9.9  intruder.example", "10.0.0.1  www.alpha.example",
                                      "10.0.0.2  news.beta.example", "10.0.0.3  gamma.example"));
}

TEST_F(BookmarksTest, CommandsThatWouldNestAreRefusedDuringTheImportsAndTheMerge) {
  f_.network.table = {{"www.alpha.example", "10.0.0.1"}};
  f_.files.Contents("c:\\bookmarks\\zeta.url") = Fixture("zeta.url");
  int busy_yields = 0;
  f_.loop.on_yield = [&] {
    if (ImportsRefused(f_)) ++busy_yields;
    // Each would show the dialog or start a second merge if it ran.
    f_.dialog.choices.push_front("c:\\bookmarks\\zeta.url");
    f_.core.RunToolbarCommand(ToolbarCommand::kImportNetscape);
    f_.core.RunToolbarCommand(ToolbarCommand::kImportOpera);
    f_.core.RunToolbarCommand(ToolbarCommand::kImportFavourites);
    f_.core.AddToList();
    f_.dialog.choices.pop_front();
  };

  ImportNetscape();
  ImportOpera();
  f_.core.AddToList();

  const int yields = f_.loop.yields;
  EXPECT_EQ(busy_yields, yields);
  EXPECT_EQ(f_.dialog.shows, 2);
  EXPECT_EQ(f_.network.startups, 1);
  EXPECT_EQ(f_.Staged(), kNetscapeStaged);
  EXPECT_THAT(f_.Hosts(), ElementsAre("10.0.0.1  www.alpha.example"));
  EXPECT_FALSE(ImportsRefused(f_));
}

TEST_F(BookmarksTest, FavouritesAppendEachHostOnceUnlessAnEntryNamesIt) {
  // A comment names nothing: the host is not listed yet.
  const std::string entry = "10.0.0.5  shop.example  # www.epsilon.example";
  f_.SetHosts({entry});
  Pick("epsilon.url", "c:\\favorites\\epsilon.url");
  f_.core.RunToolbarCommand(ToolbarCommand::kImportFavourites);

  // Two favourites of the one site: appended once.
  EXPECT_THAT(f_.Hosts(), ElementsAre(entry, "www.epsilon.example"));
  EXPECT_EQ(f_.core.Saved(), 1);
  EXPECT_EQ(f_.loop.yields, 0);
  EXPECT_THAT(f_.dialog.filters_shown, ElementsAre(""));
  EXPECT_EQ(f_.dialog.file_name, "c:\\favorites\\epsilon.url");
  EXPECT_THAT(f_.messages.shown, IsEmpty());
  EXPECT_TRUE(f_.go.enabled);
  EXPECT_FALSE(f_.add.enabled);
  ExpectHostsView();

  // Imported again, or named by an entry as an alias in capitals: nothing
  // more is appended.
  f_.dialog.choices.push_back("c:\\favorites\\epsilon.url");
  f_.core.RunToolbarCommand(ToolbarCommand::kImportFavourites);
  EXPECT_THAT(f_.Hosts(), ElementsAre(entry, "www.epsilon.example"));
  const std::string alias = "10.0.0.5\tshop.example WWW.Epsilon.Example # shop";
  f_.SetHosts({alias});
  f_.dialog.choices.push_back("c:\\favorites\\epsilon.url");
  f_.core.RunToolbarCommand(ToolbarCommand::kImportFavourites);
  EXPECT_THAT(f_.Hosts(), ElementsAre(alias));
}

TEST_F(BookmarksTest, FavouritesWhileStagedAppendToTheHiddenHostsList) {
  ImportOpera();
  Pick("zeta.url", "c:\\favorites\\zeta.url");
  f_.core.RunToolbarCommand(ToolbarCommand::kImportFavourites);

  EXPECT_THAT(f_.Hosts(), ElementsAre("zeta.example"));
  EXPECT_THAT(f_.dialog.filters_shown, ElementsAre(kOperaFilter, kOperaFilter));
  ExpectStagedView();
  EXPECT_FALSE(f_.go.enabled);
  EXPECT_TRUE(f_.add.enabled);
}

// Addresses that try to smuggle an address, a blank or markup into a hosts
// line: the one host any of them names, as a browser reads them, is
// bank.example (after user info, before a port or a fragment).
TEST(BookmarkImportTest, AHostileFileYieldsOnlyTheHostItsAddressesName) {
  const struct {
    const char* name;
    ToolbarCommand import;
    bool staged;
  } imports[] = {
      {"favourites", ToolbarCommand::kImportFavourites, false},
      {"netscape", ToolbarCommand::kImportNetscape, true},
      {"opera", ToolbarCommand::kImportOpera, true},
  };
  for (const auto& imp : imports) {
    SCOPED_TRACE(imp.name);
    CoreFixture f;
    f.files.Contents("c:\\favorites\\hostile.url") = Fixture("hostile.url");
    f.dialog.choices.push_back("c:\\favorites\\hostile.url");
    f.core.RunToolbarCommand(imp.import);
    EXPECT_EQ(f.Hosts(),
              imp.staged ? std::vector<std::string>{} : std::vector<std::string>{"bank.example"});
    EXPECT_EQ(f.Staged(),
              imp.staged ? std::vector<std::string>{"bank.example"} : std::vector<std::string>{});
  }
}

TEST_F(BookmarksTest, CancelCancelsWhateverFileNameTheDialogHeld) {
  Pick("zeta.url", "c:\\favorites\\zeta.url");
  f_.core.RunToolbarCommand(ToolbarCommand::kImportFavourites);
  ASSERT_THAT(f_.Hosts(), ElementsAre("zeta.example"));
  f_.go.enabled = true;
  f_.add.enabled = false;

  for (auto import : {ToolbarCommand::kImportFavourites, ToolbarCommand::kImportNetscape,
                      ToolbarCommand::kImportOpera}) {
    Cancel();
    f_.core.RunToolbarCommand(import);
  }
  // A name of blanks only counts as none.
  f_.dialog.choices.push_back("   ");
  f_.core.RunToolbarCommand(ToolbarCommand::kImportNetscape);
  f_.dialog.choices.push_back("   ");
  f_.core.RunToolbarCommand(ToolbarCommand::kImportFavourites);

  EXPECT_EQ(f_.dialog.shows, 6);
  EXPECT_THAT(f_.Hosts(), ElementsAre("zeta.example"));
  EXPECT_THAT(f_.Staged(), IsEmpty());
  EXPECT_THAT(f_.messages.shown, IsEmpty());
  EXPECT_EQ(f_.loop.yields, 0);
  EXPECT_TRUE(f_.go.enabled);
  EXPECT_FALSE(f_.add.enabled);
  ExpectHostsView();
}

TEST_F(BookmarksTest, AFileThatCannotBeReadIsNamedWithItsReasonAndChangesNothing) {
  f_.files.Contents("c:\\bookmarks\\locked.htm") = Fixture("bookmark.htm");
  f_.files.unreadable.insert(FakeFileSystem::Key("c:\\bookmarks\\locked.htm"));
  const struct {
    const char* name;
    ToolbarCommand import;
    const char* path;
    const char* reason;
  } cases[] = {
      {"netscape", ToolbarCommand::kImportNetscape, "c:\\bookmarks\\locked.htm",
       "Permission denied"},
      {"opera", ToolbarCommand::kImportOpera, "c:\\bookmarks\\gone.adr",
       "No such file or directory"},
      {"favourites", ToolbarCommand::kImportFavourites, "c:\\bookmarks\\locked.htm",
       "Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    f_.messages.shown.clear();
    f_.dialog.choices.push_back(c.path);
    f_.core.RunToolbarCommand(c.import);
    EXPECT_THAT(f_.messages.shown, ElementsAre(ShownMessage{std::string("The file ") + c.path +
                                                                " could not be opened: " + c.reason,
                                                            kMbOkCritical, kAppTitle}));
    EXPECT_TRUE(f_.go.enabled);
    EXPECT_FALSE(f_.add.enabled);
    ExpectHostsView();
    EXPECT_THAT(f_.Hosts(), IsEmpty());
    EXPECT_THAT(f_.Staged(), IsEmpty());
    EXPECT_EQ(f_.loop.yields, 0);
  }
}

// The merge lets the resolver work on up to 64 staged hosts ahead of the one
// in hand, in List2's order; a stop drops the ones not yet asked for.
TEST_F(BookmarksTest, MergeKeepsSixtyFourLookUpsOnTheirWayAheadOfTheHostInHand) {
  constexpr std::size_t kCount = 100;
  std::vector<std::string> hosts;
  for (std::size_t i = 0; i < kCount; ++i) {
    hosts.push_back("h" + std::to_string(i) + ".example");
    f_.network.table[hosts.back()] = "10.0.0." + std::to_string(i + 1);
    f_.core.Staging().Append(hosts.back());
  }
  f_.list1.visible = false;
  f_.list2.visible = true;
  std::vector<std::size_t> ahead, expected;
  f_.network.before_answer = [&](const std::string&) {
    ahead.push_back(f_.network.prefetched.size() - (f_.network.looked_up.size() - 1));
  };
  f_.core.AddToList();
  for (std::size_t i = 0; i < kCount; ++i) {
    expected.push_back(std::min<std::size_t>(64, kCount - 1 - i));
  }
  EXPECT_EQ(ahead, expected);
  EXPECT_THAT(f_.network.prefetched, ::testing::ElementsAreArray(hosts.begin() + 1, hosts.end()));
  EXPECT_EQ(f_.network.looked_up, hosts);
  EXPECT_EQ(f_.network.drops, 0);
  ASSERT_EQ(f_.core.Hosts().Count(), kCount);
  EXPECT_EQ(f_.core.Hosts().At(kCount - 1), "10.0.0.100  h99.example");

  // A stop: the host in hand is finished, the rest are dropped.
  CoreFixture g;
  for (const auto& h : hosts) g.core.Staging().Append(h);
  g.network.table = f_.network.table;
  g.list2.visible = true;
  g.network.before_answer = [&](const std::string& name) {
    if (name == "h10.example") g.core.RunToolbarCommand(ToolbarCommand::kStop);
  };
  g.core.AddToList();
  EXPECT_EQ(g.network.looked_up.size(), 11u);
  EXPECT_EQ(g.network.drops, 1);
  EXPECT_EQ(g.core.Hosts().Count(), 11u);
}

}  // namespace
}  // namespace tarvolin::testing
