// The entry frame end to end on the core: options, list selection, Go, Add,
// Find Ip, Delete and Manual add, with their messages in order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fakes.h"
#include "tests/support/texts.h"

namespace tarvolin::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Each text is compared character for character with what the core shows, so the spelling, the
// spaces and the missing full stops must stay exactly as written here.
constexpr const char* kSelectOption = "You need to select an option first";
constexpr const char* kNoSite = "No Site address Specified!";
constexpr const char* kNothingToDelete = "There is nothing to delete";
constexpr const char* kConfirmDelete = "Are you sure you wish to delete this entry ?";
constexpr const char* kNeedBothBoxes =
    "You need to make an entry into both the Site address and IP number text boxes";
constexpr const char* kUnableToConnect =
    "Tarvolin was unable to connect to the site address entered you will need to try again "
    "later";

// IpNumber as a Find Ip of site answered with address leaves it; the
// look-up's starts, ends and names are not kept, and the option chosen
// before is chosen again.
void LookedUp(CoreFixture& f, const std::string& site, const std::string& address) {
  // The caller's option is saved and put back around the look-up, and only options.selected is
  // moved, with no Choose handler, so the buttons and the address field are changed only by what
  // RunSelectedOption itself does.
  const Option chosen = f.options.selected;
  f.network.table[site] = address;
  f.options.selected = Option::kFindIp;
  f.site.text = site;
  f.core.RunSelectedOption();
  f.options.selected = chosen;
  // Zeroing the counters and the looked-up names lets a test that calls this first check the
  // startups and cleanups of its own Go press alone. GoMessages relies on this when it expects 0
  // or 1.
  f.network.startups = f.network.cleanups = 0;
  f.network.looked_up.clear();
}

// Selects an option as the view does: the group first, then its handler.
void Select(CoreFixture& f, Option option) {
  // The group's value is set before the handler runs, in the order the view uses. kNone calls no
  // handler, so only selected changes.
  f.options.selected = option;
  switch (option) {
    case Option::kVerifyAll:
      f.core.ChooseVerifyAll();
      break;
    case Option::kFindIp:
      f.core.ChooseFindIp();
      break;
    case Option::kDelete:
      f.core.ChooseDelete();
      break;
    case Option::kManual:
      f.core.ChooseManualAdd();
      break;
    case Option::kNone:
      break;
  }
}

// ---------------------------------------------------------------------------
// The usual sequences.

TEST(EntryCommandsTest, FindIpThenAddAppendsAndWritesTheWholeList) {
  CoreFixture f;
  // The file on disk and the shown list are set separately, because the fake keeps them apart. The
  // later checks on writes and Contents then show what Add wrote to disk.
  f.files.Contents(kHostsPath) = "127.0.0.1  localhost\n";
  f.SetHosts({"127.0.0.1  localhost"});
  MakeUnsaved(f);
  f.network.table["alpha"] = "10.1.2.3";
  Select(f, Option::kFindIp);
  f.site.text = "alpha";

  f.core.RunSelectedOption();
  EXPECT_THAT(f.messages.shown, IsEmpty());
  EXPECT_EQ(f.ip.text, "10.1.2.3");
  EXPECT_TRUE(f.add.enabled);
  // One look-up is one startup and one cleanup, and the list is left at its two entries until Add.
  EXPECT_EQ(f.network.startups, 1);
  EXPECT_EQ(f.network.cleanups, 1);
  EXPECT_EQ(f.Hosts().size(), 2u);

  f.core.AddToList();
  EXPECT_THAT(f.messages.shown,
              ElementsAre(Box("10.1.2.3  alpha\rWas added to the Hosts file successfully")));
  EXPECT_THAT(f.Hosts(),
              ElementsAre("127.0.0.1  localhost", "10.9.9.9  unsaved.example", "10.1.2.3  alpha"));
  // Exactly one write, and the written file holds the new line. The site field is emptied, while
  // the address field keeps the looked-up address but Add turns itself off.
  EXPECT_EQ(f.files.writes, 1);
  EXPECT_THAT(f.files.Contents(kHostsPath), HasSubstr("10.1.2.3  alpha"));
  EXPECT_EQ(f.site.text, "");
  EXPECT_EQ(f.ip.text, "10.1.2.3");
  EXPECT_FALSE(f.add.enabled);
  EXPECT_EQ(f.core.Saved(), 1);  // the add keeps whatever Saved held
  // After a successful Add, IpNumberAddTakes yields nothing, so one look-up feeds one Add only.
  EXPECT_EQ(IpNumberAddTakes(f), "");
}

