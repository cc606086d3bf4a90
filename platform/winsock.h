// Stands for the socket layer's start-up and clean-up (WSAStartup and
// WSACleanup of Windows Sockets 1.1). Nothing is loaded: the C library's
// resolver is always there. A start-up fills the two fields of the record
// the program reads and counts one more user; a clean-up counts one fewer;
// look-ups run only while a start-up is outstanding.
#pragma once

#include <cstdint>

namespace tarvolin::platform {

// What a clean-up without an outstanding start-up returns.
inline constexpr std::int32_t SOCKET_ERROR = -1;

// The record a start-up fills: of the layer's record, the fields the program
// reads.
struct WSADATA {
  std::uint16_t wVersion = 0;  // major version in the low-order byte
  std::uint16_t iMaxSockets = 0;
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
// open files (at most 65535). Used on the event-loop thread only; the count
// is per instance, and SystemSockets() is the one the program uses.
class SystemSocketLayer : public SocketLayer {
 public:
  std::int32_t WSAStartup(std::uint16_t requested_version, WSADATA* data) override;
  std::int32_t WSACleanup() override;
  bool IsStarted() const override { return starts_ > 0; }

 private:
  int starts_ = 0;
};

SystemSocketLayer& SystemSockets();

}  // namespace tarvolin::platform
