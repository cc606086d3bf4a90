// The host names that bookmark files yield: the host of a field, and the
// check that only a well-formed host name ever reaches a list (a bookmark
// file is outside input, and what it yields may end up in the system's
// hosts file).
#pragma once

#include <string>
#include <string_view>

namespace tarvolin::core {

// Whether the field holds an address ("//"); if so, host is the host of the
// address after its first "//", read as a browser reads it, a part of the
// field: user info (up to an "@") and port (after a ":") dropped, the host
// ending at "/", "?", "#", ":", a quote, ">" or the end of the field.
bool AddressHost(std::string_view field, std::string_view& host);

// The host of a bookmark field, as AddressHost finds it; empty when the
// field has no "//".
std::string ExtractHost(std::string_view field);

// 1 to 253 letters, digits, hyphens, underscores and dots.
bool IsValidHostName(std::string_view host);

}  // namespace tarvolin::core
