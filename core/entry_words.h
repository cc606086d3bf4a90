// What a hosts entry names, the one rule that Delete, the pick, the imports,
// the merges, Verify all and its reduced hosts file follow, as the resolver
// reads a hosts line:
//
// - the line ends at its first "#", wherever it stands (also inside a word:
//   "1.2.3.4 host#c" names host); what follows is a comment;
// - words are separated by white space as the C library has it (blanks,
//   tabs, vertical tabs, form feeds, carriage returns);
// - a line with nothing but white space before that names nothing (a
//   comment line, a blank line);
// - an entry of one word is a bare host name and names that word (up to a
//   "#" in it);
// - otherwise the first word is the address, and the entry's names are the
//   words after it.
//
// The first name is the entry's host. Names compare with ASCII letter case not
// counting. Verify all leaves the lines that block, point to this machine or
// map an IPv6 address as they are.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text.h"

namespace tarvolin::core {

// A comment line: its first character other than white space is "#".
bool IsCommentEntry(std::string_view entry);

// The entry's first word: the trimmed entry up to its first white space, or
// the whole trimmed entry when it has none.
std::string_view FirstWord(std::string_view entry);

// Calls name(word) for each name of the entry, in order, while it answers
// true.
template <typename Name>
void ForEachName(std::string_view entry, Name&& name) {
  const std::string_view line = TrimWhiteSpace(entry);
  const std::string_view words = TrimWhiteSpace(line.substr(0, line.find('#')));
  if (words.empty()) return;
  std::size_t at = WordEnd(words, 0);
  if (WordEnd(line, at) == line.size()) {
    name(words);  // a bare host name
    return;
  }
  while (true) {
    while (at < words.size() && IsWhiteSpace(words[at])) ++at;
    if (at == words.size()) return;
    const std::size_t end = WordEnd(words, at);
    if (!name(words.substr(at, end - at))) return;
    at = end;
  }
}

// The entry's host, its first name; empty when it names nothing.
std::string_view EntryHost(std::string_view entry);

// Whether host is one of the entry's names, letter case not counting.
bool EntryNames(std::string_view entry, std::string_view host);

// The entry with its address replaced: the new address takes the old one's
// place and every other byte of the line stays as it was (blanks and tabs,
// other names, a comment). A bare host name gains the address and two blanks
// before it. For an entry that names a host.
std::string WithAddress(std::string_view entry, std::string_view address);

// A host name a user may type: letters, digits, hyphens and dots, labels of
// 1 to 63 characters, at most 253 in all. Stricter than what the bookmark
// imports accept (IsValidHostName), which pass over the underscores that
// real bookmarks hold rather than refuse them to a user.
bool IsHostName(std::string_view text);

// A dotted IPv4 address as the resolver reads one in a hosts file: four
// decimal numbers, each at most 255 and without a leading zero ("0" itself
// is one), joined by dots. Sets bytes to them.
bool ParseIpv4Address(std::string_view text, std::array<uint8_t, 4>& bytes);

// An IPv6 address in text form: groups of one to four hex digits, at most one
// "::", an IPv4 address as its last two groups allowed, then an optional zone
// ("%eth0").
bool IsIpv6Address(std::string_view text);

// Whether Verify all leaves the entry as it is, without looking it up: an
// entry that names nothing (a comment, a blank line), or an entry whose first word is 0.0.0.0, an
// address of 127.0.0.0/8 (blocks and this machine's names) or an IPv6 address (look-ups give IPv4
// addresses only, which must not replace an IPv6 mapping), or whose host is itself an address
// (a line cut short by a "#").
bool VerifyAllLeavesAlone(std::string_view entry);

// SplitEntry: the (address, host) of an entry, for the pick: its first word
// and its host (a bare host name has no address). An entry that names nothing
// (a comment) is split at its first white space, each part trimmed of white
// space, so that a picked comment can still be deleted.
struct SplitResult {
  std::string address;
  std::string host;
};
SplitResult SplitEntry(std::string_view entry);

}  // namespace tarvolin::core
