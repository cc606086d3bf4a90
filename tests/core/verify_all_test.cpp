// Verify all on the core with fakes: the loop, its progress values, the entry
// forms, the stop key, the hosts file moved aside and back, and what the user
// can and cannot do while the run yields.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/content_hash.h"
#include "tests/support/fakes.h"
#include "tests/support/texts.h"

namespace tarvolin::testing {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr const char* kHostsBytes = "10.0.0.1  a\r\n";

// Verify all chosen, then Go.
void RunVerifyAll(CoreFixture& g) {
  g.options.selected = Option::kVerifyAll;
  g.core.RunSelectedOption();
}

class VerifyAllTest : public ::testing::Test {
 protected:
  VerifyAllTest() {
    f.files.Contents(kHostsPath) = kHostsBytes;
    f.options.selected = Option::kVerifyAll;
    f.core.ChooseVerifyAll();
  }

  // Entries "10.0.0.1  a", "10.0.0.2  b", ... whose names now resolve to
  // 10.1.0.1, 10.1.0.2, ...
  void SetResolvingHosts(const std::vector<std::string>& names) {
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < names.size(); ++i) {
      entries.push_back("10.0.0." + std::to_string(i + 1) + "  " + names[i]);
      f.network.table[names[i]] = "10.1.0." + std::to_string(i + 1);
    }
    f.SetHosts(entries);
  }

  // Runs `act` once, at the first yield inside the look-up of `name`.
  void DuringLookupOf(const std::string& name, std::function<void()> act) {
    f.network.before_answer = [this, name, act = std::move(act)](const std::string& looked) {
      if (looked == name && !acted_) {
        acted_ = true;
        act();
      }
    };
  }

  CoreFixture f;

 private:
  bool acted_ = false;
};

TEST_F(VerifyAllTest, EndsEarlyWithoutConnectionOrEntries) {
  struct Case {
    const char* name;
    bool connected;
    std::vector<ShownMessage> shown;
    bool stop_after;
  };
  const std::vector<Case> cases = {
      {"no connection",
       false,
       {Box("You need to connect to the internet first ", kMbOkExclamation)},
       true},
      {"empty list", true, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoreFixture g;
    g.network.connected = c.connected;
    if (!c.connected) g.SetHosts({"10.0.0.1  a"});
    g.core.RunToolbarCommand(ToolbarCommand::kStop);
    g.site.text = "a";
    RunVerifyAll(g);
    EXPECT_THAT(g.network.looked_up, IsEmpty());
    EXPECT_EQ(g.messages.shown, c.shown);
    EXPECT_EQ(g.site.text, c.connected ? "a" : "");
    EXPECT_FALSE(g.progress.visible);
    EXPECT_THAT(g.files.set_asides, IsEmpty());
    EXPECT_EQ(g.network.startups, 0);
    g.network.connected = true;
    EXPECT_EQ(StopStands(g), c.stop_after);
  }
}

// The progress bar counts the answers: full when the last one is in, then
// back to 0 at the run's end.
TEST_F(VerifyAllTest, VisitsFromLastToFirstWithProgressByAnswer) {
  const float third = static_cast<float>(100.0 / 3.0);
  const float two_thirds = static_cast<float>(200.0 / 3.0);
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> visited;
    std::vector<float> values;
  };
  const std::vector<Case> cases = {
      {{"a"}, {"a"}, {100.f, 0.f}},
      {{"a", "b", "c"}, {"c", "b", "a"}, {third, two_thirds, 100.f, 0.f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.size());
    CoreFixture g;
    std::vector<std::string> entries, expected;
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      entries.push_back("10.0.0." + std::to_string(i + 1) + "  " + c.names[i]);
      expected.push_back("10.1.0." + std::to_string(i + 1) + "  " + c.names[i]);
      g.network.table[c.names[i]] = "10.1.0." + std::to_string(i + 1);
    }
    g.SetHosts(entries);
    g.options.selected = Option::kVerifyAll;
    g.add.enabled = true;
    g.ip.text = "9.9.9.9";

    g.core.RunSelectedOption();
    EXPECT_EQ(g.network.looked_up, c.visited);
    EXPECT_EQ(g.progress.values, c.values);
    EXPECT_EQ(g.Hosts(), expected);
    EXPECT_THAT(g.messages.shown, IsEmpty());
    EXPECT_EQ(g.network.startups, 1);
    EXPECT_EQ(g.network.cleanups, 1);
    // Each pass: the look-up's two yields and one of its own.
    EXPECT_EQ(g.loop.yields, 3 * static_cast<int>(c.names.size()));
    EXPECT_TRUE(g.progress.visible);
    EXPECT_EQ(g.site.text, "");
    EXPECT_EQ(g.ip.text, "9.9.9.9");
    EXPECT_FALSE(g.add.enabled);
    EXPECT_TRUE(g.go.enabled);
    EXPECT_EQ(IpNumberAddTakes(g), "");
  }
  EXPECT_NEAR(third, 33.33, 0.01);
  EXPECT_NEAR(third + third, 66.67, 0.01);
}

