#include "core/bookmark_hosts.h"

#include <array>
#include <cstddef>

namespace tarvolin::core {

namespace {

constexpr std::size_t kMaxHostNameLength = 253;

// What ends an address's authority: its path, query or fragment, or the
// quote or tag end of the markup around it.
constexpr std::array<bool, 256> kAuthorityEnds = [] {
  std::array<bool, 256> table{};
  for (const char ch : std::string_view("/?#\"'>")) table[static_cast<unsigned char>(ch)] = true;
  return table;
}();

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
  // The authority ends where the path, the query or the fragment begins, or
  // where the markup around the address goes on (a closing quote, the end of
  // a tag).
  std::string_view authority = field.substr(slashes + 2);
  std::size_t end = 0;
  while (end < authority.size() && !kAuthorityEnds[static_cast<unsigned char>(authority[end])]) {
    ++end;
  }
  authority = authority.substr(0, end);
  // User info ends at the authority's last "@"; a port follows a ":".
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  host = authority.substr(0, authority.find(':'));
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
