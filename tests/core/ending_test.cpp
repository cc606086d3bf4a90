// The ending protocol on its own: an end runs at once, waits for a change of
// the hosts file under way and runs as the outermost loop is left, or is
// already under way; a change of the file that comes while the list is busy
// is followed afterwards, unless an end came meanwhile.
#include "core/ending.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvolin::testing {
namespace {

using core::Ending;
using End = Ending::End;
using Verdict = Ending::Verdict;

TEST(EndingTest, WhatAnEndDoesInEachState) {
  struct Case {
    const char* name;
    bool writing;  // a change of the hosts file is under way
    bool under;    // an end is under way already
    End end;
    Verdict verdict;
    bool quiet;  // the ending shows nothing and writes no list
  };
  const std::vector<Case> cases = {
      {"exit", false, false, End::kExit, Verdict::kNow, false},
      {"frame close", false, false, End::kFrameClose, Verdict::kNow, false},
      {"signal", false, false, End::kSignal, Verdict::kNow, true},
      {"exit while writing", true, false, End::kExit, Verdict::kWait, false},
      {"frame close while writing", true, false, End::kFrameClose, Verdict::kWait, false},
      {"signal while writing", true, false, End::kSignal, Verdict::kWait, true},
      {"exit during an end", false, true, End::kExit, Verdict::kAlready, false},
      {"frame close during an end", true, true, End::kFrameClose, Verdict::kAlready, false},
      {"signal during an end", false, true, End::kSignal, Verdict::kAlready, true},
      // An end that asks for a save can write the file: a signal meanwhile
      // waits for the write.
      {"signal during an end's write", true, true, End::kSignal, Verdict::kWait, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ending ending;
    if (c.under) ending.Begin();
    ending.EnterBusy();
    std::optional<Ending::WritingScope> writing;
    if (c.writing) writing.emplace(ending);
    EXPECT_EQ(ending.Ask(c.end), c.verdict);
    EXPECT_EQ(ending.Quiet(), c.quiet);
    EXPECT_EQ(ending.Waiting(), c.verdict == Verdict::kWait);
    EXPECT_EQ(ending.Under(), c.under || c.verdict == Verdict::kNow);
    writing.reset();
    // An end that waited runs as the change is left behind, and once.
    const Ending::Then then = ending.LeaveBusy();
    EXPECT_EQ(then.end, c.verdict == Verdict::kWait ? c.end : End::kNone);
    EXPECT_FALSE(then.follow);
    EXPECT_FALSE(ending.Waiting());
  }
}

TEST(EndingTest, AWaitingEndRunsWhenTheOutermostLoopIsLeft) {
  Ending ending;
  ending.EnterBusy();  // a loop: Verify all
  {
    ending.EnterBusy();  // the change of the file it makes
    const Ending::WritingScope writing(ending);
    EXPECT_EQ(ending.Ask(End::kFrameClose), Verdict::kWait);
    // A second end while the first waits: nothing more.
    EXPECT_EQ(ending.Ask(End::kFrameClose), Verdict::kWait);
  }
  EXPECT_EQ(ending.LeaveBusy().end, End::kNone);
  EXPECT_TRUE(ending.Busy());
  EXPECT_EQ(ending.LeaveBusy().end, End::kFrameClose);
  EXPECT_FALSE(ending.Busy());
  // Run now, it is under way; the program stays open after a failed save.
  EXPECT_EQ(ending.Ask(End::kExit), Verdict::kNow);
  EXPECT_EQ(ending.Ask(End::kExit), Verdict::kAlready);
  ending.Cancel();
  EXPECT_EQ(ending.Ask(End::kExit), Verdict::kNow);
  EXPECT_FALSE(ending.Quiet());
}

TEST(EndingTest, AChangeOfTheFileWhileBusyIsFollowedOnceAfterwardsUnlessAnEndCame) {
  struct Case {
    const char* name;
    bool end_meanwhile;
  };
  for (const Case& c : {Case{"followed", false}, Case{"the end prevails", true}}) {
    SCOPED_TRACE(c.name);
    Ending ending;
    EXPECT_TRUE(ending.MayFollow());
    ending.EnterBusy();
    ending.EnterBusy();
    EXPECT_FALSE(ending.MayFollow());
    EXPECT_FALSE(ending.MayFollow());
    {
      const Ending::WritingScope writing(ending);
      if (c.end_meanwhile) {
        EXPECT_EQ(ending.Ask(End::kExit), Verdict::kWait);
      }
    }
    const Ending::Then inner = ending.LeaveBusy();
    EXPECT_EQ(inner.end, End::kNone);
    EXPECT_FALSE(inner.follow);
    const Ending::Then outer = ending.LeaveBusy();
    EXPECT_EQ(outer.end, c.end_meanwhile ? End::kExit : End::kNone);
    EXPECT_EQ(outer.follow, !c.end_meanwhile);
    if (c.end_meanwhile) {
      // The end runs: from then on the list follows nothing.
      EXPECT_EQ(ending.Ask(End::kExit), Verdict::kNow);
      EXPECT_FALSE(ending.MayFollow());
    } else {
      // Once.
      ending.EnterBusy();
      EXPECT_FALSE(ending.LeaveBusy().follow);
    }
  }
  // Once an end is under way the list follows nothing.
  Ending ending;
  EXPECT_EQ(ending.Ask(End::kSignal), Verdict::kNow);
  EXPECT_FALSE(ending.MayFollow());
}

}  // namespace
}  // namespace tarvolin::testing
