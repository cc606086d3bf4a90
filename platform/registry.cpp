/*
 * Answers the registry calls of the dial-up test from the Linux routing state, not from a stored
 * registry. Opening gives one fixed handle, and only for the remote-access path under
 * HKEY_LOCAL_MACHINE. Each query of "Remote Connection" on that handle scans the route table
 * afresh through HasUsableDefaultRoute and InterfaceIsUp, reporting four bytes whose first is 1 or
 * 0.
 */
#include "platform/registry.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "core/text.h"

namespace tarvolin::platform {
namespace {

// The handle of the one key there is to open.
constexpr HKEY kRemoteAccessHandle = 0x1000;

// Route and interface flags (linux/route.h, net/if.h).
constexpr unsigned long kRouteUp = 0x0001;
constexpr unsigned long kRouteReject = 0x0200;
constexpr unsigned long kInterfaceUp = 0x0001;

bool ReadFirstLine(const std::string& path, std::string& line) {
  std::ifstream in(path);
  // False when the file cannot be opened or holds no line at all; the newline is not kept.
  return in && std::getline(in, line);
}

// The flags the kernel shows in hexadecimal; false when the text is none.
bool ReadHex(const std::string& text, unsigned long& value) {
  try {
    // Parses the leading hex digits, so "0003" gives 3; text with no digits, or too large, throws
    // and lands in the catch.
    value = std::stoul(text, nullptr, 16);
    return true;
  } catch (...) {
    return false;
  }
}

bool InterfaceIsUp(const std::string& interfaces_dir, const std::string& name) {
  // The name comes from the route table; never let it leave the directory.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    return false;
  }
  const std::string dir = interfaces_dir + "/" + name;
  std::string flags_text;
  if (!ReadFirstLine(dir + "/flags", flags_text)) return false;
  unsigned long flags = 0;
  if (!ReadHex(flags_text, flags) || (flags & kInterfaceUp) == 0) return false;
  // The loopback device reports "unknown"; only a state that says the link
  // is gone rules the interface out.
  std::string state;
  if (ReadFirstLine(dir + "/operstate", state)) {
    if (state == "down" || state == "lowerlayerdown" || state == "notpresent") return false;
  }
  return true;
}

}  // namespace

bool HasUsableDefaultRoute(const std::string& route_table, const std::string& interfaces_dir) {
  std::ifstream in(route_table);
  std::string line;
  // A missing or empty table gives no route.
  if (!std::getline(in, line)) return false;  // the heading
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway, flags_text, refs, use, metric, mask;
    if (!(fields >> name >> destination >> gateway >> flags_text >> refs >> use >> metric >>
          mask)) {
      continue;
    }
    if (destination != "00000000" || mask != "00000000") continue;
    unsigned long flags = 0;
    if (!ReadHex(flags_text, flags) || (flags & kRouteUp) == 0 || (flags & kRouteReject) != 0) {
      continue;
    }
    // A default route through an interface that is down does not end the scan; a later default
    // route may still qualify.
    if (InterfaceIsUp(interfaces_dir, name)) return true;
  }
  return false;
}

SystemRegistry::SystemRegistry(std::string route_table, std::string interfaces_dir)
    : route_table_(std::move(route_table)), interfaces_dir_(std::move(interfaces_dir)) {}

LONG SystemRegistry::RegOpenKeyA(HKEY key, const char* sub_key, HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  if (key != HKEY_LOCAL_MACHINE || sub_key == nullptr ||
      !core::EqualIgnoringCase(sub_key, kRemoteAccessKey)) {
    return ERROR_FILE_NOT_FOUND;
  }
  *result = kRemoteAccessHandle;
  return ERROR_SUCCESS;
}

LONG SystemRegistry::RegQueryValueExA(HKEY key, const char* value_name, DWORD* reserved,
                                      DWORD* type, std::uint8_t* data, DWORD* data_size) {
  if (key != kRemoteAccessHandle) return ERROR_INVALID_HANDLE;
  if (reserved != nullptr || data_size == nullptr) return ERROR_INVALID_PARAMETER;
  if (value_name == nullptr || !core::EqualIgnoringCase(value_name, kRemoteConnectionValue)) {
    return ERROR_FILE_NOT_FOUND;
  }
  // Worked out at every query, so a route that comes or goes between two reads shows at once.
  const std::uint8_t connected = HasUsableDefaultRoute(route_table_, interfaces_dir_) ? 1 : 0;
  const std::uint8_t value[4] = {connected, 0, 0, 0};
  if (type != nullptr) *type = REG_BINARY;
  // The buffer size is kept before *data_size is overwritten: with room 2, *data_size becomes 4,
  // ERROR_MORE_DATA is returned and data is left untouched.
  const DWORD room = *data_size;
  *data_size = sizeof value;
  if (data == nullptr) return ERROR_SUCCESS;
  if (room < sizeof value) return ERROR_MORE_DATA;
  std::memcpy(data, value, sizeof value);
  return ERROR_SUCCESS;
}

LONG SystemRegistry::RegCloseKey(HKEY key) {
  // The handle is a constant with nothing behind it, so closing only checks it.
  return key == kRemoteAccessHandle ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

}  // namespace tarvolin::platform