TEST(EntryCommandsTest, ManualAddAppendsTrimmedEntryAndLeavesTheFileUnwritten) {
  CoreFixture f;
  f.SetHosts({"10.0.0.9  other"});
  Select(f, Option::kManual);
  EXPECT_TRUE(f.add.enabled);
  EXPECT_FALSE(f.go.enabled);
  EXPECT_FALSE(f.ip.locked);
  f.site.text = " alpha ";
  f.ip.text = " 10.0.0.1 ";

  f.core.AddToList();
  EXPECT_THAT(f.Hosts(), ElementsAre("10.0.0.9  other", "10.0.0.1  alpha"));
  EXPECT_THAT(f.messages.shown,
              ElementsAre(Box("The site ' alpha    10.0.0.1 ' was added to the hosts file")));
  EXPECT_EQ(f.site.text, "");
  EXPECT_EQ(f.ip.text, "");
  // Saved goes from 0 to 1 while writes stays 0, so Manual add reaches the list and not the file.
  // Add stays enabled and Go disabled for the next entry.
  EXPECT_EQ(f.core.Saved(), 1);
  EXPECT_EQ(f.files.writes, 0);
  EXPECT_TRUE(f.add.enabled);
  EXPECT_FALSE(f.go.enabled);

  // Any IPv4 or IPv6 address, any host name.
  for (const auto& [site, ip] :
       std::vector<std::pair<std::string, std::string>>{{"Beta-2.example", "255.255.255.255"},
                                                        {"v6.example", "2001:DB8::1"},
                                                        {"mapped.example", "::ffff:10.0.0.1"},
                                                        {std::string(63, 'c') + ".test", "::1"}}) {
    // The same fixture keeps appending, so back() is always the entry just added: the address, two
    // spaces, then the site. The 63-character label is the longest accepted; 64 is refused below.
    f.site.text = site;
    f.ip.text = ip;
    f.core.AddToList();
    EXPECT_EQ(f.Hosts().back(), ip + "  " + site);
  }
}

TEST(EntryCommandsTest, ManualAddRefusals) {
  struct Case {
    const char* name;
    std::string site, ip;
    std::string message;
    bool fields_kept;
  };
  const std::vector<Case> cases = {
      {"one-character site", " a ", "10.0.0.1",
       "That is not a valid site address please enter a new site address ", true},
      {"blank address", "alpha", "   ", "You need to fill in the Site address plus the Ipnumber",
       true},
  };
  const std::string not_host =
      "That is not a valid site address please use only letters digits hyphens and dots, at "
      "most 63 between two dots and 253 in all ";
  const std::string not_ip =
      "That is not a valid Ip number please enter four numbers of at most 255 joined by dots, or "
      "an IPv6 address ";
  // The fixed cases are copied and then extended, so every refusal runs through the same checks.
  // Each case starts from a fresh fixture and must leave the two-line list untouched, Saved at 0
  // and both fields as typed.
  std::vector<Case> refused = cases;
  // Sites that are not host names, the address good or not (the site is
  // checked first).
  for (const std::string& site :
       std::vector<std::string>{"my site", "a_b.example", "a..b", ".a", "x/y", "a:80",
                                std::string(64, 'a') + ".test", std::string(250, 'a') + ".test"}) {
    // Every bad site is paired with both a good and a bad address, and both give the site message.
    // This shows the site is checked before the address is looked at.
    refused.push_back({"site", site, "10.0.0.2", not_host, true});
    refused.push_back({"site and address", site, "999.1.1.1", not_host, true});
  }
  // A site of digits and dots alone reads as an address.
  for (const char* site : {"999.1.1.1", "1.2.3.4", "12345"}) {
    refused.push_back({"site of digits and dots", site, "10.0.0.2",
                       "That is not a valid site address a name of only digits and dots is read as "
                       "an Ip number please enter a name with a letter or a hyphen in it ",
                       true});
  }
  // Addresses that are neither IPv4 nor IPv6.
  for (const char* ip : {"999.1.1.1", "10.0.0", "10.0.0.1.", "10.0.0.256", "10.0.0.1 5", "host",
                         "1::2::3", "1:2:3:4:5:6:7:8:9", "0x0a.0.0.1", "::ffff:010.0.0.1"}) {
    refused.push_back({"address", "beta.example", ip, not_ip, true});
  }
  // The resolver passes over an IPv4 address with a leading zero in any part.
  for (const char* ip : {"010.1.1.1", "10.01.1.1", "10.1.1.01", "010.001.001.010", "00.0.0.0"}) {
    refused.push_back({"leading zero", "beta.example", ip,
                       "That is not a valid Ip number the hosts file passes over a number with a "
                       "leading zero please write each of the four numbers without one ",
                       true});
  }
  // A zone suffix is refused with its own message for IPv6 in both the named form and the numeric
  // form.
  for (const char* ip : {"fe80::1%eth0", "::1%1"}) {
    refused.push_back({"zone", "beta.example", ip,
                       "That is not a valid Ip number a zone such as %eth0 cannot stand in a hosts "
                       "file please enter the address without it ",
                       true});
  }
  for (const Case& c : refused) {
    SCOPED_TRACE(std::string(c.name) + " '" + c.site + "' '" + c.ip + "'");
    CoreFixture f;
    // The comment line holds an address but lists nothing, so none of these refusals comes from
    // the site being listed already.
    f.SetHosts({"10.0.0.1  alpha", "# moved to 10.0.0.9"});
    Select(f, Option::kManual);
    f.site.text = c.site;
    f.ip.text = c.ip;
    f.core.AddToList();
    EXPECT_THAT(f.messages.shown, ElementsAre(Box(c.message)));
    EXPECT_THAT(f.Hosts(), ElementsAre("10.0.0.1  alpha", "# moved to 10.0.0.9"));
    EXPECT_EQ(f.site.text, c.fields_kept ? c.site : "");
    EXPECT_EQ(f.ip.text, c.fields_kept ? c.ip : "");
    EXPECT_EQ(f.core.Saved(), 0);
    EXPECT_TRUE(f.add.enabled);
  }
}

