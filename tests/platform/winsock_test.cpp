// The socket layer's bookkeeping.
#include "platform/winsock.h"

#include <gtest/gtest.h>

namespace tarvolin::platform {
namespace {

TEST(SystemSocketLayer, StartupFillsTheRecordForVersion11) {
  SystemSocketLayer layer;
  // Both requested versions, 1.1 and 2.2, get a record reporting 1.1.
  for (std::uint16_t requested : {0x0101, 0x0202}) {
    WSADATA data;
    ASSERT_EQ(layer.WSAStartup(requested, &data), 0);
    EXPECT_EQ(data.wVersion, 0x0101);
    EXPECT_GT(data.iMaxSockets, 0);
  }
  EXPECT_EQ(layer.WSACleanup(), 0);
  EXPECT_EQ(layer.WSACleanup(), 0);
}

// Startups are counted: the layer stays started until as many cleanups have run, and an unmatched
// cleanup returns SOCKET_ERROR.
TEST(SystemSocketLayer, CleanupsPairWithStartups) {
  SystemSocketLayer layer;
  WSADATA data;
  EXPECT_EQ(layer.WSACleanup(), SOCKET_ERROR);

  layer.WSAStartup(0x0101, &data);
  layer.WSAStartup(0x0101, &data);
  EXPECT_TRUE(layer.IsStarted());
  EXPECT_EQ(layer.WSACleanup(), 0);
  EXPECT_TRUE(layer.IsStarted());
  EXPECT_EQ(layer.WSACleanup(), 0);
  EXPECT_FALSE(layer.IsStarted());
  EXPECT_EQ(layer.WSACleanup(), SOCKET_ERROR);
}

// Every call returns the same object.
TEST(SystemSocketLayer, OneLayerPerProcess) { EXPECT_EQ(&SystemSockets(), &SystemSockets()); }

}  // namespace
}  // namespace tarvolin::platform
