// The words of a hosts entry as the resolver reads a hosts line: a comment, an
// address as its first word, host names after it. Verify all leaves the lines
// that block, point to this machine, map an IPv6 address or are comments as
// they are; the imports count a host as listed when an entry names it last.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text.h"

namespace tarvolin::core {

// A comment line: its first character other than blank or tab is "#".
bool IsCommentEntry(std::string_view entry);

// The entry's first word: the trimmed entry up to its first blank or tab, or
// the whole trimmed entry when it has none.
std::string_view FirstWord(std::string_view entry);

// The entry's last word: the trimmed entry after its last blank or tab, or the
// whole trimmed entry when it has none.
std::string_view LastWord(std::string_view entry);

// The entry's second word, "" for a comment line or an entry of one word.
std::string_view SecondWord(std::string_view entry);

// A dotted IPv4 address: four decimal numbers of one to three digits, each at
// most 255, joined by dots. Sets bytes to them.
bool ParseIpv4Address(std::string_view text, std::array<uint8_t, 4>& bytes);

// An IPv6 address in text form: groups of one to four hex digits, at most one
// "::", an IPv4 address as its last two groups allowed, then an optional zone
// ("%eth0").
bool IsIpv6Address(std::string_view text);

// Whether Verify all leaves the entry as it is, without looking it up: a
// comment, or an entry whose first word is 0.0.0.0, an address of
// 127.0.0.0/8 (blocks and this machine's names) or an IPv6 address (look-ups
// give IPv4 addresses only, which must not replace an IPv6 mapping).
bool VerifyAllLeavesAlone(std::string_view entry);

// SplitEntry: the (address, host) of an entry split at its first blank, each
// trimmed of blanks.
struct SplitResult {
  std::string address;
  std::string host;
};
SplitResult SplitEntry(std::string_view entry);

}  // namespace tarvolin::core
