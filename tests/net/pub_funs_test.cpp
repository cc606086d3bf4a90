// The byte split, the dotted address and the dial-up test.
#include "net/pub_funs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "net/doubles.h"

namespace tarvolin::net {
namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::IsNull;
using ::testing::Pointee;
using ::testing::Return;
using ::testing::SetArgPointee;
using ::testing::StrEq;

// The low byte is the word's lower eight bits and the high byte the upper eight: 0x8001 gives 1
// and 128.
TEST(ByteSplit, LowAndHighByte) {
  struct Case {
    std::uint16_t word;
    int lo, hi;
  };
  const Case cases[] = {
      {0x8001, 1, 128}, {0x0101, 1, 1}, {0x0202, 2, 2}, {0x0000, 0, 0}, {0xFFFF, 255, 255},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoByte(c.word), c.lo) << c.word;
    EXPECT_EQ(HiByte(c.word), c.hi) << c.word;
  }
}

// Each of the four bytes is printed in decimal, in array order, separated by dots.
TEST(DottedAddress, DecimalBytesInOrderWithoutLeadingZeros) {
  EXPECT_EQ(DottedAddress({192, 168, 0, 1}), "192.168.0.1");
  EXPECT_EQ(DottedAddress({10, 0, 0, 255}), "10.0.0.255");
  EXPECT_EQ(DottedAddress({1, 2, 3, 4}), "1.2.3.4");
  EXPECT_EQ(DottedAddress({0, 0, 0, 0}), "0.0.0.0");
}

// -1 stands for connected and 0 for not. A value read in full counts as connected when any of its
// bytes is non-zero ("01 00" and "00 00 00 01"). The 8-byte value gets 0 because the double
// answers ERROR_MORE_DATA.
TEST(IsDialUpConnected, ValueTable) {
  struct Case {
    const char* what;
    std::optional<std::vector<std::uint8_t>> value;  // nullopt: no value
    bool key = true;
    std::int16_t expected;
  };
  using Bytes = std::vector<std::uint8_t>;
  const Case cases[] = {
      {"missing key", std::nullopt, false, 0},
      {"missing value", std::nullopt, true, 0},
      {"01 00 00 00", Bytes{1, 0, 0, 0}, true, -1},
      {"00 00 00 00", Bytes{0, 0, 0, 0}, true, 0},
      {"00 00 00 01", Bytes{0, 0, 0, 1}, true, -1},
      {"8 bytes", Bytes{1, 0, 0, 0, 1, 0, 0, 0}, true, 0},
      {"01 00", Bytes{1, 0}, true, -1},
      {"empty", Bytes{}, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tarvolin::testing::DialUpRegistry registry;
    registry.has_key = c.key;
    registry.value = c.value;
    EXPECT_EQ(IsDialUpConnected(registry), c.expected);
    // Every path that opened the key has closed it again.
    EXPECT_EQ(registry.open_handles, 0);
  }
}

class MockRegistry : public platform::Registry {
 public:
  MOCK_METHOD(platform::LONG, RegOpenKeyA, (platform::HKEY, const char*, platform::HKEY*),
              (override));
  MOCK_METHOD(platform::LONG, RegQueryValueExA,
              (platform::HKEY, const char*, platform::DWORD*, platform::DWORD*, std::uint8_t*,
               platform::DWORD*),
              (override));
  MOCK_METHOD(platform::LONG, RegCloseKey, (platform::HKEY), (override));
};

TEST(IsDialUpConnected, OpensReadsFourBytesAndCloses) {
  MockRegistry registry;
  ::testing::InSequence order;
  EXPECT_CALL(registry, RegOpenKeyA(platform::HKEY_LOCAL_MACHINE,
                                    StrEq("System\\CurrentControlSet\\Services\\RemoteAccess"), _))
      .WillOnce(DoAll(SetArgPointee<2>(platform::HKEY{77}), Return(platform::ERROR_SUCCESS)));
  EXPECT_CALL(registry,
              RegQueryValueExA(77, StrEq("Remote Connection"), IsNull(), _, _, Pointee(4u)))
      .WillOnce([](auto, auto, auto, auto, std::uint8_t* data, platform::DWORD*) {
        EXPECT_EQ(data[0] | data[1] | data[2] | data[3], 0);  // the buffer starts at 0
        data[0] = 1;
        // A read that fails gives 0 even though it set data[0] to 1.
        return platform::ERROR_MORE_DATA;  // a failed read counts, whatever it left
      });
  EXPECT_CALL(registry, RegCloseKey(77)).WillOnce(Return(platform::ERROR_SUCCESS));
  EXPECT_EQ(IsDialUpConnected(registry), 0);
}

// When the key does not open, there is neither a read nor a close.
TEST(IsDialUpConnected, NothingToCloseWhenTheKeyDoesNotOpen) {
  MockRegistry registry;
  EXPECT_CALL(registry, RegOpenKeyA(_, _, _)).WillOnce(Return(platform::ERROR_FILE_NOT_FOUND));
  EXPECT_CALL(registry, RegQueryValueExA(_, _, _, _, _, _)).Times(0);
  EXPECT_CALL(registry, RegCloseKey(_)).Times(0);
  EXPECT_EQ(IsDialUpConnected(registry), 0);
}

}  // namespace
}  // namespace tarvolin::net
