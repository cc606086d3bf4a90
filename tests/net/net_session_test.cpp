// The socket layer's start-up and clean-up, and the look-up, over doubles.
#include "net/net_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/doubles.h"
#include "tests/support/fakes.h"

namespace tarvolin::testing {
namespace {

using net::NetSession;
using namespace std::chrono_literals;

// Thrown by the rig's ender, so a test can see that the session asked to end the program without
// the test process ending; code is the exit code the session passed.
struct ProgramEnded {
  int code;
};

// Builds the exact text the tests expect for a failed look-up. The site text goes in as typed and
// is not trimmed, so Fail("  nowhere ") keeps its spaces.
std::string Fail(const std::string& text) {
  return "Tarvolin was unable to lookup the site " + text + "  please try again later";
}

// A session over doubles, whose ender throws ProgramEnded.
struct Rig {
  FakeEventLoop loop;
  FakeMessageBox messages;
  ScriptedSocketLayer sockets;
  DialUpRegistry registry;
  TableResolver resolver;
  std::vector<int> ended;
  // Declared after the doubles and after ended because members are built in declaration order, and
  // the session takes references to them as it is built.
  NetSession session{loop, messages,
                     net::NetParts{&sockets, &registry, &resolver, [this](int code) {
                                     // The code is recorded before the throw, so a test can still
                                     // check it after the throw has unwound the step.
                                     ended.push_back(code);
                                     throw ProgramEnded{code};
                                   }}};
  // state, site and find_ip are read through the callbacks in Lookup, so a test can change them
  // while a look-up is running, for example from the loop's on_yield hook.
  LookupState state;
  std::string site;
  bool find_ip = false;

  // Only alpha and beta are in the table. A name such as "nowhere" is answered with a default
  // LookupResult, which the tests treat as a failed look-up.
  Rig() { resolver.table = {{"alpha", {10, 0, 0, 255}}, {"beta", {192, 168, 0, 1}}}; }

