// What a hosts line says, as Tarvolin reads it and as the system resolver
// does: inside the test bed, each line of a table is made the bed's own
// /etc/hosts, and the names and addresses Tarvolin finds in it (the entry
// rule, Manual add's checks) are compared with what `getent` answers.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/entry_words.h"
#include "netbed/bed.h"
#include "tests/support/fakes.h"

namespace tarvolin {
namespace {

// Makes line the bed's whole hosts file (the bed's /etc is its own).
void SetBedHosts(const std::string& line) {
  std::ofstream("/etc/hosts", std::ios::binary | std::ios::trunc) << "127.0.0.1\tlocalhost\n"
                                                                  << line << "\n";
}

// Whether `getent <database> name` finds the name (its exit status 0).
bool GetentFinds(const std::string& database, const std::string& name) {
  const std::string command = "getent " + database + " '" + name + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct NamesCase {
  std::string line;
  std::vector<std::string> named;      // names the line gives an address
  std::vector<std::string> not_named;  // names it does not
};

TEST(ResolverRule, AnEntryNamesWhatTheResolverFindsInItsLine) {
  NETBED_REQUIRE_BED();
  const NamesCase cases[] = {
      {"10.20.30.40 glued.example#no blank before the hash", {"glued.example"}, {"blank", "no"}},
      {"10.0.0.1 host.example alias1 alias2", {"host.example", "alias1", "alias2"}, {}},
      {"10.0.0.2\tbare-tab.example", {"bare-tab.example"}, {}},
      {"  \t10.0.0.3   lead.example  # comment words", {"lead.example"}, {"comment", "words"}},
      {"10.0.0.4 a.example #c b.example", {"a.example"}, {"b.example", "c"}},
      {"10.0.0.5 a.example b.example#c d.example", {"a.example", "b.example"}, {"d.example"}},
      {"# 10.0.0.6 commented.example", {}, {"commented.example"}},
      {"10.0.0.7#x after.example", {}, {"after.example"}},
      {"10.0.0.8 trailing.example \t ", {"trailing.example"}, {}},
      {"10.0.0.9 UPPER.Example", {"upper.example", "UPPER.EXAMPLE"}, {}},
      {"10.0.0.10 cr.example\rvt.example\vff.example",
       {"cr.example", "vt.example", "ff.example"},
       {}},
      {"\v10.0.0.11\fsep.example\r", {"sep.example"}, {}},
      {"10.0.0.12 ctl.example\x01one.example", {}, {"ctl.example", "one.example"}},
  };
  for (const NamesCase& c : cases) {
    SCOPED_TRACE(c.line);
    SetBedHosts(c.line);
    for (const std::string& name : c.named) {
      EXPECT_TRUE(core::EntryNames(c.line, name)) << name;
      EXPECT_TRUE(GetentFinds("ahosts", name)) << name;
    }
    for (const std::string& name : c.not_named) {
      EXPECT_FALSE(core::EntryNames(c.line, name)) << name;
      EXPECT_FALSE(GetentFinds("ahosts", name)) << name;
    }
  }
}

// Manual add appends the line of an address exactly when the resolver reads
// that line: the address rule is the resolver's.
TEST(ResolverRule, ManualAddTakesTheAddressesTheResolverReads) {
  NETBED_REQUIRE_BED();
  const char* const addresses[] = {
      "10.1.1.1",   "0.0.0.0",     "255.255.255.255", "010.1.1.1",
      "10.01.1.1",  "10.1.1.01",   "010.001.001.010", "00.0.0.0",
      "256.1.1.1",  "1.2.3",       "1.2.3.4.5",       "0x0a.1.1.1",
      "::1",        "2001:db8::5", "::ffff:10.1.1.1", "::ffff:010.1.1.1",
      "fe80::1%lo", "1.2.3.4/24",
  };
  for (const char* address : addresses) {
    SCOPED_TRACE(address);
    testing::CoreFixture f;
    testing::ManualAdd(f, "addr-test.example", address);
    const bool added = f.core.Hosts().Count() == 1;
    SetBedHosts(std::string(address) + " addr-test.example");
    EXPECT_EQ(added, GetentFinds("ahosts", "addr-test.example"));
    if (!added) {
      EXPECT_EQ(f.site.text, "addr-test.example");  // both fields kept
      EXPECT_EQ(f.ip.text, address);
    }
  }
}

// A site of digits and dots alone is refused: the C library's gethostbyname
// (and a browser) takes it for an address and never reads the file for it,
// though getaddrinfo does.
TEST(ResolverRule, ManualAddRefusesASiteOfDigitsAndDots) {
  NETBED_REQUIRE_BED();
  SetBedHosts("10.1.1.1 999.1.1.1");
  EXPECT_FALSE(GetentFinds("hosts", "999.1.1.1"));
  EXPECT_TRUE(GetentFinds("ahosts", "999.1.1.1"));
  for (const char* site : {"999.1.1.1", "12345", "1.2.3.4"}) {
    testing::CoreFixture f;
    testing::ManualAdd(f, site, "10.1.1.1");
    EXPECT_TRUE(f.core.Hosts().Empty()) << site;
    EXPECT_EQ(f.site.text, site);
  }
}

}  // namespace
}  // namespace tarvolin