TEST_F(VerifyAllTest, EntryForms) {
  struct Case {
    const char* name;
    std::string entry;
    std::string site_shown;  // what the site field holds during the look-up
    std::vector<std::string> looked_up;
    std::string after;
  };
  const std::string tab_entry = "10.0.0.1\talpha";
  const std::string fails = "10.0.0.1     nowhere";
  const std::string blanks(52, ' ');
  const std::vector<Case> cases = {
      {"made entry, new address", "10.0.0.1  alpha", "alpha", {"alpha"}, "10.0.0.2  alpha"},
      {"the address it holds already: as it is",
       "10.0.0.2      alpha   ",
       "alpha",
       {"alpha"},
       "10.0.0.2      alpha   "},
      {"bare host name", "alpha", "alpha", {"alpha"}, "10.0.0.2  alpha"},
      {"failed look-up keeps its text", fails, "nowhere", {"nowhere"}, fails},
      {"tab-separated entry, the address alone changes",
       tab_entry,
       "alpha",
       {"alpha"},
       "10.0.0.2\talpha"},
      {"blanks and tabs at either end stay",
       " \t10.0.0.1 alpha \t",
       "alpha",
       {"alpha"},
       " \t10.0.0.2 alpha \t"},
      {"a hash ends the host",
       "10.0.0.1 alpha#no blank",
       "alpha",
       {"alpha"},
       "10.0.0.2 alpha#no blank"},
      {"aliases and a comment stay, the address alone changes",
       "10.0.0.1\tALPHA alias1 alias2 # by hand",
       "ALPHA",
       {"ALPHA"},
       "10.0.0.2\tALPHA alias1 alias2 # by hand"},
      {"comment at the end", "10.0.0.1 alpha  # vpn", "alpha", {"alpha"}, "10.0.0.2 alpha  # vpn"},
      {"address and a comment only, not looked up", "10.0.0.1 # alpha", "", {}, "10.0.0.1 # alpha"},
      // A blank line names nothing to look up.
      {"blanks only, not looked up", blanks, "", {}, blanks},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoreFixture g;
    g.network.table = {{"alpha", "10.0.0.2"}, {"ALPHA", "10.0.0.2"}};
    g.SetHosts({c.entry});
    std::vector<std::string> sites_seen;
    g.loop.on_yield = [&] { sites_seen.push_back(g.site.text); };
    RunVerifyAll(g);
    EXPECT_EQ(g.network.looked_up, c.looked_up);
    ASSERT_FALSE(sites_seen.empty());
    EXPECT_EQ(sites_seen.front(), c.site_shown);
    EXPECT_THAT(g.Hosts(), ElementsAre(c.after));
  }
}

// Blocks, loopback names, IPv6 mappings and comments are never looked up nor
// changed, though the name server knows every name; every other entry keeps
// the rule above, first words that only look like an address included.
TEST_F(VerifyAllTest, LeavesBlocksLoopbackIpv6AndCommentsAsTheyAre) {
  struct Case {
    std::string entry;
    std::string after;  // "" when the entry stays as it is
  };
  const std::vector<Case> cases = {
      {"0.0.0.0 ads.test", ""},
      {"127.0.0.1 tracker.test", ""},
      {":: ads.test", ""},
      {"#10.0.0.1 old.test", ""},
      {"2001:db8::5 fav.test", ""},
      {"0.0.0.0\tads.test", ""},
      {"127.1.2.3     tracker.test", ""},
      {"::1 localhost", ""},
      {"  # old.test", ""},
      {"\t#10.0.0.1 old.test", ""},
      {"#", ""},
      {"10.0.0.1  fav.test", "10.20.30.40  fav.test"},
      {"1.27.0.1 fav.test", "10.20.30.40 fav.test"},
      {"0.1.2.3 fav.test", "10.20.30.40 fav.test"},
      {"127.example fav.test", "10.20.30.40 fav.test"},
      {"fav.test", "10.20.30.40  fav.test"},
  };
  std::vector<std::string> entries, expected, looked_up;
  for (const Case& c : cases) {
    entries.push_back(c.entry);
    expected.push_back(c.after.empty() ? c.entry : c.after);
  }
  for (auto it = cases.rbegin(); it != cases.rend(); ++it) {
    if (!it->after.empty()) looked_up.push_back("fav.test");
  }
  f.network.table = {{"ads.test", "93.184.216.34"},
                     {"tracker.test", "93.184.216.35"},
                     {"old.test", "10.99.0.1"},
                     {"fav.test", "10.20.30.40"},
                     {"localhost", "10.0.0.7"}};
  f.SetHosts(entries);
  f.core.RunSelectedOption();
  EXPECT_EQ(f.network.looked_up, looked_up);
  EXPECT_EQ(f.Hosts(), expected);
  EXPECT_EQ(f.core.Saved(), 1);
  EXPECT_THAT(f.messages.shown, IsEmpty());
}