  // Runs the step; true when it ended the program.
  static bool Ends(const std::function<void()>& step) {
    // Only ProgramEnded is caught; any other exception still fails the test.
    try {
      step();
      return false;
    } catch (const ProgramEnded&) {
      return true;
    }
  }
  void Lookup() {
    // Passes callbacks rather than values, so LookUpHost reads the site text and the find-ip
    // option at the moments it needs them.
    session.LookUpHost([this] { return site; }, [this] { return find_ip; }, state);
  }
  void Lookup(const std::string& text) {
    site = text;
    Lookup();
  }
};

// ---------------------------------------------------------------------------
// Start-up and clean-up.

TEST(SocketLayerStartup, VersionTest) {
  // The low byte of the version word is shown first and the high byte second. 0x8001 has low byte
  // 1 and high byte 128 and passes; 0x0100 has low byte 0 and high byte 1, so it is refused as
  // "0.1".
  struct Case {
    std::uint16_t version;
    std::string refusal;  // empty when the version passes
  };
  const Case cases[] = {
      {0x0101, ""},
      {0x0202, ""},
      {0x8001, ""},  // 1.128
      {0x0001, "WinSock Version 1.0 is not supported "},
      {0x0100, "WinSock Version 0.1 is not supported "},
      {0x0000, "WinSock Version 0.0 is not supported "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    Rig rig;
    rig.sockets.version = c.version;
    const bool ended = Rig::Ends([&] { rig.session.StartSockets(); });
    // 257 is 0x0101. It is the one version requested in every case, whatever version the double
    // reports.
    EXPECT_EQ(rig.sockets.requested_versions, std::vector<std::uint16_t>{257});
    if (c.refusal.empty()) {
      EXPECT_FALSE(ended);
      EXPECT_TRUE(rig.messages.shown.empty());
    } else {
      EXPECT_TRUE(ended);
      EXPECT_EQ(rig.ended, std::vector<int>{net::kFatalExitCode});
      EXPECT_EQ(rig.messages.shown, std::vector<ShownMessage>{Box(c.refusal)});
    }
  }
}

// A socket count of 0xFFFF is not refused, and it reaches the session's record unchanged.
TEST(SocketLayerStartup, MostSocketsPass) {
  Rig rig;
  rig.sockets.max_sockets = 0xFFFF;
  EXPECT_FALSE(Rig::Ends([&] { rig.session.StartSockets(); }));
  EXPECT_EQ(rig.session.SocketRecord().iMaxSockets, 0xFFFF);
  EXPECT_TRUE(rig.messages.shown.empty());
}

// On a failing start-up the double leaves the record untouched, so the session meets a zero
// version. That gives the "not responding" message first, then the 0.0 refusal, which ends the
// program. LastResult keeps the double's default startup_error.
TEST(SocketLayerStartup, FailedFirstStartupMeetsTheZeroRecordAndEnds) {
  Rig rig;
  rig.sockets.fail_startup = true;
  EXPECT_TRUE(Rig::Ends([&] { rig.session.StartSockets(); }));
  EXPECT_EQ(rig.messages.shown,
            (std::vector<ShownMessage>{Box("WSock32.dll is not responding!"),
                                       Box("WinSock Version 0.0 is not supported ")}));
  EXPECT_EQ(rig.session.LastResult(), 10091);
  EXPECT_EQ(rig.session.SocketRecord().wVersion, 0);
}

// The record still holds 0x0202 from the first start-up, so the failed second start-up passes the
// version check. The double's start count is back to 0, though, so the look-up starts no resolver
// and reports a problem, and the clean-up gets SOCKET_ERROR.
TEST(SocketLayerStartup, LaterFailedStartupPassesThenLookupAndCleanupFail) {
  Rig rig;
  rig.sockets.version = 0x0202;
  rig.session.StartSockets();
  rig.session.EndSockets();

  rig.sockets.fail_startup = true;
  EXPECT_FALSE(Rig::Ends([&] { rig.session.StartSockets(); }));
  EXPECT_EQ(rig.session.SocketRecord().wVersion, 0x0202);

  rig.find_ip = true;
  rig.Lookup("alpha");
  EXPECT_EQ(rig.state.problem, true);
  EXPECT_TRUE(rig.resolver.started.empty());

  EXPECT_TRUE(Rig::Ends([&] { rig.session.EndSockets(); }));
  EXPECT_EQ(rig.messages.shown,
            (std::vector<ShownMessage>{Box("WSock32.dll is not responding!"), Box(Fail("alpha")),
                                       Box("WSock32 Error - -1 occurred in Cleanup")}));
  EXPECT_EQ(rig.ended, std::vector<int>{net::kFatalExitCode});
}

// The double counts start-ups. The first clean-up matches one and returns 0; the second finds
// none, gets SOCKET_ERROR, shows it as -1 and ends the program.
TEST(SocketLayerCleanup, PairedCleanupPassesUnpairedOneEnds) {
  Rig rig;
  rig.session.StartSockets();
  EXPECT_FALSE(Rig::Ends([&] { rig.session.EndSockets(); }));
  EXPECT_EQ(rig.session.LastResult(), 0);
  EXPECT_TRUE(Rig::Ends([&] { rig.session.EndSockets(); }));
  EXPECT_EQ(rig.session.LastResult(), -1);
  EXPECT_EQ(rig.messages.shown,
            std::vector<ShownMessage>{Box("WSock32 Error - -1 occurred in Cleanup")});
}

// The ender is empty, so the session takes its own ending path, which this test expects to exit
// the process with kFatalExitCode. The "threadsafe" style runs the statement in a freshly started
// copy of the test binary.
TEST(SocketLayerCleanupDeathTest, TheProgramsOwnEndingEndsTheProcessAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        FakeEventLoop loop;
        FakeMessageBox messages;
        ScriptedSocketLayer sockets;
        DialUpRegistry registry;
        TableResolver resolver;
        NetSession session(loop, messages, net::NetParts{&sockets, &registry, &resolver, {}});
        session.EndSockets();
      },
      ::testing::ExitedWithCode(net::kFatalExitCode), "");
}

// ---------------------------------------------------------------------------
// The look-up.

class LookupTest : public ::testing::Test {
 protected:
  // Every look-up test starts the socket layer first; without it a look-up fails, as
  // WithoutTheSocketLayerTheLookupFails shows.
  void SetUp() override { rig_.session.StartSockets(); }
  Rig rig_;
};

TEST_F(LookupTest, SuccessGivesTheDottedAddressBetweenTwoYields) {
  rig_.state = {"1.1.1.1", true};
  rig_.Lookup("alpha");
  EXPECT_EQ(rig_.state.ip_number, "10.0.0.255");
  EXPECT_EQ(rig_.state.problem, false);
  EXPECT_EQ(rig_.loop.yields, 2);
  EXPECT_TRUE(rig_.messages.shown.empty());
}

// The site changes on the first yield, and only "alpha" reaches the resolver. That shows the site
// text is read after that yield and not before.
TEST_F(LookupTest, SiteTextIsReadAfterTheFirstYield) {
  rig_.site = "beta";
  rig_.loop.on_yield = [this] {
    if (rig_.loop.yields == 1) rig_.site = "alpha";
  };
  rig_.Lookup();
  EXPECT_EQ(rig_.resolver.Names(), std::vector<std::string>{"alpha"});
  EXPECT_EQ(rig_.state.ip_number, "10.0.0.255");
}

// The trimmed text is looked up. LookupName is padded with NULs to 64 characters: "alpha" is 5
// characters plus 59 NULs. A 64-character name gets no padding, and a 100-character name is kept
// whole.
TEST_F(LookupTest, NamesAreTrimmedAndLookedUpWhole) {
  const std::string n64(64, 'a');
  const std::string n100 = std::string(96, 'b') + ".com";
  struct Case {
    std::string text, looked_up, lookup_name;
  };
  const Case cases[] = {
      {"  alpha  ", "alpha", "alpha" + std::string(59, '\0')},
      {"alpha", "alpha", "alpha" + std::string(59, '\0')},
      {" " + n64 + " ", n64, n64},
      {n100, n100, n100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The rig is shared by all cases, so the record is cleared to let Names show only this case's
    // look-up.
    rig_.resolver.started.clear();
    rig_.Lookup(c.text);
    EXPECT_EQ(rig_.resolver.Names(), std::vector<std::string>{c.looked_up});
    EXPECT_EQ(rig_.session.LookupName(), c.lookup_name);
  }
}

TEST_F(LookupTest, FailureDependsOnTheFindIpOption) {
  struct Case {
    bool find_ip;
    std::vector<std::string> messages;
    std::string ip_number;
    bool problem;
  };
  const std::string text = "  nowhere ";
  const Case cases[] = {
      {true, {Fail(text)}, "10.0.0.1", true},
      {false, {}, "0.0.0.0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.find_ip);
    rig_.messages.shown.clear();
    rig_.loop.yields = 0;
    // problem is preset to the opposite of the expected value, so each case proves the field is
    // written.
    rig_.state = {"10.0.0.1", !c.problem};
    rig_.find_ip = c.find_ip;
    rig_.Lookup(text);
    EXPECT_EQ(rig_.messages.Texts(), c.messages);
    EXPECT_EQ(rig_.state.ip_number, c.ip_number);
    EXPECT_EQ(rig_.state.problem, c.problem);
    EXPECT_EQ(rig_.loop.yields, 1);
  }
}

TEST_F(LookupTest, FailureInFindIpModeKeepsTheEarlierAddressUntilTheNextSuccess) {
  rig_.find_ip = true;
  rig_.Lookup("alpha");
  rig_.Lookup("nowhere");
  EXPECT_EQ(rig_.state.ip_number, "10.0.0.255");
  EXPECT_EQ(rig_.state.problem, true);
  rig_.Lookup("beta");
  EXPECT_EQ(rig_.state.ip_number, "192.168.0.1");
  EXPECT_EQ(rig_.state.problem, false);
}

TEST_F(LookupTest, ZeroAddressAnswerLooksLikeAFailureButShowsNothing) {
  rig_.resolver.table["zero"] = {0, 0, 0, 0};
  rig_.find_ip = true;
  rig_.Lookup("zero");
  EXPECT_EQ(rig_.state.ip_number, "0.0.0.0");
  EXPECT_EQ(rig_.state.problem, false);
  EXPECT_TRUE(rig_.messages.shown.empty());
}

TEST_F(LookupTest, WithoutTheSocketLayerTheLookupFails) {
  rig_.session.EndSockets();
  rig_.Lookup("alpha");
  EXPECT_EQ(rig_.state.ip_number, "0.0.0.0");
  EXPECT_TRUE(rig_.resolver.started.empty());
}

// With answers held back, the loop yields until the tenth yield answers. find_ip is turned on only
// at that yield, yet the failure message appears, so the option is read after the answer arrives.
TEST_F(LookupTest, EventLoopTurnsUntilTheAnswerAndFindIpIsReadAtTheFailure) {
  rig_.resolver.answer_at_once = false;
  rig_.loop.on_yield = [this] {
    if (rig_.loop.yields == 10) {
      rig_.find_ip = true;  // the user picks Find Ip while the look-up waits
      rig_.resolver.Answer(0);
    }
  };
  rig_.Lookup("nowhere");
  EXPECT_EQ(rig_.loop.yields, 10);
  EXPECT_EQ(rig_.messages.Texts(), std::vector<std::string>{Fail("nowhere")});
}

TEST_F(LookupTest, LookupStartedDuringTheSecondYieldCannotChangeTheAnswer) {
  LookupState inner;
  rig_.loop.on_yield = [&] {
    if (rig_.loop.yields == 2) {
      // The hook is cleared first, so the inner look-up's own yields do not start yet another
      // look-up.
      rig_.loop.on_yield = nullptr;
      // The inner look-up runs inside the outer one's second yield. Each must keep its own answer:
      // beta for the inner one, alpha for the outer one.
      rig_.session.LookUpHost([] { return "beta"; }, [] { return false; }, inner);
    }
  };
  rig_.Lookup("alpha");
  EXPECT_EQ(inner.ip_number, "192.168.0.1");
  EXPECT_EQ(rig_.state.ip_number, "10.0.0.255");
}

// ---------------------------------------------------------------------------
// Prefetching.

class PrefetchTest : public LookupTest {
 protected:
  void SetUp() override {
    LookupTest::SetUp();
    // Prefetch tests answer look-ups by hand, so they control when each answer arrives.
    rig_.resolver.answer_at_once = false;
  }
};

// Answers arrive out of order (index 2 first), but the ask for " alpha " takes index 0, the
// oldest, giving 1.1.1.1. The next ask takes index 2. Beta's prefetch stays pending.
TEST_F(PrefetchTest, AskTakesTheOldestPrefetchOfItsName) {
  rig_.session.Prefetch("alpha");
  rig_.session.Prefetch("beta");
  rig_.session.Prefetch("alpha");
  ASSERT_EQ(rig_.resolver.Names(), (std::vector<std::string>{"alpha", "beta", "alpha"}));
  rig_.resolver.Answer(2, std::array<std::uint8_t, 4>{2, 2, 2, 2});
  rig_.resolver.Answer(0, std::array<std::uint8_t, 4>{1, 1, 1, 1});

  rig_.Lookup(" alpha ");
  EXPECT_EQ(rig_.state.ip_number, "1.1.1.1");
  rig_.Lookup("alpha");
  EXPECT_EQ(rig_.state.ip_number, "2.2.2.2");
  EXPECT_EQ(rig_.resolver.started.size(), 3u);  // no new look-up
  EXPECT_EQ(rig_.session.PrefetchesPending(), 1u);
}

// 64 look-ups start at once. After ten answers and one ask, 74 have started, because ten waiting
// prefetches filled the freed places. Pending then drops to 98, since n0 and n99 are used.
TEST_F(PrefetchTest, AtMost64InFlightTheRestStartAsAnswersArrive) {
  for (int i = 0; i < 100; ++i) rig_.session.Prefetch("n" + std::to_string(i));
  EXPECT_EQ(rig_.resolver.started.size(), 64u);
  EXPECT_EQ(rig_.session.PrefetchesInFlight(), 64u);
  for (std::size_t i = 0; i < 10; ++i) rig_.resolver.Answer(i);

  rig_.Lookup("n0");
  EXPECT_EQ(rig_.resolver.started.size(), 74u);
  // A waiting prefetch that is asked for starts at once.
  rig_.loop.on_yield = [this] { rig_.resolver.AnswerName("n99"); };
  rig_.Lookup("n99");
  EXPECT_EQ(rig_.resolver.started.back().name, "n99");
  EXPECT_EQ(rig_.session.PrefetchesPending(), 98u);
}

// Dropping empties the pending list, but the 64 dropped look-ups keep their places until answered,
// so beta waits. After those answers, beta and gamma start in that order, and beta's answer serves
// the ask without a new look-up.
TEST_F(PrefetchTest, DroppedAnswersAreDiscardedButCountUntilAnswered) {
  for (int i = 0; i < 64; ++i) rig_.session.Prefetch("alpha");
  rig_.session.DropPrefetches();
  EXPECT_EQ(rig_.session.PrefetchesPending(), 0u);
  rig_.session.Prefetch("beta");
  EXPECT_EQ(rig_.resolver.started.size(), 64u);  // beta waits for room

  for (std::size_t i = 0; i < 64; ++i) rig_.resolver.Answer(i);
  rig_.session.Prefetch("gamma");
  EXPECT_EQ(rig_.resolver.Names().size(), 66u);
  EXPECT_EQ(rig_.resolver.Names()[64], "beta");
  EXPECT_EQ(rig_.resolver.Names()[65], "gamma");

  rig_.resolver.Answer(64);
  rig_.Lookup("beta");
  EXPECT_EQ(rig_.state.ip_number, "192.168.0.1");
  EXPECT_EQ(rig_.resolver.started.size(), 66u);
}

// With the layer down, prefetches are queued but not started. The failed ask still uses up alpha's
// prefetch, so only beta starts once the layer is up.
TEST_F(PrefetchTest, PrefetchesWaitForTheSocketLayerAndAsksWithoutItUseThemUp) {
  rig_.session.EndSockets();
  rig_.session.Prefetch("alpha");
  rig_.session.Prefetch("beta");
  EXPECT_TRUE(rig_.resolver.started.empty());

  rig_.Lookup("alpha");  // fails: the layer is down; its prefetch is used up
  EXPECT_EQ(rig_.state.ip_number, "0.0.0.0");
  EXPECT_EQ(rig_.session.PrefetchesPending(), 1u);

  rig_.session.StartSockets();
  EXPECT_EQ(rig_.resolver.Names(), std::vector<std::string>{"beta"});
}

// A resolver whose answers come from threads of their own, late.
class LateResolver : public platform::Resolver {
 public:
  std::shared_ptr<platform::PendingLookup> Start(const std::string&) override {
    auto lookup = std::make_shared<platform::PendingLookup>();
    std::thread([lookup] {
      std::this_thread::sleep_for(20ms);
      lookup->Complete({true, {1, 2, 3, 4}});
    }).detach();
    return lookup;
  }
};

TEST(NetSessionLifetime, AnswersArrivingAfterTheSessionEndsAreDiscarded) {
  FakeEventLoop loop;
  FakeMessageBox messages;
  ScriptedSocketLayer sockets;
  DialUpRegistry registry;
  LateResolver resolver;
  {
    NetSession session(loop, messages, net::NetParts{&sockets, &registry, &resolver, nullptr});
    session.StartSockets();
    LookupState state;
    // The answer comes from another thread about 20 ms later, while LookUpHost waits for it.
    session.LookUpHost([] { return "alpha"; }, [] { return false; }, state);
    EXPECT_EQ(state.ip_number, "1.2.3.4");
    for (int i = 0; i < 8; ++i) session.Prefetch("alpha");
    session.DropPrefetches();
    session.Prefetch("alpha");
  }
  // Waits well past the 20 ms delay, so every late answer arrives after the session is gone.
  // starts stays at 1, so ending the session made no clean-up call.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(sockets.starts, 1);
}

}  // namespace
}  // namespace tarvolin::testing
