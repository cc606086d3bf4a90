// Verify all and the merge of staged hosts over the real resolver, inside the
// test bed: the core with the real file system (c:\windows in a temporary
// directory), the real socket layer and name-server look-ups, and recording
// stand-ins for the window's controls.
//
// The bed's /etc/hosts is made a link to the program's own hosts file, so the
// resolver would answer from that file if Verify all did not set it aside;
// meanwhile it answers from the lines that Verify all does not look up.
// The bed's name server answers from data/lookups_table.txt.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/main_core.h"
#include "net/net_session.h"
#include "netbed/bed.h"
#include "platform/files.h"
#include "platform/resolver.h"
#include "platform/winsock.h"
#include "tests/support/fakes.h"

namespace tarvolin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct ProgramEnded {
  int code;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// An event loop that turns every millisecond while it waits, and lets a test
// look in at every yield.
class PollingLoop : public core::EventLoop {
 public:
  void Yield() override {
    ++yields;
    if (on_yield) on_yield();
  }
  void WaitUntil(const std::function<bool()>& ready) override {
    while (!ready()) {
      if (on_yield) on_yield();
      std::this_thread::sleep_for(1ms);
    }
  }
  int yields = 0;
  std::function<void()> on_yield;
};

// The core over real files and the real resolver; the window's controls are
// the recording fakes.
class InBed : public ::testing::Test {
 protected:
  void SetUp() override {
    NETBED_REQUIRE_BED();
    char pattern[] = "/tmp/tarvolin-bed.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    setenv("TARVOLIN_WINDOWS_DIR", dir_.c_str(), 1);
    // The resolver's hosts file is the program's: while it lies aside, the
    // resolver finds none and asks the name server.
    saved_etc_hosts_ = ReadAll("/etc/hosts");
    fs::remove("/etc/hosts");
    fs::create_symlink(Hosts(), "/etc/hosts");

    session_ = std::make_unique<net::NetSession>(
        loop_, f_.messages,
        net::NetParts{&sockets_, nullptr, nullptr, [](int code) { throw ProgramEnded{code}; }});
    core_ = std::make_unique<core::MainCore>(
        f_.Controls(), f_.Services({.files = &files_, .loop = &loop_, .network = session_.get()}));
  }

  void TearDown() override {
    if (dir_.empty()) return;
    core_.reset();
    session_.reset();
    fs::remove("/etc/hosts");
    WriteAll("/etc/hosts", saved_etc_hosts_);
    fs::remove_all(dir_);
    unsetenv("TARVOLIN_WINDOWS_DIR");
  }

  fs::path Hosts() const { return fs::path(dir_) / "hosts"; }
  fs::path Aside() const { return fs::path(dir_) / "host"; }

  // The start-up's part that matters here: locate and read the hosts file.
  void Start(const std::string& hosts_bytes) {
    WriteAll(Hosts(), hosts_bytes);
    core_->StartUp();
  }

  std::vector<std::string> Entries() {
    std::vector<std::string> v;
    for (std::size_t i = 0; i < core_->Hosts().Count(); ++i) v.push_back(core_->Hosts().At(i));
    return v;
  }

