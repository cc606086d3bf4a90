#include "net/pub_funs.h"

namespace tarvolin::net {

std::string DottedAddress(const std::array<std::uint8_t, 4>& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += '.';
    text += std::to_string(bytes[i]);
  }
  return text;
}

std::int16_t IsDialUpConnected(platform::Registry& registry) {
  std::int16_t connected = 0;
  platform::HKEY key = 0;
  if (registry.RegOpenKeyA(platform::HKEY_LOCAL_MACHINE, platform::kRemoteAccessKey, &key) !=
      platform::ERROR_SUCCESS) {
    return connected;
  }
  // One 32-bit value, low-order byte first; a shorter value fills only its
  // own bytes and a longer one does not fit.
  std::uint8_t buffer[4] = {0, 0, 0, 0};
  platform::DWORD type = 0;
  platform::DWORD size = sizeof buffer;
  const platform::LONG read = registry.RegQueryValueExA(key, platform::kRemoteConnectionValue,
                                                        nullptr, &type, buffer, &size);
  const std::uint32_t value = buffer[0] | (buffer[1] << 8) | (buffer[2] << 16) |
                              (static_cast<std::uint32_t>(buffer[3]) << 24);
  if (read == platform::ERROR_SUCCESS && value != 0) connected = -1;
  registry.RegCloseKey(key);
  return connected;
}

}  // namespace tarvolin::net