// A pass that looks nothing up still shows its host, yields once and answers
// the stop key, as a pass with a look-up does; the progress bar moves with
// the look-ups alone, so among many blocks it is full with the last answer.
TEST_F(VerifyAllTest, EntriesLeftAloneStillCountAsPasses) {
  f.SetHosts({"10.0.0.1  a", "0.0.0.0 ads.test", "# note", "10.0.0.2  b"});
  f.network.table = {{"a", "10.1.0.1"}, {"b", "10.1.0.2"}, {"ads.test", "10.1.0.3"}};
  std::vector<std::string> sites_seen;
  f.loop.on_yield = [&] { sites_seen.push_back(f.site.text); };
  f.core.RunSelectedOption();
  EXPECT_THAT(f.network.looked_up, ElementsAre("b", "a"));
  EXPECT_THAT(f.Hosts(), ElementsAre("10.1.0.1  a", "0.0.0.0 ads.test", "# note", "10.1.0.2  b"));
  // Three yields for each look-up's pass, one for each other pass.
  EXPECT_THAT(sites_seen, ElementsAre("b", "b", "b", "", "ads.test", "a", "a", "a"));
  EXPECT_THAT(f.progress.values, ElementsAre(50.f, 100.f, 0.f));
  EXPECT_EQ(f.network.startups, 1);
  EXPECT_EQ(f.network.cleanups, 1);

  // The stop key during a pass without a look-up.
  CoreFixture g;
  g.files.Contents(kHostsPath) = "10.0.0.1  a\n0.0.0.0 ads.test\n# note\n10.0.0.2  b\n";
  g.SetHosts({"10.0.0.1  a", "0.0.0.0 ads.test", "# note", "10.0.0.2  b"});
  g.network.table = f.network.table;
  g.loop.on_yield = [&] {
    if (g.site.text.empty()) g.core.RunToolbarCommand(ToolbarCommand::kStop);  // the comment's pass
  };
  RunVerifyAll(g);
  EXPECT_THAT(g.network.looked_up, ElementsAre("b"));
  EXPECT_THAT(g.Hosts(), ElementsAre("10.0.0.1  a", "0.0.0.0 ads.test", "# note", "10.1.0.2  b"));
  EXPECT_EQ(g.network.drops, 1);
  EXPECT_EQ(g.network.cleanups, 1);
  EXPECT_THAT(g.files.set_asides, ::testing::SizeIs(1));
}

// With nothing to look up the hosts file stays where it is and the socket
// layer is not started; the run still shows its passes and ends as usual.
TEST_F(VerifyAllTest, NothingToLookUpLeavesTheFileInPlaceAndTheSocketLayerAlone) {
  f.SetHosts({"# blocks", "0.0.0.0 ads.test", "127.0.0.1 localhost", "::1 localhost"});
  f.network.table = {{"ads.test", "10.1.0.3"}, {"localhost", "10.1.0.4"}};
  f.preferences.sound_enabled = true;
  f.preferences.sound_file = "c:\\done.wav";
  f.preferences.flash = true;
  f.add.enabled = true;
  f.site.text = "typed";
  f.core.RunSelectedOption();
  EXPECT_THAT(f.network.looked_up, IsEmpty());
  EXPECT_THAT(f.files.set_asides, IsEmpty());
  EXPECT_EQ(f.files.Contents(kHostsPath),
            "# blocks\n0.0.0.0 ads.test\n127.0.0.1 localhost\n::1 localhost\n");
  EXPECT_EQ(f.network.startups, 0);
  EXPECT_EQ(f.network.cleanups, 0);
  EXPECT_EQ(f.network.drops, 0);
  EXPECT_THAT(f.network.prefetched, IsEmpty());
  EXPECT_EQ(f.loop.yields, 4);
  EXPECT_THAT(f.progress.values, ElementsAre(0.f));
  EXPECT_TRUE(f.progress.visible);
  EXPECT_EQ(f.site.text, "");
  EXPECT_THAT(f.sound.played, ElementsAre("c:\\done.wav"));
  EXPECT_TRUE(f.tray.flashing);
  EXPECT_FALSE(f.add.enabled);
  EXPECT_EQ(f.core.Saved(), 0);
  EXPECT_THAT(f.Hosts(),
              ElementsAre("# blocks", "0.0.0.0 ads.test", "127.0.0.1 localhost", "::1 localhost"));
  EXPECT_THAT(f.messages.shown, IsEmpty());
  EXPECT_EQ(IpNumberAddTakes(f), "");
}

// Among blocks the resolver still works on up to 64 of the entries that are
// looked up, ahead of the pass in hand.
TEST_F(VerifyAllTest, LooksAheadOverTheEntriesThatAreLookedUp) {
  std::vector<std::string> entries, favourites;
  for (int i = 0; i < 1000; ++i) {
    if (i % 10 == 3) {
      favourites.push_back("fav" + std::to_string(i));
      entries.push_back("10.0.0.1  " + favourites.back());
      f.network.table[favourites.back()] = "10.1.0.1";
    } else {
      entries.push_back("0.0.0.0 block" + std::to_string(i));
    }
  }
  f.SetHosts(entries);
  std::vector<std::size_t> ahead, expected;
  f.network.before_answer = [&](const std::string&) {
    ahead.push_back(f.network.prefetched.size() - (f.network.looked_up.size() - 1));
  };
  f.core.RunSelectedOption();
  for (std::size_t left = favourites.size(); left-- > 0;) {
    expected.push_back(std::min<std::size_t>(64, left));
  }
  EXPECT_EQ(ahead, expected);
  EXPECT_THAT(f.network.prefetched, ElementsAreArray(favourites.rbegin() + 1, favourites.rend()));
  EXPECT_THAT(f.network.looked_up, ElementsAreArray(favourites.rbegin(), favourites.rend()));
  EXPECT_EQ(f.loop.yields, 3 * 100 + 900);
}