  std::string dir_;
  std::string saved_etc_hosts_;
  testing::CoreFixture f_;  // its fakes stand in for the controls
  PollingLoop loop_;
  platform::SystemSocketLayer sockets_;
  platform::PosixFileSystem files_;
  std::unique_ptr<net::NetSession> session_;
  std::unique_ptr<core::MainCore> core_;
};

TEST_F(InBed, VerifyAllAsksTheNameServerWithTheHostsFileAside) {
  const std::string fixture =
      "192.168.50.1  moved.test\n"
      "10.20.0.2      same.test\n"
      "# the names below are not served\n"
      "gone.test\n"
      "10.9.9.9    also.gone.test\n"
      "fresh.test\n";
  Start(fixture);
  // Outside a run the resolver answers from the file.
  ASSERT_EQ(platform::ResolveIpv4("moved.test").address, (std::array<uint8_t, 4>{192, 168, 50, 1}));

  int looked_in = 0;
  loop_.on_yield = [&] {
    ++looked_in;
    // The rest of the system keeps the lines that name no host looked up.
    EXPECT_EQ(ReadAll(Hosts()), "# the names below are not served\n");
    EXPECT_EQ(ReadAll(Aside()), fixture);
  };
  f_.options.selected = core::Option::kVerifyAll;
  core_->RunSelectedOption();
  loop_.on_yield = nullptr;

  EXPECT_GT(looked_in, 0);
  // An entry that holds the address the name server gives stays as it is.
  EXPECT_THAT(Entries(), ElementsAre("10.20.0.1  moved.test", "10.20.0.2      same.test",
                                     "# the names below are not served", "gone.test",
                                     "10.9.9.9    also.gone.test", "10.20.0.3  fresh.test"));
  EXPECT_THAT(f_.messages.shown, IsEmpty());
  EXPECT_EQ(core_->Saved(), 1);
  // The file is back as it was; Verify all changes the list only.
  EXPECT_TRUE(fs::exists(Hosts()));
  EXPECT_FALSE(fs::exists(Aside()));
  EXPECT_EQ(ReadAll(Hosts()), fixture);
  EXPECT_EQ(session_->PrefetchesPending(), 0u);
}

// A hosts file as people keep them today: blocks, this machine's names, IPv6
// mappings and disabled entries among a few favourites. The name server knows
// every name; only the favourites change, and the save keeps every other line.
TEST_F(InBed, VerifyAllOverAMixedFileChangesOnlyTheFavouritesAndTheSaveKeepsTheRest) {
  const std::string fixture =
      "# Blocking list\n"
      "127.0.0.1\tlocalhost\n"
      "::1 localhost ip6-localhost\n"
      "0.0.0.0 ads.test\n"
      "127.0.0.1 tracker.test\n"
      ":: ads.test\n"
      "#10.0.0.1 old.test\n"
      "2001:db8::5 fav.test\n"
      "192.168.50.1  moved.test\n"
      "0.0.0.0\tads.test\n"
      "same.test\n"
      "1.27.0.1 fresh.test\n"
      "#\n";
  Start(fixture);
  const std::string reduced =
      "# Blocking list\n"
      "127.0.0.1\tlocalhost\n"
      "::1 localhost ip6-localhost\n"
      "0.0.0.0 ads.test\n"
      "127.0.0.1 tracker.test\n"
      ":: ads.test\n"
      "#10.0.0.1 old.test\n"
      "2001:db8::5 fav.test\n"
      "0.0.0.0\tads.test\n"
      "#\n";
  int looked_in = 0;
  loop_.on_yield = [&] {
    ++looked_in;
    EXPECT_EQ(ReadAll(Hosts()), reduced);
  };
  f_.options.selected = core::Option::kVerifyAll;
  core_->RunSelectedOption();
  loop_.on_yield = nullptr;
  EXPECT_GT(looked_in, 0);
  EXPECT_THAT(f_.messages.shown, IsEmpty());
  EXPECT_EQ(ReadAll(Hosts()), fixture);
  EXPECT_FALSE(fs::exists(Aside()));

  core_->RunToolbarCommand(core::ToolbarCommand::kSave);
  EXPECT_THAT(f_.messages.shown, IsEmpty());
  // The favourites' addresses alone changed, in place; every other byte stays.
  EXPECT_EQ(ReadAll(Hosts()),
            "# Blocking list\n"
            "127.0.0.1\tlocalhost\n"
            "::1 localhost ip6-localhost\n"
            "0.0.0.0 ads.test\n"
            "127.0.0.1 tracker.test\n"
            ":: ads.test\n"
            "#10.0.0.1 old.test\n"
            "2001:db8::5 fav.test\n"
            "10.20.0.1  moved.test\n"
            "0.0.0.0\tads.test\n"
            "10.20.0.2  same.test\n"
            "10.20.0.3 fresh.test\n"
            "#\n");
}

// A list of blocks only: nothing is looked up, so the hosts file never leaves
// its place and the resolver answers from it all through the run.
TEST_F(InBed, VerifyAllOverBlocksOnlyNeverMovesTheFile) {
  const std::string fixture =
      "# Blocking list\n"
      "127.0.0.1 localhost\n"
      "::1 localhost\n"
      "0.0.0.0 ads.test\n"
      "0.0.0.0 tracker.test\n"
      "#0.0.0.0 old.test\n";
  Start(fixture);
  int yields = 0;
  bool answered_from_file = false;
  loop_.on_yield = [&] {
    ++yields;
    EXPECT_EQ(ReadAll(Hosts()), fixture);
    EXPECT_FALSE(fs::exists(Aside()));
    if (yields == 3) {
      answered_from_file =
          platform::ResolveIpv4("tracker.test").address == (std::array<uint8_t, 4>{0, 0, 0, 0});
    }
  };
  f_.options.selected = core::Option::kVerifyAll;
  core_->RunSelectedOption();
  loop_.on_yield = nullptr;

  EXPECT_EQ(yields, 6);
  EXPECT_TRUE(answered_from_file);
  EXPECT_EQ(ReadAll(Hosts()), fixture);
  EXPECT_FALSE(fs::exists(Aside()));
  EXPECT_THAT(f_.progress.values, ElementsAre(0.0f));  // nothing looked up moves it
  EXPECT_EQ(f_.site.text, "");
  EXPECT_EQ(core_->Saved(), 0);
  EXPECT_THAT(f_.messages.shown, IsEmpty());
}

TEST_F(InBed, MergeAppendsTheStagedHostsThatResolveInStagedOrder) {
  Start("127.0.0.1  localhost\n");
  for (const char* host :
       {"fresh.test", "nowhere.test", "moved.test", "unknown.test", "same.test"}) {
    core_->Staging().Append(host);
  }
  f_.list1.visible = false;
  f_.list2.visible = true;
  core_->AddToList();  // with the staged hosts shown: the merge

  EXPECT_THAT(Entries(), ElementsAre("127.0.0.1  localhost", "10.20.0.3  fresh.test",
                                     "10.20.0.1  moved.test", "10.20.0.2  same.test"));
  EXPECT_EQ(core_->Staging().Count(), 5u);
  EXPECT_TRUE(f_.list1.visible);
  EXPECT_FALSE(f_.list2.visible);
  EXPECT_THAT(f_.messages.shown, IsEmpty());
  EXPECT_EQ(core_->Saved(), 1);
  EXPECT_EQ(session_->PrefetchesPending(), 0u);
}

// Answers that arrive late and out of order change nothing that the user
// sees: the passes still run from the last entry to the first, each showing
// its own host, taking its own answer, the progress bar moving with each.
TEST_F(InBed, SlowAnswersLeaveWhatTheUserSeesAsOneAtATime) {
  const char* count_text = std::getenv("BED_MANY_NAMES");
  if (count_text == nullptr) GTEST_SKIP() << "needs the table of many names";
  const int count = std::atoi(count_text);
  std::string fixture;
  std::vector<std::string> expected, sites;
  for (int i = 0; i < count; ++i) {
    const std::string name = "many" + std::to_string(i) + ".test";
    // Every third name is not served and keeps its entry.
    fixture += "10.0.0.1  " + (i % 3 == 2 ? "unserved" + std::to_string(i) + ".test" : name) + "\n";
    expected.push_back(i % 3 == 2 ? "10.0.0.1  unserved" + std::to_string(i) + ".test"
                                  : "10.30." + std::to_string(i / 250) + "." +
                                        std::to_string(i % 250) + "  " + name);
  }
  for (int i = count; i-- > 0;) {
    // The site field shows the entry's host.
    sites.push_back(i % 3 == 2 ? "unserved" + std::to_string(i) + ".test"
                               : "many" + std::to_string(i) + ".test");
  }
  Start(fixture);
  std::vector<std::string> sites_seen;
  std::size_t most_in_flight = 0;
  loop_.on_yield = [&] {
    if (sites_seen.empty() || sites_seen.back() != f_.site.text) sites_seen.push_back(f_.site.text);
    most_in_flight = std::max(most_in_flight, session_->PrefetchesInFlight());
  };
  f_.options.selected = core::Option::kVerifyAll;
  core_->RunSelectedOption();

  std::vector<std::string> entries = Entries();
  for (std::string& e : entries) e = std::string(core::TrimBlanks(e));
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(sites_seen, sites);
  ASSERT_EQ(f_.progress.values.size(), static_cast<std::size_t>(count) + 1);
  for (int k = 0; k < count; ++k) {
    EXPECT_EQ(f_.progress.values[k], static_cast<float>(100.0 * (k + 1) / count));
  }
  EXPECT_EQ(f_.progress.values.back(), 0.0f);
  EXPECT_GT(most_in_flight, 1u);
  EXPECT_LE(most_in_flight, net::kMaxPrefetchesInFlight);
  EXPECT_THAT(f_.messages.shown, IsEmpty());
  EXPECT_EQ(ReadAll(Hosts()), fixture);
}

// What another program resolves through the system's resolver.
std::string Getent(const std::string& name) {
  std::string out;
  FILE* pipe = popen(("getent hosts " + name + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  pclose(pipe);
  return out;
}

// The first word of getent's answer: the address.
std::string AddressOf(const std::string& getent) {
  return getent.substr(0, getent.find_first_of(" \t"));
}

// While a slow run is under way, every other program still gets the file's
// answers for what the run does not look up (this machine's name, a block),
// and the name server's for what it does.
TEST_F(InBed, SlowRunLeavesEveryOtherLineToOtherPrograms) {
  if (std::getenv("BED_MANY_NAMES") == nullptr) GTEST_SKIP() << "needs the slow bed";
  std::string fixture = "127.0.0.1\tlocalhost\n0.0.0.0 blocked.test\n# favourites\n";
  for (int i = 0; i < 30; ++i) fixture += "10.0.0.1  many" + std::to_string(i) + ".test\n";
  Start(fixture);
  std::string localhost, blocked, favourite;
  int passes = 0;
  std::string last_site;
  loop_.on_yield = [&] {
    if (f_.site.text == last_site || f_.site.text.empty()) return;
    last_site = f_.site.text;
    if (++passes != 5) return;
    localhost = Getent("localhost");
    blocked = Getent("blocked.test");
    favourite = Getent("many3.test");
  };
  f_.options.selected = core::Option::kVerifyAll;
  core_->RunSelectedOption();
  loop_.on_yield = nullptr;

  EXPECT_EQ(AddressOf(localhost), "127.0.0.1") << localhost;
  EXPECT_EQ(AddressOf(blocked), "0.0.0.0") << blocked;
  EXPECT_EQ(AddressOf(favourite), "10.30.0.3") << favourite;
  EXPECT_EQ(ReadAll(Hosts()), fixture);
  EXPECT_FALSE(fs::exists(Aside()));
  // After the run the file answers again.
  EXPECT_EQ(AddressOf(Getent("many3.test")), "10.0.0.1");
}

// A name server that answers every name with one address (a captive portal,
// a hijacking resolver; the bed's netbed.lookups_one_address): the entries
// stay as they were, and the user is told once.
TEST_F(InBed, OneAddressForEveryNameLeavesTheEntriesAndSaysSo) {
  const char* address = std::getenv("BED_ONE_ADDRESS");
  if (address == nullptr) GTEST_SKIP() << "needs a name server that answers with one address";
  std::string fixture = "0.0.0.0 ads.test\n";
  for (int i = 1; i <= 8; ++i) {
    fixture += "10.0.0." + std::to_string(i) + "  site" + std::to_string(i) + ".test\n";
  }
  Start(fixture);
  const std::vector<std::string> before = Entries();
  f_.options.selected = core::Option::kVerifyAll;
  core_->RunSelectedOption();

  EXPECT_EQ(Entries(), before);
  ASSERT_EQ(f_.messages.shown.size(), 1u);
  EXPECT_THAT(f_.messages.shown[0].text,
              ::testing::HasSubstr("8 different sites with one and the same address, " +
                                   std::string(address)));
  EXPECT_EQ(core_->Saved(), 0);
  EXPECT_EQ(ReadAll(Hosts()), fixture);
}

// A stop during a slow run takes effect at the next pass; the answers still
// on their way are dropped and never reach a later look-up.
TEST_F(InBed, StopDuringSlowAnswersTakesEffectAtTheNextPass) {
  if (std::getenv("BED_MANY_NAMES") == nullptr) GTEST_SKIP() << "needs the table of many names";
  std::string fixture;
  for (int i = 0; i < 100; ++i) fixture += "10.0.0.1  many" + std::to_string(i) + ".test\n";
  Start(fixture);
  int passes = 0;
  std::string last_site;
  loop_.on_yield = [&] {
    if (f_.site.text != last_site && !f_.site.text.empty()) {
      last_site = f_.site.text;
      if (++passes == 10) core_->RunToolbarCommand(core::ToolbarCommand::kStop);
    }
  };
  f_.options.selected = core::Option::kVerifyAll;
  core_->RunSelectedOption();
  loop_.on_yield = nullptr;

  const std::vector<std::string> entries = Entries();
  for (int i = 0; i < 100; ++i) {
    const bool visited = i > 90;  // entries 99 down to 91; the tenth pass (90) stopped
    const std::string name = "many" + std::to_string(i) + ".test";
    EXPECT_EQ(std::string(core::TrimBlanks(entries[i])),
              visited ? "10.30.0." + std::to_string(i) + "  " + name : "10.0.0.1  " + name)
        << i;
  }
  EXPECT_EQ(session_->PrefetchesPending(), 0u);
  // A later look-up asks afresh: with the file back, the file answers, not
  // the name server's answer fetched early for the run.
  f_.options.selected = core::Option::kFindIp;
  core_->ChooseFindIp();
  f_.site.text = "many50.test";
  core_->RunSelectedOption();
  EXPECT_EQ(f_.ip.text, "10.0.0.1");
}

}  // namespace
}  // namespace tarvolin
