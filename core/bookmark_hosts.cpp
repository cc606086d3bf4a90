#include "core/bookmark_hosts.h"

#include <array>
#include <cstddef>

namespace tarvolin::core {

namespace {

constexpr std::size_t kMaxHostNameLength = 253;

// The characters a host name may hold: letters, digits, '-', '_' and '.'.
constexpr std::array<bool, 256> kHostNameChars = [] {
  std::array<bool, 256> table{};
  for (int ch = 0; ch < 256; ++ch) {
    table[static_cast<std::size_t>(ch)] = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                                          (ch >= '0' && ch <= '9') || ch == '-' || ch == '_' ||
                                          ch == '.';
  }
  return table;
}();

bool IsHostNameChar(char ch) { return kHostNameChars[static_cast<unsigned char>(ch)]; }

}  // namespace

bool AddressHost(std::string_view field, std::string_view& host) {
  const std::size_t slashes = field.find("//");
  if (slashes == std::string_view::npos) return false;
  const std::string_view tail = field.substr(slashes + 2);
  host = tail.substr(0, tail.find('/'));
  return true;
}

std::string ExtractHost(std::string_view field) {
  std::string_view host;
  return AddressHost(field, host) ? std::string(host) : std::string();
}

bool IsValidHostName(std::string_view host) {
  if (host.empty() || host.size() > kMaxHostNameLength) return false;
  for (const char ch : host) {
    if (!IsHostNameChar(ch)) return false;
  }
  return true;
}

}  // namespace tarvolin::core