// A site is already listed when an entry names it, whatever its address:
// neither Manual add nor Add after a look-up appends it then. A line that
// merely ends with the address or the site (a comment too) lists nothing.
TEST(EntryCommandsTest, AlreadyListedMeansAnEntryNamesTheSite) {
  // The entries include a tab-free alias line with a trailing comment and a comment line holding
  // an address. Each case below is judged against the names of entries only, compared without
  // regard to letter case.
  const std::vector<std::string> file = {"10.0.0.1  alpha", "# gateway 192.168.1.1",
                                         "0.0.0.0 ads.example",
                                         "10.1.2.3 host.example alias1 # note"};
  const struct {
    std::string site, address;
    bool listed;
  } cases[] = {
      {"alpha", "10.0.0.1", true},        // the same entry again
      {"ALPHA", "10.9.9.9", true},        // another address, other letters
      {"ads.example", "10.0.0.5", true},  // a blocked name
      {"alias1", "10.0.0.7", true},       // an alias
      {"beta", "192.168.1.1", false},     // a comment ends with the address
      {"lpha", "10.0.0.1", false},        // an entry ends with the site
      {"note", "10.0.0.8", false},        // a word of a comment
      {"gateway", "10.0.0.9", false},     // a word of a comment line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.site + " " + c.address);
    std::vector<std::string> appended = file;
    // The expected list when the site is not listed: the new entry appended last as address, two
    // spaces, site.
    appended.push_back(c.address + "  " + c.site);

    CoreFixture m;
    m.SetHosts(file);
    ManualAdd(m, c.site, c.address);
    EXPECT_EQ(m.Hosts(), c.listed ? file : appended);
    EXPECT_EQ(m.messages.shown.at(0).text, c.listed ? "The site is already listed in the hosts file"
                                                    : "The site '" + c.site + "  " + c.address +
                                                          "' was added to the hosts file");
    // Manual add empties both fields whether or not it appended, and marks Saved only when it did.
    EXPECT_EQ(m.core.Saved(), c.listed ? 0 : 1);
    EXPECT_EQ(m.site.text, "");
    EXPECT_EQ(m.ip.text, "");

    // A second fixture drives the same case through Go and then Add. LookedUp makes the look-up of
    // c.site yield c.address, so Add has that address to take.
    CoreFixture a;
    a.SetHosts(file);
    a.add.enabled = true;
    LookedUp(a, c.site, c.address);
    a.site.text = c.site;
    a.ip.text = c.address;
    // Clearing the boxes leaves only what the Add press shows to compare.
    a.messages.shown.clear();
    a.core.AddToList();
    EXPECT_EQ(a.Hosts(), c.listed ? file : appended);
    // The two paths word the refusal differently, and the Add path writes the file only when it
    // appends.
    EXPECT_EQ(a.files.writes, c.listed ? 0 : 1);
    if (c.listed) {
      EXPECT_THAT(a.messages.shown, ElementsAre(Box("That entry already exist", kMbOkExclamation)));
    } else {
      EXPECT_THAT(a.messages.shown, ElementsAre(Box(c.address + "  " + c.site +
                                                    "\rWas added to the Hosts file successfully")));
    }
  }
}

