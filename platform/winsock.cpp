#include "platform/winsock.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstring>

namespace tarvolin::platform {
namespace {

constexpr char kDescription[] = "Tarvolin socket layer 1.1";
constexpr char kStatus[] = "Running";
// The largest UDP payload over IPv4.
constexpr std::uint16_t kMaxUdpDatagram = 65507;

std::uint16_t MaxSockets() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0xFFFF;
  return static_cast<std::uint16_t>(std::min<rlim_t>(limit.rlim_cur, 0xFFFF));
}

}  // namespace

std::int32_t SystemSocketLayer::WSAStartup(std::uint16_t requested_version, WSADATA* data) {
  std::lock_guard lock(mutex_);
  // Versions below 1.1 (major in the low-order byte) cannot be served.
  const unsigned major = requested_version & 0xFFu;
  const unsigned minor = requested_version >> 8;
  if (major < 1 || (major == 1 && minor < 1)) {
    last_error_ = WSAVERNOTSUPPORTED;
    return WSAVERNOTSUPPORTED;
  }
  if (data != nullptr) {
    *data = WSADATA{};
    data->wVersion = kWinsockVersion;
    data->wHighVersion = kWinsockVersion;
    std::strncpy(data->szDescription, kDescription, WSADESCRIPTION_LEN);
    std::strncpy(data->szSystemStatus, kStatus, WSASYS_STATUS_LEN);
    data->iMaxSockets = MaxSockets();
    data->iMaxUdpDg = kMaxUdpDatagram;
  }
  ++starts_;
  return 0;
}

std::int32_t SystemSocketLayer::WSACleanup() {
  std::lock_guard lock(mutex_);
  if (starts_ == 0) {
    last_error_ = WSANOTINITIALISED;
    return SOCKET_ERROR;
  }
  --starts_;
  return 0;
}

bool SystemSocketLayer::IsStarted() const {
  std::lock_guard lock(mutex_);
  return starts_ > 0;
}

std::int32_t SystemSocketLayer::LastError() const {
  std::lock_guard lock(mutex_);
  return last_error_;
}

SystemSocketLayer& SystemSockets() {
  static SystemSocketLayer layer;
  return layer;
}

}  // namespace tarvolin::platform
