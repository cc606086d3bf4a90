/*
 * Implements socket-layer start-up and clean-up as a counter: WSAStartup reports version and
 * socket limit and counts a user, and WSACleanup counts one off.
 */
#include "platform/winsock.h"

#include <sys/resource.h>

#include <algorithm>

namespace tarvolin::platform {

std::int32_t SystemSocketLayer::WSAStartup(std::uint16_t /*requested_version*/, WSADATA* data) {
  if (data != nullptr) {
    rlimit limit{};
    const bool limited = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
    data->wVersion = 0x0101;
    // An unlimited or unreadable limit reports 65535; a soft limit of 1024 reports 1024.
    data->iMaxSockets =
        limited ? static_cast<std::uint16_t>(std::min<rlim_t>(limit.rlim_cur, 0xFFFF)) : 0xFFFF;
  }
  ++starts_;
  return 0;
}

std::int32_t SystemSocketLayer::WSACleanup() {
  if (starts_ == 0) return SOCKET_ERROR;
  --starts_;
  return 0;
}

SystemSocketLayer& SystemSockets() {
  static SystemSocketLayer layer;
  return layer;
}

}  // namespace tarvolin::platform