// A file whose only lines but comments are blank has nothing to look up: it
// stays where it is, even with a name server that answers the empty name.
TEST_F(VerifyAllTest, BlankLinesAreNothingToLookUp) {
  f.network.table[""] = "10.0.0.4";
  f.SetHosts({std::string(52, ' '), "# note", "", "\t"});
  RunVerifyAll(f);
  EXPECT_THAT(f.Hosts(), ElementsAre(std::string(52, ' '), "# note", "", "\t"));
  EXPECT_THAT(f.network.looked_up, IsEmpty());
  EXPECT_THAT(f.files.set_asides, IsEmpty());
  EXPECT_EQ(f.files.writes, 0);
}

// A file as people keep them: for the run the user's file lies aside and the
// hosts file holds every line but those that name a host being looked up.
constexpr const char* kMixedFile =
    "# mine\r\n127.0.0.1 localhost\r\n10.0.0.1  a\r\n0.0.0.0 blocked.test\r\n\r\n"
    "10.0.0.2  B\n127.0.0.1 b.local b\r\n10.9.9.9 vpn.test # not in the list\r\n";
constexpr const char* kMixedReduced =
    "# mine\r\n127.0.0.1 localhost\r\n0.0.0.0 blocked.test\r\n\r\n"
    "10.9.9.9 vpn.test # not in the list\r\n";

// The mixed file read, Verify all chosen; the user deleted the VPN client's
// line from the list (the question's box is not kept).
void ReadMixedFile(CoreFixture& g) {
  g.files.Contents(kHostsPath) = kMixedFile;
  g.core.RunToolbarCommand(ToolbarCommand::kRefresh);
  DeletePicked(g, 7);
  g.messages.shown.clear();
  g.network.table = {{"a", "10.1.0.1"}, {"B", "10.1.0.2"}};
  g.options.selected = Option::kVerifyAll;
}

class ReducedFileTest : public VerifyAllTest {
 protected:
  ReducedFileTest() { ReadMixedFile(f); }
};

TEST_F(ReducedFileTest, TheHostsFileHoldsEveryLineNotLookedUpDuringTheRun) {
  int checked = 0;
  f.network.before_answer = [&](const std::string&) {
    ++checked;
    EXPECT_EQ(f.files.Contents(kHostsPath), kMixedReduced);
    EXPECT_EQ(f.files.Contents(kAsidePath), kMixedFile);
    EXPECT_EQ(f.shell.reduced, ContentHash::Of(kMixedReduced));
  };
  f.core.RunSelectedOption();
  EXPECT_EQ(checked, 2);
  // The user's file is back as it was, renamed over the reduced file.
  EXPECT_EQ(f.files.Contents(kHostsPath), kMixedFile);
  EXPECT_FALSE(f.files.Exists(kAsidePath));
  EXPECT_THAT(f.files.set_asides,
              ElementsAre(std::pair<std::string, std::string>(kHostsPath, kAsidePath)));
  EXPECT_THAT(f.files.put_backs,
              ElementsAre(std::pair<std::string, std::string>(kAsidePath, kHostsPath)));
  EXPECT_THAT(f.files.moves, IsEmpty());
  EXPECT_EQ(f.files.writes, 0);
  EXPECT_EQ(f.shell.reduced, std::nullopt);
  EXPECT_THAT(f.messages.shown, IsEmpty());
  EXPECT_EQ(f.Hosts()[2], "10.1.0.1  a");
  EXPECT_EQ(f.Hosts()[5], "10.1.0.2  B");
}

// The reduced file is made before the move; a change that another program
// makes in between is found, and the reduced file made from the aside file.
TEST_F(ReducedFileTest, AChangeJustBeforeTheMoveIsInTheReducedFile) {
  f.files.before_move = [&] {
    f.files.before_move = nullptr;
    f.files.Contents(kHostsPath) += "10.7.7.7 new.test\n";
  };
  std::string during;
  f.network.before_answer = [&](const std::string&) { during = f.files.Contents(kHostsPath); };
  f.core.RunSelectedOption();
  EXPECT_EQ(during, std::string(kMixedReduced) + "10.7.7.7 new.test\n");
  EXPECT_EQ(f.files.Contents(kHostsPath), std::string(kMixedFile) + "10.7.7.7 new.test\n");
}

