// Look-ups through the system resolver, inside the test bed: the bed's hosts
// file, its name server (data/names.txt) and its default route, or none.
#include <arpa/nameser.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <resolv.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/net_session.h"
#include "netbed/bed.h"
#include "platform/registry.h"
#include "platform/resolver.h"
#include "platform/winsock.h"
#include "tests/support/fakes.h"

namespace tarvolin {
namespace {

using namespace std::chrono_literals;
using testing::FakeMessageBox;

struct ProgramEnded {
  int code;
};

// An event loop that turns every millisecond while it waits.
class PollingLoop : public core::EventLoop {
 public:
  void Yield() override { ++yields; }
  void WaitUntil(const std::function<bool()>& ready) override {
    while (!ready()) {
      ++polls;
      std::this_thread::sleep_for(1ms);
    }
  }
  int yields = 0;
  int polls = 0;
};

class Bed : public ::testing::Test {
 protected:
  void SetUp() override {
    NETBED_REQUIRE_BED();
    session_ = MakeSession();
  }

  std::unique_ptr<net::NetSession> MakeSession() {
    return std::make_unique<net::NetSession>(
        loop_, messages_,
        net::NetParts{&sockets_, nullptr, nullptr, [](int code) { throw ProgramEnded{code}; }});
  }

  // One Find Ip style look-up of the text, the layer started around it.
  core::LookupState Lookup(const std::string& text, bool find_ip = false) {
    core::LookupState state;
    session_->StartSockets();
    session_->LookUpHost([&] { return text; }, [&] { return find_ip; }, state);
    session_->EndSockets();
    return state;
  }

  PollingLoop loop_;
  FakeMessageBox messages_;
  platform::SystemSocketLayer sockets_;
  std::unique_ptr<net::NetSession> session_;
};

using BedResolve = Bed;
using BedDelay = Bed;
using BedNoRoute = Bed;

TEST_F(BedResolve, HostsFileAnswersBeforeTheNameServer) {
  const auto state = Lookup("hosts-beta.test");
  EXPECT_EQ(state.ip_number, "192.168.77.5");
  EXPECT_EQ(state.problem, false);
}

TEST_F(BedResolve, NameServerAnswersTrimmedNameWithItsFirstAddress) {
  EXPECT_EQ(Lookup("  server-alpha.test ").ip_number, "10.1.2.3");
  EXPECT_EQ(Lookup("SERVER-MULTI.test").ip_number, "10.9.0.1");
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(BedResolve, UnknownNameFails) {
  const std::string text = " nowhere.test";
  core::LookupState state = Lookup(text, /*find_ip=*/true);
  EXPECT_EQ(state.problem, true);
  EXPECT_EQ(state.ip_number, "");
  ASSERT_EQ(messages_.Texts(), std::vector<std::string>{"Tarvolin was unable to lookup the site " +
                                                        text + "  please try again later"});

  state = Lookup(text, /*find_ip=*/false);
  EXPECT_EQ(state.ip_number, "0.0.0.0");
  EXPECT_EQ(state.problem, false);
}

// A blank entry of the hosts list is looked up with an empty name; it must
// fail, so that the entry keeps its text.
TEST_F(BedResolve, EmptyNameFails) {
  EXPECT_EQ(Lookup("   ").ip_number, "0.0.0.0");
  EXPECT_EQ(Lookup("").ip_number, "0.0.0.0");
}

TEST_F(BedResolve, LookupWithoutTheSocketLayerFails) {
  core::LookupState state;
  session_->LookUpHost([] { return "server-alpha.test"; }, [] { return false; }, state);
  EXPECT_EQ(state.ip_number, "0.0.0.0");
}

TEST_F(BedResolve, PrefetchedAnswersAreTakenByTheirAsks) {
  const std::vector<std::string> names = {"server-alpha.test", "hosts-beta.test", "nowhere.test",
                                          "server-alpha.test"};
  session_->StartSockets();
  for (const auto& name : names) session_->Prefetch(name);
  std::vector<std::string> answers;
  for (const auto& name : names) {
    core::LookupState state;
    session_->LookUpHost([&] { return name; }, [] { return false; }, state);
    answers.push_back(state.ip_number);
  }
  session_->EndSockets();
  EXPECT_EQ(answers, (std::vector<std::string>{"10.1.2.3", "192.168.77.5", "0.0.0.0", "10.1.2.3"}));
  EXPECT_EQ(session_->PrefetchesPending(), 0u);
}

// The name server itself, asked directly: rows are name, type, the number of
// answers, or -1 with the resolver's error.
TEST_F(BedResolve, NameServerAnswersAQueriesOnly) {
  struct Case {
    const char* name;
    int type;
    int answers;
    int error;
  };
  const Case cases[] = {
      {"server-multi.test", ns_t_a, 2, 0},
      {"Server-Alpha.TEST.", ns_t_a, 1, 0},
      {"server-alpha.test", ns_t_aaaa, -1, NO_DATA},
      {"server-alpha.test", ns_t_mx, -1, NO_DATA},
      {"nowhere.test", ns_t_a, -1, HOST_NOT_FOUND},
      {"nowhere.test", ns_t_aaaa, -1, HOST_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.type));
    unsigned char answer[512];
    const int length = res_query(c.name, ns_c_in, c.type, answer, sizeof answer);
    if (c.answers < 0) {
      EXPECT_EQ(length, -1);
      EXPECT_EQ(h_errno, c.error);
      continue;
    }
    ASSERT_GE(length, NS_HFIXEDSZ);
    EXPECT_EQ((answer[6] << 8) | answer[7], c.answers);  // the answer count
  }
}

TEST_F(BedResolve, DialUpReadsConnectedWithTheDefaultRoute) {
  EXPECT_EQ(session_->IsDialUpConnected(), -1);
}

TEST_F(BedNoRoute, DialUpReadsNotConnectedWithoutADefaultRoute) {
  EXPECT_EQ(session_->IsDialUpConnected(), 0);
  // The hosts file still answers.
  EXPECT_EQ(Lookup("hosts-beta.test").ip_number, "192.168.77.5");
}

TEST_F(BedDelay, DelayedAnswerKeepsTheEventLoopTurning) {
  const auto start = std::chrono::steady_clock::now();
  const auto state = Lookup("server-alpha.test");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(state.ip_number, "10.1.2.3");
  EXPECT_GE(took, 400ms);
  // Polled about once a millisecond all along, not stuck in the look-up.
  EXPECT_GE(loop_.polls, 100);
}

TEST_F(BedDelay, ManyDelayedAnswersArriveTogether) {
  session_->StartSockets();
  const auto start = std::chrono::steady_clock::now();
  constexpr int kCount = 64;
  for (int i = 0; i < kCount; ++i) session_->Prefetch("server-alpha.test");
  for (int i = 0; i < kCount; ++i) {
    core::LookupState state;
    session_->LookUpHost([] { return "server-alpha.test"; }, [] { return false; }, state);
    ASSERT_EQ(state.ip_number, "10.1.2.3");
  }
  const auto took = std::chrono::steady_clock::now() - start;
  session_->EndSockets();
  // One at a time would take 64 x 400 ms.
  EXPECT_LT(took, 3s);
}

TEST_F(BedDelay, SessionEndsWhileLookupsAreOnTheirWay) {
  session_->StartSockets();
  for (int i = 0; i < 8; ++i) session_->Prefetch("server-alpha.test");
  session_->DropPrefetches();
  session_->Prefetch("server-multi.test");
  session_.reset();
  // The answers arrive after the session has gone and are discarded.
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(sockets_.WSACleanup(), 0);
}

}  // namespace
}  // namespace tarvolin
