// The socket layer's start-up and clean-up as the program relies on them.
//
// On this system there is nothing to load: the socket calls of the C library
// are always there. What the program still needs is the layer's bookkeeping:
// a start-up fills a WSADATA record and counts one more user of the layer, a
// clean-up counts one fewer and fails with SOCKET_ERROR when no start-up is
// outstanding, and a look-up only works while the layer is started.
#pragma once

#include <cstdint>
#include <mutex>

namespace tarvolin::platform {

// The version the layer implements: 1.1, major in the low-order byte.
inline constexpr std::uint16_t kWinsockVersion = 0x0101;

// What the calls return.
inline constexpr std::int32_t SOCKET_ERROR = -1;
inline constexpr std::int32_t WSAVERNOTSUPPORTED = 10092;
inline constexpr std::int32_t WSANOTINITIALISED = 10093;

inline constexpr int WSADESCRIPTION_LEN = 256;
inline constexpr int WSASYS_STATUS_LEN = 128;

// The record a start-up fills, laid out as the 1.1 layer defines it. Only
// wVersion and iMaxSockets are read by the program.
struct WSADATA {
  std::uint16_t wVersion = 0;
  std::uint16_t wHighVersion = 0;
  char szDescription[WSADESCRIPTION_LEN + 1] = {};
  char szSystemStatus[WSASYS_STATUS_LEN + 1] = {};
  std::uint16_t iMaxSockets = 0;
  std::uint16_t iMaxUdpDg = 0;
  char* lpVendorInfo = nullptr;
};

class SocketLayer {
 public:
  virtual ~SocketLayer() = default;
  // Starts the layer for one more user and fills data. Returns 0 on success,
  // else an error number (and may leave data as it was).
  virtual std::int32_t WSAStartup(std::uint16_t requested_version, WSADATA* data) = 0;
  // Ends one user's use of the layer: 0, or SOCKET_ERROR when no start-up
  // is outstanding.
  virtual std::int32_t WSACleanup() = 0;
  // True while at least one start-up has not been matched by a clean-up.
  virtual bool IsStarted() const = 0;
};

// The layer of this system: version 1.1, as many sockets as the process may
// open files (at most 65535). Thread-safe; the count is per instance, and
// SystemSockets() is the one instance shared by the whole process.
class SystemSocketLayer : public SocketLayer {
 public:
  std::int32_t WSAStartup(std::uint16_t requested_version, WSADATA* data) override;
  std::int32_t WSACleanup() override;
  bool IsStarted() const override;
  // The error of the last failed call on this layer (WSAGetLastError).
  std::int32_t LastError() const;

 private:
  mutable std::mutex mutex_;
  int starts_ = 0;
  std::int32_t last_error_ = 0;
};

SystemSocketLayer& SystemSockets();

}  // namespace tarvolin::platform