// What another program does to the hosts file during the run decides how the
// user's file comes back: renamed over the reduced file, renamed back, or
// united with the other program's lines (the reduced file's own lines add
// nothing).
TEST_F(ReducedFileTest, TheEndKeepsWhatAnotherProgramWroteMeanwhile) {
  struct Case {
    const char* name;
    std::function<void(FakeFileSystem&)> other;
    std::string after;
    bool told;
  };
  const std::string vpn = "10.8.0.1 new-vpn.test\r\n";
  const std::vector<Case> cases = {
      {"nothing", [](FakeFileSystem&) {}, kMixedFile, false},
      {"appended", [&](FakeFileSystem& fs) { fs.Contents(kHostsPath) += vpn; },
       std::string(kMixedFile) + vpn, true},
      {"new file",
       [&](FakeFileSystem& fs) { fs.Contents(kHostsPath) = "127.0.0.1 localhost\n" + vpn; },
       std::string(kMixedFile) + vpn, true},
      {"a line removed",
       [](FakeFileSystem& fs) {
         std::string& bytes = fs.Contents(kHostsPath);
         bytes.erase(0, bytes.find('\n') + 1);
       },
       kMixedFile, false},
      {"removed", [](FakeFileSystem& fs) { fs.files.erase(FakeFileSystem::Key(kHostsPath)); },
       kMixedFile, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoreFixture g;
    ReadMixedFile(g);
    g.network.before_answer = [&](const std::string& name) {
      if (name == "a") c.other(g.files);
    };
    g.core.RunSelectedOption();
    EXPECT_EQ(g.files.Contents(kHostsPath), c.after);
    EXPECT_FALSE(g.files.Exists(kAsidePath));
    EXPECT_EQ(g.messages.shown.size(), c.told ? 1u : 0u);
    for (const ShownMessage& m : g.messages.shown) {
      EXPECT_THAT(m.text, ::testing::HasSubstr("another program wrote lines of its own"));
    }
  }
  // The return checks what the hosts file holds (it may wait for rights): a
  // change made just before it is merged too.
  int moves = 0;
  f.files.before_move = [&] {
    if (++moves == 2) f.files.Contents(kHostsPath) += vpn;
  };
  f.core.RunSelectedOption();
  EXPECT_EQ(f.files.Contents(kHostsPath), std::string(kMixedFile) + vpn);
  EXPECT_EQ(f.messages.shown.size(), 1u);
}

// After a kill the next start-up does not know the reduced file, but every
// line of it is the user's: the user's file comes back as it was, silently.
TEST_F(ReducedFileTest, TheStartUpAfterAKillPutsTheUserFileBackOverTheReducedOne) {
  for (const std::string& left : {std::string(kMixedReduced), std::string(kMixedFile)}) {
    CoreFixture g;
    g.files.Contents(kAsidePath) = kMixedFile;
    g.files.Contents(kHostsPath) = left;
    g.core.StartUp();
    EXPECT_EQ(g.files.Contents(kHostsPath), kMixedFile);
    EXPECT_FALSE(g.files.Exists(kAsidePath));
    EXPECT_THAT(g.messages.shown, IsEmpty());
    EXPECT_EQ(g.core.Hosts().Count(), 8u);
  }
}

TEST_F(VerifyAllTest, StopKeyDuringARunLeavesTheRestAndRunsTheEndSteps) {
  SetResolvingHosts({"a", "b", "c"});
  f.preferences.sound_enabled = true;
  f.preferences.sound_file = "c:\\done.wav";
  f.preferences.flash = true;
  DuringLookupOf("b", [&] { f.core.RunToolbarCommand(ToolbarCommand::kStop); });

  f.core.RunSelectedOption();
  EXPECT_THAT(f.network.looked_up, ElementsAre("c", "b"));
  EXPECT_THAT(f.Hosts(), ElementsAre("10.0.0.1  a", "10.0.0.2  b", "10.1.0.3  c"));
  EXPECT_EQ(f.network.drops, 1);
  EXPECT_EQ(f.network.cleanups, 1);
  EXPECT_EQ(f.network.running, 0);
  EXPECT_TRUE(f.files.Exists(kHostsPath));
  EXPECT_FALSE(f.files.Exists(kAsidePath));
  EXPECT_THAT(f.sound.played, ElementsAre("c:\\done.wav"));
  EXPECT_TRUE(f.tray.flashing);
  // c's answer, the stop key, the end.
  EXPECT_THAT(f.progress.values, ElementsAre(static_cast<float>(100.0 / 3.0), 0.f, 0.f));
  EXPECT_EQ(f.site.text, "");
  EXPECT_THAT(f.messages.shown, IsEmpty());
}

TEST_F(VerifyAllTest, StopKeyOutsideARunDoesNotStopTheNextOne) {
  SetResolvingHosts({"a", "b"});
  f.core.RunToolbarCommand(ToolbarCommand::kStop);
  EXPECT_THAT(f.progress.values, ElementsAre(0.f));
  f.core.RunSelectedOption();
  EXPECT_THAT(f.network.looked_up, ElementsAre("b", "a"));
  EXPECT_FALSE(StopStands(f));

  // Without a run the request stands: a merge then stops at once.
  CoreFixture g;
  g.core.RunToolbarCommand(ToolbarCommand::kStop);
  EXPECT_TRUE(StopStands(g));
}

TEST_F(VerifyAllTest, SavedIsSetOnlyWhenAnEntryChanged) {
  struct Case {
    const char* name;
    std::string entry;
    bool unsaved_before;
    int16_t saved_after;
  };
  const std::vector<Case> cases = {
      {"new address", "10.0.0.1  a", false, 1},
      {"same address, same text", "10.1.0.9  a", false, 0},
      {"failed look-up", "10.0.0.1  nowhere", false, 0},
      {"earlier change kept", "10.1.0.9  a", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoreFixture g;
    g.network.table["a"] = "10.1.0.9";
    g.SetHosts({c.entry});
    if (c.unsaved_before) MakeUnsaved(g);
    RunVerifyAll(g);
    EXPECT_EQ(g.core.Saved(), c.saved_after);
  }
}

TEST_F(VerifyAllTest, CommandsThatWouldChangeTheListAreRefusedDuringARun) {
  SetResolvingHosts({"a", "b", "c"});
  bool was_busy = false;
  DuringLookupOf("b", [&] {
    was_busy = ImportsRefused(f);
    f.core.RunSelectedOption();  // a second run
    f.core.AddToList();          // the written add: IpNumber and site are set
    f.list2.visible = true;
    f.core.AddToList();  // the merge
    f.list2.visible = false;
    f.options.selected = Option::kDelete;
    f.ip.text = "10.0.0.3";
    f.core.RunSelectedOption();  // Delete
    f.options.selected = Option::kVerifyAll;
  });
  f.core.RunSelectedOption();
  EXPECT_TRUE(was_busy);
  EXPECT_FALSE(ImportsRefused(f));
  EXPECT_THAT(f.network.looked_up, ElementsAre("c", "b", "a"));
  EXPECT_EQ(f.network.startups, 1);
  EXPECT_THAT(f.messages.shown, IsEmpty());
  // Only the run's move aside and its return.
  EXPECT_EQ(f.files.writes, 0);
  EXPECT_THAT(f.files.set_asides, ::testing::SizeIs(1));
  EXPECT_THAT(f.files.put_backs, ::testing::SizeIs(1));
  EXPECT_THAT(f.Hosts(), ElementsAre("10.1.0.1  a", "10.1.0.2  b", "10.1.0.3  c"));
}

TEST_F(VerifyAllTest, EachPassKeepsItsOwnHostWhateverHappensToTheSiteField) {
  SetResolvingHosts({"alpha", "beta"});
  f.loop.on_yield = [&] {
    f.core.PickEntry(0);  // puts alpha into the site field
    f.site.text += "x";   // and the user types
  };
  f.core.RunSelectedOption();
  EXPECT_THAT(f.network.looked_up, ElementsAre("beta", "alpha"));
  EXPECT_THAT(f.Hosts(), ElementsAre("10.1.0.1  alpha", "10.1.0.2  beta"));
}

TEST_F(VerifyAllTest, OptionChosenDuringARunActsWhenItEnds) {
  struct Case {
    Option option;
    ShownMessage shown;
  };
  const std::vector<Case> cases = {
      {Option::kDelete, Box("There is nothing to delete", kMbOkExclamation)},
      {Option::kFindIp, Box("No Site address Specified!")},
      {Option::kManual, Box("You need to select an option first")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.option));
    CoreFixture g;
    g.SetHosts({"10.0.0.1  a", "10.0.0.2  b"});
    g.network.table = {{"a", "10.1.0.1"}, {"b", "10.1.0.2"}};
    g.options.selected = Option::kVerifyAll;
    g.ip.text = "10.0.0.9";
    g.loop.on_yield = [&] { g.options.selected = c.option; };
    g.core.RunSelectedOption();
    EXPECT_THAT(g.messages.shown, ElementsAre(c.shown));
    EXPECT_THAT(g.Hosts(), ElementsAre("10.1.0.1  a", "10.1.0.2  b"));
  }
}

TEST_F(VerifyAllTest, FindIpChosenDuringARunReportsLaterFailuresAndKeepsThoseEntries) {
  // b answers first; a then fails with Find Ip selected, and must not take
  // b's address, which IpNumber still holds.
  f.SetHosts({"10.0.0.1  a", "10.0.0.2  b"});
  f.network.table["b"] = "10.1.0.2";
  f.loop.on_yield = [&] {
    f.options.selected = Option::kFindIp;
    f.core.ChooseFindIp();
  };
  f.core.RunSelectedOption();
  EXPECT_THAT(f.Hosts(), ElementsAre("10.0.0.1  a", "10.1.0.2  b"));
  EXPECT_THAT(f.messages.Texts(),
              ElementsAre("Tarvolin was unable to lookup the site a  please try again later",
                          "No Site address Specified!"));
}

TEST_F(VerifyAllTest, ManualAddDuringARunAppendsBeyondTheLoop) {
  SetResolvingHosts({"a", "b"});
  DuringLookupOf("b", [&] {
    f.options.selected = Option::kManual;
    f.core.ChooseManualAdd();
    f.site.text = "new";
    f.ip.text = "10.9.9.9";
    f.core.AddToList();
  });
  f.core.RunSelectedOption();
  EXPECT_THAT(f.network.looked_up, ElementsAre("b", "a"));
  EXPECT_THAT(f.Hosts(), ElementsAre("10.1.0.1  a", "10.1.0.2  b", "10.9.9.9  new"));
  EXPECT_EQ(f.core.Saved(), 1);
  EXPECT_THAT(f.messages.Texts(),
              ElementsAre("The site 'new  10.9.9.9' was added to the hosts file",
                          "You need to select an option first"));
}

// The exit and the frame close during a run end the program at once: the look-up
// in hand is not waited for, the user's file is back before the question, and
// a Yes writes the list over the user's file. A signal ends the same way but
// asks nothing and writes nothing.
TEST_F(VerifyAllTest, ExitFrameCloseAndSignalDuringARunEndAtOnce) {
  struct Case {
    const char* name;
    std::function<void(CoreFixture&)> end;
    bool asks;
  };
  const std::vector<Case> cases = {
      {"toolbar exit", [](CoreFixture& g) { g.core.RunToolbarCommand(ToolbarCommand::kExit); },
       true},
      {"frame close", [](CoreFixture& g) { EXPECT_TRUE(g.core.CloseFrame()); }, true},
      {"signal", [](CoreFixture& g) { g.core.EndOnSignal(); }, false},
  };
  const std::string file = "# mine\r\n10.0.0.1  a\r\n10.0.0.2  b\r\n10.0.0.3  c\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoreFixture g;
    g.files.Contents(kHostsPath) = file;
    g.core.RunToolbarCommand(ToolbarCommand::kRefresh);
    DeletePicked(g, 0);  // unsaved
    g.messages.shown.clear();
    g.network.table = {{"a", "10.1.0.1"}, {"b", "10.1.0.2"}, {"c", "10.1.0.3"}};
    g.options.selected = Option::kVerifyAll;
    g.preferences.sound_enabled = true;
    std::vector<std::string> hosts_at_box;
    g.messages.on_show = [&] { hosts_at_box.push_back(g.files.Contents(kHostsPath)); };
    g.messages.answers.push_back(kIdYes);
    int ended_during_run = -1;
    g.network.before_answer = [&](const std::string& name) {
      if (name != "b") return;
      c.end(g);
      ended_during_run = g.shell.ended;
      // Go must not go on once the program has ended.
      g.options.selected = Option::kDelete;
    };

    g.core.RunSelectedOption();
    EXPECT_EQ(ended_during_run, 1);
    EXPECT_EQ(g.shell.ended, 1);
    EXPECT_THAT(g.network.looked_up, ElementsAre("c", "b"));
    EXPECT_TRUE(g.network.abandoned);
    EXPECT_THAT(g.sound.played, IsEmpty());
    EXPECT_FALSE(g.files.Exists(kAsidePath));
    if (c.asks) {
      EXPECT_THAT(hosts_at_box, ElementsAre(file));
      EXPECT_EQ(g.files.Contents(kHostsPath), "10.0.0.1  a\r\n10.0.0.2  b\r\n10.1.0.3  c\r\n");
    } else {
      EXPECT_THAT(g.messages.shown, IsEmpty());
      EXPECT_EQ(g.files.Contents(kHostsPath), file);
    }
  }
}

