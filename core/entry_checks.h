// Manual add's checks of a site and an address typed by the user, the one
// home of what a new entry may hold, shared by the window and the command
// line: a line the resolver would ignore or read otherwise is never made.
#pragma once

#include <string_view>

namespace tarvolin::core {

// Why a site name cannot be a new entry's name, in the window's words:
// shorter than two characters, not a host name (core/entry_words.h), or of
// digits and dots alone, which browsers and the resolver's gethostbyname
// take for an address. nullptr when it may.
const char* SiteRefusal(std::string_view site);

// Why an address cannot be a new entry's address, in the window's words:
// neither IPv4 nor IPv6, an IPv4 address with a leading zero in a number
// (which the resolver passes over), an IPv6 address with a zone (which
// cannot stand in a hosts file). nullptr when it may.
const char* AddressRefusal(std::string_view address);

}  // namespace tarvolin::core