TEST(EntryCommandsTest, DeleteAfterListSelection) {
  struct Case {
    const char* name;
    std::vector<std::string> hosts;
    std::size_t selected;
    int answer;
    std::vector<std::string> after;
    std::vector<ShownMessage> shown;
    int16_t saved;
  };
  // "mailalpha" ends with "alpha", so the match on the whole word is what keeps entry 0 when entry
  // 1 is picked.
  const std::vector<std::string> two = {"10.0.0.1  mailalpha", "10.0.0.2  alpha"};
  const std::vector<Case> cases = {
      // The whole-word match removes the selected entry, not mailalpha.
      {"yes", two, 1, kIdYes, {"10.0.0.1  mailalpha"}, {Box(kConfirmDelete, kMbYesNo)}, 1},
      {"no", two, 1, kIdNo, two, {Box(kConfirmDelete, kMbYesNo)}, 0},
      // The empty address field a bare host name leaves plays no part.
      {"bare host name",
       {"10.0.0.9  other", "alpha"},
       1,
       kIdYes,
       {"10.0.0.9  other"},
       {Box(kConfirmDelete, kMbYesNo)},
       1},
      {"one-character host", {"10.0.0.1  a"}, 0, kIdYes, {}, {Box(kConfirmDelete, kMbYesNo)}, 1},
      {"a blank line",
       {"10.0.0.1  a", ""},
       1,
       kIdYes,
       {"10.0.0.1  a"},
       {Box(kConfirmDelete, kMbYesNo)},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoreFixture f;
    f.SetHosts(c.hosts);
    Select(f, Option::kDelete);
    f.core.PickEntry(c.selected);
    // The queued answer is what the fake returns to the yes/no box. kIdNo leaves the list and
    // Saved alone but still clears both fields.
    f.messages.answers.push_back(c.answer);
    f.core.RunSelectedOption();
    EXPECT_EQ(f.Hosts(), c.after);
    EXPECT_EQ(f.messages.shown, c.shown);
    EXPECT_EQ(f.core.Saved(), c.saved);
    EXPECT_EQ(f.site.text, "");
    EXPECT_EQ(f.ip.text, "");
    // Delete changes only the list: no case writes the file. A one-character host, which Manual
    // add refuses, and a blank line can still be picked and deleted.
    EXPECT_EQ(f.files.writes, 0);
  }
}

// One small file of the forms hosts files hold today: what the pick shows,
// and what a typed host deletes.
TEST(EntryCommandsTest, PickAndDeleteOverAliasesCommentsAndTabs) {
  // The indexes in the trailing comments are the ones picks and removed refer to below.
  const std::vector<std::string> file = {
      "# old alpha",                              // 0
      "10.0.0.2\talpha",                          // 1
      "10.1.2.3 host.example alias1 alias2",      // 2
      "10.8.0.1 vpn.internal  # added by a VPN",  // 3
  };
  const struct {
    std::size_t picked;
    std::string site, ip;
  } picks[] = {
      {0, "old alpha", "#"},
      {1, "alpha", "10.0.0.2"},
      {2, "host.example", "10.1.2.3"},
      {3, "vpn.internal", "10.8.0.1"},
  };
  for (const auto& p : picks) {
    SCOPED_TRACE(p.picked);
    CoreFixture f;
    f.SetHosts(file);
    Select(f, Option::kDelete);
    f.core.PickEntry(p.picked);
    EXPECT_EQ(f.site.text, p.site);
    EXPECT_EQ(f.ip.text, p.ip);
    // A picked entry, comment or not, is the one deleted.
    f.messages.answers.push_back(kIdYes);
    f.core.RunSelectedOption();
    std::vector<std::string> after = file;
    // Whatever the pick showed, exactly the picked line goes.
    after.erase(after.begin() + static_cast<std::ptrdiff_t>(p.picked));
    EXPECT_EQ(f.Hosts(), after);
  }
  const struct {
    std::string typed;
    long removed;  // -1: nothing to delete
  } typed[] = {{"alpha", 1}, {"ALIAS2", 2}, {"vpn.internal", 3}, {"VPN", -1}, {"old", -1}};
  for (const auto& t : typed) {
    SCOPED_TRACE(t.typed);
    CoreFixture f;
    f.SetHosts(file);
    Select(f, Option::kDelete);
    f.site.text = t.typed;
    f.messages.answers.push_back(kIdYes);
    f.core.RunSelectedOption();
    std::vector<std::string> after = file;
    if (t.removed >= 0) after.erase(after.begin() + t.removed);
    EXPECT_EQ(f.Hosts(), after);
  }
}

TEST(EntryCommandsTest, DeleteOfATypedSiteTakesTheEntryNamingIt) {
  struct Case {
    const char* name;
    std::string entry;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"tab-separated read entry", "10.0.0.3\talpha", true},
      {"bare host name", "alpha", true},
      {"only a longer name ends with it", "10.0.0.1  mailalpha", false},
      {"an alias, letter case not counting", "10.0.0.3 beta ALPHA gamma", true},
      {"before a comment at the end", "10.0.0.3 alpha  # by hand", true},
      {"a comment line", "# old alpha", false},
      {"in a comment at the end", "10.0.0.3 beta # alpha", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoreFixture f;
    f.SetHosts({"10.0.0.9  other", c.entry});
    Select(f, Option::kDelete);
    // The leading space is ignored for matching, yet on a refusal the field keeps " alpha" exactly
    // as typed.
    f.site.text = " alpha";
    f.messages.answers.push_back(kIdYes);
    f.core.RunSelectedOption();
    if (c.removed) {
      EXPECT_THAT(f.Hosts(), ElementsAre("10.0.0.9  other"));
      EXPECT_THAT(f.messages.shown, ElementsAre(Box(kConfirmDelete, kMbYesNo)));
      EXPECT_EQ(f.site.text, "");
    } else {
      // Nothing to ask about; the typed text stays for a correction.
      EXPECT_THAT(f.Hosts(), ElementsAre("10.0.0.9  other", c.entry));
      EXPECT_THAT(f.messages.shown, ElementsAre(Box(kNothingToDelete, kMbOkExclamation)));
      EXPECT_EQ(f.site.text, " alpha");
    }
    EXPECT_EQ(f.core.Saved(), c.removed ? 1 : 0);
    // The address field ends empty in both outcomes.
    EXPECT_EQ(f.ip.text, "");
  }
}

// What decides the entry Delete takes: the pick while the site field still
// holds what it put there, else the typed site; the address field never.
TEST(EntryCommandsTest, DeleteFollowsThePickOrTheTypedSite) {
  // Two entries name alpha, at 0 and 2. Which of them goes shows whether the pick or the typed
  // text decided.
  const std::vector<std::string> file = {"10.0.0.1  alpha", "10.0.0.2  beta", "10.0.0.3  alpha"};
  struct Case {
    const char* name;
    std::function<void(CoreFixture&)> act;
    std::vector<std::string> after;
    bool asked;
  };
  const std::vector<Case> cases = {
      {"the pick, the address field edited away",
       [](CoreFixture& f) {
         // The pick still decides after the address field is emptied: entry 2 goes, not the first
         // alpha at 0.
         f.core.PickEntry(2);
         f.ip.text = "";
       },
       {"10.0.0.1  alpha", "10.0.0.2  beta"},
       true},
      {"another site typed over the pick",
       [](CoreFixture& f) {
         f.core.PickEntry(2);
         // Typing over the site replaces the pick, so beta at 1 goes.
         f.site.text = "beta";
       },
       {"10.0.0.1  alpha", "10.0.0.3  alpha"},
       true},
      {"a typed site that no entry names", [](CoreFixture& f) { f.site.text = "gamma"; }, file,
       false},
      {"nothing picked or typed", [](CoreFixture&) {}, file, false},
      {"the pick gone from the list",
       [](CoreFixture& f) {
         // Another program took it out of the file, and the list followed.
         f.core.PickEntry(1);
         // The file loses beta and HostsFileChanged reloads the list. The pick at 1 no longer
         // exists, and no entry names beta, so nothing is asked.
         f.files.Contents(kHostsPath) = "10.0.0.1  alpha\n10.0.0.3  alpha\n";
         f.core.HostsFileChanged();
       },
       {"10.0.0.1  alpha", "10.0.0.3  alpha"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoreFixture f;
    f.SetHosts(file);
    Select(f, Option::kDelete);
    c.act(f);
    f.messages.answers.push_back(kIdYes);
    f.core.RunSelectedOption();
    EXPECT_EQ(f.Hosts(), c.after);
    if (c.asked) {
      EXPECT_THAT(f.messages.shown, ElementsAre(Box(kConfirmDelete, kMbYesNo)));
    } else {
      EXPECT_THAT(f.messages.shown, ElementsAre(Box(kNothingToDelete, kMbOkExclamation)));
    }
  }

  // The list followed the file while the question was open, and no entry
  // names the site any more.
  CoreFixture f;
  f.SetHosts(file);
  Select(f, Option::kDelete);
  f.site.text = "beta";
  // The hook fires while the yes/no box is open. Testing Count() keeps it from reloading more than
  // once, because after the reload the list holds 2.
  f.messages.on_show = [&] {
    if (f.core.Hosts().Count() != 3) return;
    f.files.Contents(kHostsPath) = "10.0.0.1  alpha\n10.0.0.3  alpha\n";
    f.core.HostsFileChanged();
  };
  f.messages.answers.push_back(kIdYes);
  f.core.RunSelectedOption();
  // After the yes, Delete looks for the site again in the reloaded list and reports nothing to
  // delete instead of removing the wrong line.
  EXPECT_THAT(f.messages.shown,
              ElementsAre(Box(kConfirmDelete, kMbYesNo), Box(kNothingToDelete, kMbOkExclamation)));
  EXPECT_EQ(f.Hosts(), (std::vector<std::string>{"10.0.0.1  alpha", "10.0.0.3  alpha"}));
}

// ---------------------------------------------------------------------------
// List selection.

TEST(EntryCommandsTest, ListSelectionFillsBothFieldsAndNothingElse) {
  struct Case {
    std::string entry, site, ip;
  };
  // Runs of spaces between the fields are skipped, and a bare name leaves the address field empty.
  const std::vector<Case> cases = {
      {"10.0.0.1  alpha", "alpha", "10.0.0.1"},
      {"10.0.0.1      alpha", "alpha", "10.0.0.1"},
      {"alpha", "alpha", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    CoreFixture f;
    f.SetHosts({c.entry});
    // The option and a disabled Add are set so the checks can show the pick leaves them as they
    // were. Go ends enabled and no box is shown.
    f.options.selected = Option::kFindIp;
    f.add.enabled = false;
    f.site.text = "old";
    f.ip.text = "1.1.1.1";
    f.core.PickEntry(0);
    EXPECT_EQ(f.site.text, c.site);
    EXPECT_EQ(f.ip.text, c.ip);
    EXPECT_EQ(f.options.selected, Option::kFindIp);
    EXPECT_TRUE(f.go.enabled);
    EXPECT_FALSE(f.add.enabled);
    EXPECT_THAT(f.messages.shown, IsEmpty());
  }
}

// ---------------------------------------------------------------------------
// Go: its messages and the order of its steps.

TEST(EntryCommandsTest, GoMessages) {
  struct Case {
    const char* name;
    Option option;
    std::string site;
    bool connected;
    std::vector<ShownMessage> shown;
    int startups;
  };
  // Manual add counts as no option for Go. Find Ip starts the network before checking the site, so
  // a blank site still costs one startup and one cleanup.
  const std::vector<Case> cases = {
      {"no option", Option::kNone, "alpha", true, {Box(kSelectOption)}, 0},
      {"manual add selected", Option::kManual, "alpha", true, {Box(kSelectOption)}, 0},
      {"find ip with a blank site", Option::kFindIp, "   ", true, {Box(kNoSite)}, 1},
      {"find ip without a connection",
       Option::kFindIp,
       "alpha",
       false,
       {Box("You need to connect to the internet ", kMbOkExclamation)},
       1},
      {"find ip whose look-up fails",
       Option::kFindIp,
       " nowhere ",
       true,
       {Box("Tarvolin was unable to lookup the site  nowhere   please try again later")},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoreFixture f;
    f.SetHosts({"10.0.0.1  alpha"});
    LookedUp(f, "earlier.example", "10.9.9.9");
    f.options.selected = c.option;
    f.go.enabled = true;
    f.add.enabled = true;
    f.network.connected = c.connected;
    f.site.text = c.site;
    f.ip.text = "10.9.9.9";
    f.core.RunSelectedOption();
    EXPECT_EQ(f.messages.shown, c.shown);
    EXPECT_EQ(f.network.startups, c.startups);
    EXPECT_EQ(f.network.cleanups, c.startups);
    EXPECT_EQ(f.site.text, c.site);
    EXPECT_EQ(f.ip.text, "10.9.9.9");
    EXPECT_THAT(f.Hosts(), ElementsAre("10.0.0.1  alpha"));
    // Add stays enabled in every case but the blank site, where Find Ip turns it off.
    EXPECT_EQ(f.add.enabled, c.site != "   ");
    EXPECT_EQ(IpNumberAddTakes(f), "10.9.9.9");
  }
}

TEST(EntryCommandsTest, GoTestsTheOptionsAgainAfterFindIp) {
  // Delete picked while the look-up yields runs right after Find Ip.
  CoreFixture f;
  f.SetHosts({"10.1.2.3  alpha"});
  f.network.table["alpha"] = "10.1.2.3";
  Select(f, Option::kFindIp);
  f.site.text = "alpha";
  // The option moves to Delete during the look-up's yield. Go then reads the option again and runs
  // Delete on "alpha", so the only box is the confirmation and the list ends empty.
  f.loop.on_yield = [&] { f.options.selected = Option::kDelete; };
  f.messages.answers.push_back(kIdYes);
  f.core.RunSelectedOption();
  EXPECT_THAT(f.messages.shown, ElementsAre(Box(kConfirmDelete, kMbYesNo)));
  EXPECT_THAT(f.Hosts(), IsEmpty());
}

// ---------------------------------------------------------------------------
// Add after a look-up: one press may show several boxes.

TEST(EntryCommandsTest, AddAfterLookupMessages) {
  struct Case {
    const char* name;
    std::string site, ip_number, ip_field;
    std::vector<ShownMessage> shown;
    bool appended;
    std::string ip_number_after, site_after;
  };
  const std::vector<Case> cases = {
      {"empty site", "", "10.1.2.3", "", {Box(kNeedBothBoxes)}, false, "", ""},
      {"empty site and a failed look-up",
       "",
       "0.0.0.0",
       "",
       {Box(kNeedBothBoxes), Box(kUnableToConnect)},
       false,
       "0.0.0.0",
       ""},
      {"site already listed",
       "alpha",
       "10.0.0.1",
       "10.0.0.1",
       {Box("That entry already exist", kMbOkExclamation)},
       false,
       "",
       ""},
      {"listed and no address",
       " ALPHA ",
       "",
       "",
       {Box("That entry already exist", kMbOkExclamation), Box(kNeedBothBoxes)},
       false,
       "",
       ""},
      {"listed and failed",
       "alpha",
       " 0.0.0.0 ",
       "",
       {Box("That entry already exist", kMbOkExclamation), Box(kUnableToConnect)},
       false,
       " 0.0.0.0 ",
       "alpha"},
      // A valid-looking "0.0.0.0" is added, and then reported as a failure.
      {"looked-up failure added",
       "gamma",
       "0.0.0.0",
       "",
       {Box("0.0.0.0  gamma\rWas added to the Hosts file successfully"), Box(kUnableToConnect)},
       true,
       "0.0.0.0",
       "gamma"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoreFixture f;
    f.SetHosts({"10.0.0.1  alpha"});
    LookedUp(f, "earlier.example", c.ip_number);
    f.add.enabled = true;
    f.site.text = c.site;
    f.ip.text = c.ip_field;
    f.core.AddToList();
    EXPECT_EQ(f.messages.shown, c.shown);
    EXPECT_EQ(f.Hosts().size(), c.appended ? 2u : 1u);
    EXPECT_EQ(f.files.writes, c.appended ? 1 : 0);
    // Wherever the unable-to-connect box shows, the site field and the stored number stay. Every
    // other case ends with both empty, and Add always ends disabled.
    EXPECT_EQ(f.site.text, c.site_after);
    EXPECT_EQ(f.ip.text, c.ip_field);
    EXPECT_FALSE(f.add.enabled);
    EXPECT_EQ(IpNumberAddTakes(f), c.ip_number_after);
  }
}

// ---------------------------------------------------------------------------
// The buttons and the address field, event by event.

TEST(EntryCommandsTest, StateTableOfGoAddAndAddressField) {
  struct State {
    bool go, add, locked;
  };
  struct Case {
    const char* event;
    State before, after;
    std::function<void(CoreFixture&)> act;
  };
  // The state fields are Go enabled, Add enabled and the address field locked. all_on is the two
  // buttons on with the field open; all_off is the reverse.
  const State all_on{true, true, false};
  const State all_off{false, false, true};
  const std::vector<Case> cases = {
      {"Find Ip option",
       {false, true, false},
       {true, false, true},
       [](CoreFixture& f) { Select(f, Option::kFindIp); }},
      {"Verify all option",
       {false, true, false},
       {true, false, true},
       [](CoreFixture& f) { Select(f, Option::kVerifyAll); }},
      {"Delete option",
       {false, true, false},
       {true, false, true},
       [](CoreFixture& f) { Select(f, Option::kDelete); }},
      {"Manual add option",
       {true, false, true},
       {false, true, false},
       [](CoreFixture& f) { Select(f, Option::kManual); }},
      {"Find Ip with an empty site",
       all_on,
       {true, false, false},
       [](CoreFixture& f) {
         // Without Select no Choose handler runs, so the lock stays as it was; only Add is turned
         // off by the blank site.
         f.options.selected = Option::kFindIp;
         f.core.RunSelectedOption();
       }},
      {"Find Ip that succeeds",
       {true, false, true},
       {true, true, true},
       [](CoreFixture& f) {
         f.options.selected = Option::kFindIp;
         f.site.text = "alpha";
         f.network.table["alpha"] = "10.1.2.3";
         f.core.RunSelectedOption();
       }},
      {"Manual add",
       {false, true, false},
       {false, true, false},
       [](CoreFixture& f) { ManualAdd(f, "beta", "10.0.0.2"); }},
      {"Add after a look-up",
       all_on,
       {true, false, false},
       [](CoreFixture& f) { f.core.AddToList(); }},
      {"Opera import of hosts all listed",
       all_off,
       {true, true, true},
       [](CoreFixture& f) {
         f.SetHosts({"10.0.0.1  alpha.example"});
         // The fake's file contents are keyed by path, and the dialog returns the queued choice as
         // the file picked to import.
         f.files.Contents("c:\\hot.adr") = "URL=http://alpha.example/\n";
         f.dialog.choices.emplace_back("c:\\hot.adr");
         f.core.RunToolbarCommand(ToolbarCommand::kImportOpera);
       }},
      {"Netscape import, as it stages (the state at its first yield)",
       all_on,
       {false, false, false},
       [](CoreFixture& f) {
         f.files.Contents("c:\\book.htm") = "<A HREF=\"http://beta.example/\">Beta</A>\n";
         f.dialog.choices.emplace_back("c:\\book.htm");
         std::optional<State> seen;
         // Only the first yield is recorded. Copying it back makes the common checks below compare
         // the staging state, with all three off, rather than the state after the import ends.
         f.loop.on_yield = [&] {
           if (!seen) seen = State{f.go.enabled, f.add.enabled, f.ip.locked};
         };
         f.core.RunToolbarCommand(ToolbarCommand::kImportNetscape);
         f.loop.on_yield = nullptr;
         ASSERT_TRUE(seen);
         f.go.enabled = seen->go;
         f.add.enabled = seen->add;
         f.ip.locked = seen->locked;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    CoreFixture f;
    f.go.enabled = c.before.go;
    f.add.enabled = c.before.add;
    f.ip.locked = c.before.locked;
    c.act(f);
    EXPECT_EQ(f.go.enabled, c.after.go);
    EXPECT_EQ(f.add.enabled, c.after.add);
    EXPECT_EQ(f.ip.locked, c.after.locked);
  }
}

TEST(EntryCommandsTest, FindIpShowsTheAddressOnlyOnSuccess) {
  CoreFixture f;
  f.network.table["alpha"] = "10.1.2.3";
  Select(f, Option::kFindIp);
  f.site.text = "alpha";
  f.core.RunSelectedOption();
  EXPECT_EQ(f.ip.text, "10.1.2.3");
  EXPECT_THAT(f.messages.shown, IsEmpty());

  // A failure then keeps the earlier address everywhere, and Add as it was.
  f.site.text = "nowhere";
  // The failing look-up shows "site nowhere  please" and leaves the field, the earlier address,
  // Add, Saved and the number Add takes as they were.
  f.core.RunSelectedOption();
  EXPECT_THAT(f.messages.shown,
              ElementsAre(Box("Tarvolin was unable to lookup the site nowhere  please try again "
                              "later")));
  EXPECT_EQ(f.ip.text, "10.1.2.3");
  EXPECT_TRUE(f.add.enabled);
  EXPECT_EQ(f.site.text, "nowhere");
  EXPECT_EQ(f.core.Saved(), 0);
  EXPECT_EQ(IpNumberAddTakes(f), "10.1.2.3");
}

}  // namespace
}  // namespace tarvolin::testing
