// Manual add's checks of a site and an address (core/entry_checks.h).
#include "core/entry_checks.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/entry_words.h"

namespace tarvolin::core {

namespace {

constexpr const char* kInvalidSite =
    "That is not a valid site address please enter a new site address ";
constexpr const char* kNotHostName =
    "That is not a valid site address please use only letters digits hyphens and dots, at most "
    "63 between two dots and 253 in all ";
constexpr const char* kSiteLikeAddress =
    "That is not a valid site address a name of only digits and dots is read as an Ip number "
    "please enter a name with a letter or a hyphen in it ";
constexpr const char* kNotIpNumber =
    "That is not a valid Ip number please enter four numbers of at most 255 joined by dots, or "
    "an IPv6 address ";
constexpr const char* kLeadingZero =
    "That is not a valid Ip number the hosts file passes over a number with a leading zero "
    "please write each of the four numbers without one ";
constexpr const char* kIpv6Zone =
    "That is not a valid Ip number a zone such as %eth0 cannot stand in a hosts file please enter "
    "the address without it ";

bool IsDigitsAndDots(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789.") == std::string_view::npos;
}

}  // namespace

const char* SiteRefusal(std::string_view site) {
  if (site.size() < 2) return kInvalidSite;
  if (!IsHostName(site)) return kNotHostName;
  // Browsers, and the resolver's gethostbyname, take such a name for an
  // address and never look for it in the hosts file.
  if (IsDigitsAndDots(site)) return kSiteLikeAddress;
  return nullptr;
}

const char* AddressRefusal(std::string_view address) {
  std::array<uint8_t, 4> bytes{};
  if (ParseIpv4Address(address, bytes)) return nullptr;
  if (IsIpv6Address(address)) {
    return address.find('%') == std::string_view::npos ? nullptr : kIpv6Zone;
  }
  if (IsDigitsAndDots(address)) {
    // Four numbers that the leading zeros alone spoil.
    std::string without;
    bool leading_zero = false;
    std::size_t number = 0;  // digits of the number in hand
    for (std::size_t i = 0; i < address.size(); ++i) {
      const char ch = address[i];
      if (ch == '.') {
        number = 0;
      } else if (ch == '0' && number == 0 && i + 1 < address.size() && address[i + 1] != '.') {
        leading_zero = true;
        continue;
      } else {
        ++number;
      }
      without.push_back(ch);
    }
    if (leading_zero && ParseIpv4Address(without, bytes)) return kLeadingZero;
  }
  return kNotIpNumber;
}

}  // namespace tarvolin::core