// An exit while the move aside waits for the user's rights follows the move,
// and the run then ends without a look-up.
TEST_F(VerifyAllTest, ExitWhileTheFileIsBeingSetAsideFollowsTheChange) {
  SetResolvingHosts({"a", "b"});
  f.files.before_move = [&] {
    f.files.before_move = nullptr;
    f.core.RunToolbarCommand(ToolbarCommand::kExit);
    EXPECT_EQ(f.shell.ended, 0);
  };
  f.core.RunSelectedOption();
  EXPECT_EQ(f.shell.ended, 1);
  EXPECT_THAT(f.network.looked_up, ElementsAre("b"));
  EXPECT_EQ(f.files.Contents(kHostsPath), "10.0.0.1  a\n10.0.0.2  b\n");
  EXPECT_FALSE(f.files.Exists(kAsidePath));
}

// A name server that answers every name with one address must not overwrite
// the list: such answers are undone at the run's end and the user is told.
TEST_F(VerifyAllTest, OneAddressForManyHostsLeavesThoseEntriesAsTheyWere) {
  struct Case {
    const char* name;
    int same;    // hosts answered with 198.18.0.1
    int others;  // hosts answered each with an address of its own
    int failed;  // hosts not answered
    bool undone;
  };
  const std::vector<Case> cases = {
      {"every host", 6, 0, 0, true},
      {"most hosts", 5, 2, 2, true},
      {"four hosts", 4, 0, 0, false},
      {"half of the hosts", 5, 5, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoreFixture g;
    std::vector<std::string> entries, expected;
    const auto add = [&](const std::string& host, const std::string& answer) {
      entries.push_back("10.0.0." + std::to_string(entries.size() + 1) + "  " + host);
      if (!answer.empty()) g.network.table[host] = answer;
      expected.push_back(answer.empty() || (c.undone && answer == "198.18.0.1")
                             ? entries.back()
                             : answer + "  " + host);
    };
    for (int i = 0; i < c.same; ++i) add("same" + std::to_string(i) + ".test", "198.18.0.1");
    for (int i = 0; i < c.others; ++i) {
      add("own" + std::to_string(i) + ".test", "10.2.0." + std::to_string(i + 1));
    }
    for (int i = 0; i < c.failed; ++i) add("gone" + std::to_string(i) + ".test", "");
    g.SetHosts(entries);
    int changed_during_run = 0;
    g.network.before_answer = [&](const std::string&) {
      changed_during_run = 0;
      for (std::size_t i = 0; i < entries.size(); ++i)
        changed_during_run += g.Hosts()[i] != entries[i];
    };
    RunVerifyAll(g);
    EXPECT_EQ(g.Hosts(), expected);
    // Entries change as their answers come, as in any run.
    EXPECT_GT(changed_during_run, 0);
    if (c.undone) {
      EXPECT_THAT(g.messages.shown,
                  ElementsAre(Box("The name server answered " + std::to_string(c.same) +
                                      " different sites with one and the same address, "
                                      "198.18.0.1. Tarvolin left those entries as they were.",
                                  kMbOkExclamation)));
      EXPECT_EQ(g.core.Saved(), c.others > 0 ? 1 : 0);
    } else {
      EXPECT_THAT(g.messages.shown, IsEmpty());
    }
  }
  // A stop ends the run anywhere: the rule holds for the answers so far.
  CoreFixture g;
  std::vector<std::string> entries;
  for (int i = 0; i < 9; ++i) {
    entries.push_back("10.0.0.1  h" + std::to_string(i));
    g.network.table["h" + std::to_string(i)] = "198.18.0.1";
  }
  g.SetHosts(entries);
  g.network.before_answer = [&](const std::string& name) {
    if (name == "h3") g.core.RunToolbarCommand(ToolbarCommand::kStop);
  };
  RunVerifyAll(g);
  EXPECT_EQ(g.Hosts(), entries);
  EXPECT_EQ(g.messages.shown.size(), 1u);
  EXPECT_EQ(g.core.Saved(), 0);
}

TEST_F(VerifyAllTest, SoundAndFlashFollowThePreferences) {
  struct Case {
    bool sound;
    bool flash;
  };
  for (const Case& c : {Case{true, true}, Case{false, false}, Case{true, false}}) {
    SCOPED_TRACE(std::to_string(c.sound) + std::to_string(c.flash));
    CoreFixture g;
    g.SetHosts({"10.0.0.1  a"});
    g.preferences.sound_enabled = c.sound;
    g.preferences.sound_file = " c:\\sounds\\done.wav ";
    g.preferences.flash = c.flash;
    RunVerifyAll(g);
    EXPECT_EQ(g.sound.played, c.sound ? std::vector<std::string>{" c:\\sounds\\done.wav "}
                                      : std::vector<std::string>{});
    EXPECT_EQ(g.tray.flashing, c.flash);
  }
}

TEST_F(VerifyAllTest, UpcomingNamesArePrefetchedBeforeTheyAreAskedFor) {
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) names.push_back("h" + std::to_string(i));
  SetResolvingHosts(names);
  f.network.before_answer = [&](const std::string& name) {
    if (name == "h11") return;
    const auto& p = f.network.prefetched;
    EXPECT_NE(std::find(p.begin(), p.end(), name), p.end()) << name;
  };
  f.core.RunSelectedOption();
  std::vector<std::string> downward(names.rbegin() + 1, names.rend());
  EXPECT_THAT(f.network.prefetched, ElementsAreArray(downward));
  EXPECT_EQ(f.network.drops, 0);
  std::vector<std::string> all(names.rbegin(), names.rend());
  EXPECT_THAT(f.network.looked_up, ElementsAreArray(all));
}

