// The system's registry: the dial-up value and the calls that read it.
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tarvolin::platform {
namespace {

namespace fs = std::filesystem;

// A route table and interface directory laid out as the kernel shows them.
class RouteFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and test name keep concurrent runs and the tests themselves from sharing a folder.
    dir_ = fs::temp_directory_path() /
           ("registry_test." + std::to_string(getpid()) + "." +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_ / "net");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Routes(const std::string& lines) {
    // The file is rewritten on each call, header first; the temporary stream closes at the end of
    // the statement, so the file is complete before the next read.
    std::ofstream(dir_ / "route")
        << "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        << lines;
  }
  // Each interface gets a flags file in hex and an operstate file, one folder per name under net.
  void Interface(const std::string& name, const std::string& flags, const std::string& state) {
    fs::create_directories(dir_ / "net" / name);
    std::ofstream(dir_ / "net" / name / "flags") << flags << "\n";
    std::ofstream(dir_ / "net" / name / "operstate") << state << "\n";
  }
  bool Usable() { return HasUsableDefaultRoute(dir_ / "route", dir_ / "net"); }

  fs::path dir_;
};

// Builds one route line in the header's column order: interface, destination, a fixed gateway,
// flags, zero counts, metric 100, mask and zero MTU, window and IRTT.
std::string Route(const std::string& iface, const std::string& destination,
                  const std::string& flags, const std::string& mask) {
  return iface + "\t" + destination + "\t0101A8C0\t" + flags + "\t0\t0\t100\t" + mask +
         "\t0\t0\t0\n";
}

TEST_F(RouteFiles, DefaultRouteThroughAnInterfaceThatIsUp) {
  // Flags 0x1003 and 0x9 include IFF_UP (0x1) and 0x1002 does not; lo's "unknown" operstate still
  // counts, while wlan0's "down" does not.
  Interface("eth0", "0x1003", "up");
  Interface("lo", "0x9", "unknown");
  Interface("wlan0", "0x1003", "down");
  Interface("eth1", "0x1002", "up");
  struct Case {
    const char* what;
    std::string routes;
    bool usable;
  };
  const Case cases[] = {
      {"default via eth0", Route("eth0", "00000000", "0003", "00000000"), true},
      {"default via lo", Route("lo", "00000000", "0001", "00000000"), true},
      {"only a local network", Route("eth0", "0001A8C0", "0001", "00FFFFFF"), false},
      {"interface link down", Route("wlan0", "00000000", "0003", "00000000"), false},
      {"interface not up", Route("eth1", "00000000", "0003", "00000000"), false},
      {"route not up", Route("eth0", "00000000", "0002", "00000000"), false},
      {"reject route", Route("eth0", "00000000", "0201", "00000000"), false},
      {"unknown interface", Route("ppp0", "00000000", "0001", "00000000"), false},
      {"second line counts",
       Route("wlan0", "00000000", "0003", "00000000") +
           Route("eth0", "00000000", "0003", "00000000"),
       true},
      {"no routes", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case replaces the whole route table while the interfaces stay the same.
    Routes(c.routes);
    EXPECT_EQ(Usable(), c.usable);
  }
}

TEST_F(RouteFiles, MissingRouteTableReadsNotConnected) {
  // A missing route file reads as having no usable default route.
  EXPECT_FALSE(HasUsableDefaultRoute(dir_ / "absent", dir_ / "net"));
}

TEST_F(RouteFiles, SystemRegistryAnswersRemoteConnectionAtEachRead) {
  Interface("eth0", "0x1003", "up");
  // The registry is built over the same two paths, so it answers from the files the test rewrites.
  SystemRegistry registry(dir_ / "route", dir_ / "net");
  HKEY key = 0;
  ASSERT_EQ(registry.RegOpenKeyA(HKEY_LOCAL_MACHINE,
                                 "System\\CurrentControlSet\\Services\\RemoteAccess", &key),
            ERROR_SUCCESS);
  const auto read = [&] {
    // The 9s show that the query overwrote all four bytes.
    std::uint8_t data[4] = {9, 9, 9, 9};
    DWORD size = sizeof data;
    EXPECT_EQ(registry.RegQueryValueExA(key, "Remote Connection", nullptr, nullptr, data, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);
    return std::vector<std::uint8_t>(data, data + 4);
  };
  Routes(Route("eth0", "00000000", "0003", "00000000"));
  // The value is computed again at each read: 1 in the first byte with a usable route, all zeros
  // once the table is empty.
  EXPECT_EQ(read(), (std::vector<std::uint8_t>{1, 0, 0, 0}));
  Routes("");
  EXPECT_EQ(read(), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  registry.RegCloseKey(key);
}

TEST_F(RouteFiles, SystemRegistryHoldsTheOneKeyAndValue) {
  Interface("eth0", "0x1003", "up");
  Routes(Route("eth0", "00000000", "0003", "00000000"));
  SystemRegistry registry(dir_ / "route", dir_ / "net");
  HKEY key = 0;
  // Only the full RemoteAccess path opens, not a parent of it, and only under HKEY_LOCAL_MACHINE.
  EXPECT_EQ(registry.RegOpenKeyA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet", &key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(registry.RegOpenKeyA(HKEY{0x80000001u}, kRemoteAccessKey, &key), ERROR_FILE_NOT_FOUND);
  // Key path matching ignores case.
  ASSERT_EQ(registry.RegOpenKeyA(HKEY_LOCAL_MACHINE,
                                 "SYSTEM\\currentcontrolset\\services\\remoteaccess", &key),
            ERROR_SUCCESS);

  std::uint8_t data[4] = {9, 9, 9, 9};
  DWORD size = sizeof data, type = 0;
  // Value names also ignore case, and the value's type is REG_BINARY.
  EXPECT_EQ(registry.RegQueryValueExA(key, "REMOTE connection", nullptr, &type, data, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(data[0], 1);
  EXPECT_EQ(registry.RegQueryValueExA(key, "Other", nullptr, &type, data, &size),
            ERROR_FILE_NOT_FOUND);
  // Too small a buffer is left alone and told the length.
  std::uint8_t two[2] = {9, 9};
  // Two bytes are too few: the call returns ERROR_MORE_DATA, sets size to the needed 4 and writes
  // nothing.
  size = sizeof two;
  EXPECT_EQ(registry.RegQueryValueExA(key, kRemoteConnectionValue, nullptr, nullptr, two, &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(two[0], 9);
  size = 0;
  // A null buffer asks only for the length, which succeeds and reports 4.
  EXPECT_EQ(
      registry.RegQueryValueExA(key, kRemoteConnectionValue, nullptr, nullptr, nullptr, &size),
      ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);

  EXPECT_EQ(registry.RegCloseKey(key), ERROR_SUCCESS);
  // A handle the registry never gave out is refused by both close and query.
  EXPECT_EQ(registry.RegCloseKey(HKEY{77}), ERROR_INVALID_HANDLE);
  EXPECT_EQ(
      registry.RegQueryValueExA(HKEY{77}, kRemoteConnectionValue, nullptr, nullptr, data, &size),
      ERROR_INVALID_HANDLE);
}

}  // namespace
}  // namespace tarvolin::platform
