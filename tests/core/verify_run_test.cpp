// One Verify all run on its own: which entries it looks up and in what order,
// the progress by answer, what an answer makes of an entry, and the rule that
// puts back what a name server answering every name with one address changed.
#include "core/verify_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/entry_list.h"

namespace tarvolin::testing {
namespace {

using core::EntryList;
using core::VerifyRun;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

void Fill(EntryList& list, const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) list.Append(entry);
}

TEST(VerifyRunTest, LooksUpFromTheLastToTheFirstPassingOverWhatItLeavesAlone) {
  EntryList list;
  Fill(list,
       {"10.0.0.1  alpha", "# a comment", "0.0.0.0 ads.test", "127.0.0.1 localhost",
        "::1 ip6-localhost", "beta", "10.0.0.1 # alpha", "   ", "10.0.0.3\tGamma alias # vpn"});
  VerifyRun run;
  run.Begin(list, 0);
  EXPECT_THAT(run.Lookups(), ElementsAre(8u, 5u, 0u));
  EXPECT_THAT(run.LookedUpHosts(list), ElementsAre("Gamma", "beta", "alpha"));

  // The loop visits every entry from the last; the look-ups are taken in
  // their turn, and the progress bar moves with the answers alone.
  std::vector<std::pair<std::size_t, std::size_t>> taken;  // entry, place
  std::vector<float> progress;
  for (std::size_t index = list.Count(); index-- > 0;) {
    if (const std::optional<std::size_t> place = run.TakeLookup(index)) {
      taken.emplace_back(index, *place);
      progress.push_back(run.Answered());
    }
  }
  EXPECT_THAT(taken, ElementsAre(std::pair{8u, 0u}, std::pair{5u, 1u}, std::pair{0u, 2u}));
  EXPECT_THAT(progress,
              ElementsAre(static_cast<float>(100.0 / 3.0), static_cast<float>(200.0 / 3.0), 100.f));
  // An entry out of its turn is not taken.
  run.Begin(list, 0);
  EXPECT_EQ(run.TakeLookup(0), std::nullopt);
  EXPECT_EQ(run.TakeLookup(8), 0u);
}

TEST(VerifyRunTest, AnAnswerChangesTheAddressAloneOrNothing) {
  struct Case {
    const char* name;
    std::string before;
    std::string host;
    std::optional<std::string> after;  // nullopt: the entry stays exactly as it is
  };
  const std::vector<Case> cases = {
      {"made entry", "10.0.0.1  alpha", "alpha", "10.0.0.2  alpha"},
      {"holds the address already", "10.0.0.2      alpha   ", "alpha", std::nullopt},
      {"bare host name gains the address", "alpha", "alpha", "10.0.0.2  alpha"},
      {"tabs, aliases and a comment stay", "10.0.0.1\tALPHA a1 a2 # by hand", "ALPHA",
       "10.0.0.2\tALPHA a1 a2 # by hand"},
      {"blanks and tabs at either end stay", " \t10.0.0.1 alpha \t", "alpha",
       " \t10.0.0.2 alpha \t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VerifyRun run;
    EntryList list;
    Fill(list, {c.before});
    run.Begin(list, 0);
    EXPECT_EQ(run.Answer(0, c.before, "10.0.0.2", c.host), c.after);
  }
}

// The answers of a run, each a host given an address; Settle then says what
// it put back and what Saved must be.
TEST(VerifyRunTest, OneAddressForManyHostsIsPutBackWhenTheRunEnds) {
  struct Case {
    const char* name;
    int same;    // hosts answered with 198.18.0.1
    int others;  // hosts answered each with an address of its own
    int failed;  // look-ups with no answer
    int added;   // entries the user added during the run
    bool undone;
    std::optional<int16_t> saved;  // Saved after the run, when it goes back
  };
  const std::vector<Case> cases = {
      {"every host", 6, 0, 0, 0, true, 0},
      {"most hosts, others changed too", 5, 2, 2, 0, true, std::nullopt},
      {"an entry added meanwhile is left to save", 6, 0, 0, 1, true, std::nullopt},
      {"four hosts", 4, 0, 0, 0, false, std::nullopt},
      {"half of the look-ups", 5, 5, 0, 0, false, std::nullopt},
      {"half of the look-ups, the rest unanswered", 5, 0, 5, 0, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> entries;
    for (int i = 0; i < c.same + c.others + c.failed; ++i)
      entries.push_back("10.0.0.1  h" + std::to_string(i));
    EntryList list;
    Fill(list, entries);
    VerifyRun run;
    run.Begin(list, 0);
    for (int i = 0; i < c.same + c.others + c.failed; ++i) {
      const auto index = static_cast<std::size_t>(i);
      ASSERT_TRUE(run.TakeLookup(list.Count() - 1 - index));
      run.Answered();
      if (i >= c.same + c.others) continue;
      const std::string address = i < c.same ? "198.18.0.1" : "10.2.0." + std::to_string(i);
      EXPECT_TRUE(run.Answer(index, entries[index], address, "H" + std::to_string(i)));
    }
    for (int i = 0; i < c.added; ++i) list.Append("10.9.9.9  added");

    std::vector<std::pair<std::size_t, std::string>> put_back;
    const VerifyRun::Settled settled =
        run.Settle(list.Count(), [&put_back](std::size_t index, const std::string& before) {
          put_back.emplace_back(index, before);
        });
    if (c.undone) {
      ASSERT_EQ(settled.undone.size(), 1u);
      EXPECT_EQ(settled.undone[0].address, "198.18.0.1");
      EXPECT_EQ(settled.undone[0].hosts, static_cast<std::size_t>(c.same));
      ASSERT_EQ(put_back.size(), static_cast<std::size_t>(c.same));
      for (std::size_t i = 0; i < put_back.size(); ++i)
        EXPECT_EQ(put_back[i], std::pair(i, entries[i]));
    } else {
      EXPECT_THAT(settled.undone, IsEmpty());
      EXPECT_THAT(put_back, IsEmpty());
    }
    EXPECT_EQ(settled.saved, c.saved);
    // The answers are settled once.
    EXPECT_THAT(
        run.Settle(list.Count(),
                   [](std::size_t, const std::string&) { ADD_FAILURE() << "put back twice"; })
            .undone,
        IsEmpty());
  }
}

TEST(VerifyRunTest, OneHostAnsweredUnderManyNamesCountsOnce) {
  // The rule counts different hosts, letter case not counting: six spellings
  // of one host given one address are no sign of such a name server.
  const std::vector<std::string> spellings = {"same.test", "SAME.test", "Same.test",
                                              "sAme.test", "saMe.test", "samE.test"};
  std::vector<std::string> entries;
  for (const std::string& host : spellings) entries.push_back("10.0.0.1  " + host);
  EntryList list;
  Fill(list, entries);
  VerifyRun run;
  run.Begin(list, 1);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ASSERT_TRUE(run.TakeLookup(entries.size() - 1 - i));
    run.Answered();
    EXPECT_TRUE(run.Answer(i, entries[i], "198.18.0.1", spellings[i]));
  }
  const VerifyRun::Settled settled = run.Settle(
      list.Count(), [](std::size_t, const std::string&) { ADD_FAILURE() << "one host put back"; });
  EXPECT_THAT(settled.undone, IsEmpty());
  EXPECT_EQ(settled.saved, std::nullopt);
}

}  // namespace
}  // namespace tarvolin::testing