// The resolver may work on up to 64 entries below the one in hand, in the
// order the passes will ask for them; what the passes do stays as it was.
TEST_F(VerifyAllTest, KeepsSixtyFourLookUpsOnTheirWayAheadOfThePassInHand) {
  constexpr std::size_t kCount = 100;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kCount; ++i) names.push_back("h" + std::to_string(i));
  SetResolvingHosts(names);
  std::vector<std::size_t> ahead, expected;
  f.network.before_answer = [&](const std::string&) {
    // Every ask but the first takes one prefetched name.
    ahead.push_back(f.network.prefetched.size() - (f.network.looked_up.size() - 1));
  };
  f.core.RunSelectedOption();
  for (std::size_t index = kCount; index-- > 0;) {
    expected.push_back(std::min<std::size_t>(64, index));
  }
  EXPECT_EQ(ahead, expected);
  EXPECT_THAT(f.network.prefetched, ElementsAreArray(names.rbegin() + 1, names.rend()));
  EXPECT_THAT(f.network.looked_up, ElementsAreArray(names.rbegin(), names.rend()));
  EXPECT_EQ(f.loop.yields, 3 * static_cast<int>(kCount));
  EXPECT_EQ(f.progress.values.size(), kCount + 1);
  EXPECT_EQ(f.Hosts()[0], "10.1.0.1  h0");
}

TEST_F(VerifyAllTest, StopDropsTheLookUpsStillOnTheirWay) {
  std::vector<std::string> names;
  for (int i = 0; i < 80; ++i) names.push_back("h" + std::to_string(i));
  SetResolvingHosts(names);
  DuringLookupOf("h70", [&] { f.core.RunToolbarCommand(ToolbarCommand::kStop); });
  f.core.RunSelectedOption();
  EXPECT_EQ(f.network.drops, 1);
  EXPECT_EQ(f.network.looked_up.size(), 10u);  // h79 down to h70
  EXPECT_EQ(f.Hosts()[70], "10.0.0.71  h70");
  EXPECT_EQ(f.Hosts()[71], "10.1.0.72  h71");
}

}  // namespace
}  // namespace tarvolin::testing
