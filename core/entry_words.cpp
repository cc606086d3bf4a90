/*
 * Reads hosts entries as words: trimming, the first word, and the names walked by ForEachName,
 * together with syntax checks for host names, IPv4 and IPv6 addresses. EntryHost and EntryNames
 * stop the name walk at the first name or the first match. WithAddress and SplitEntry build on
 * EntryHost and FirstWord, and VerifyAllLeavesAlone combines the address parsers to decide whether
 * an entry is skipped.
 */
#include "core/entry_words.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "core/text.h"

namespace tarvolin::core {

namespace {

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

bool IsHexDigit(char ch) {
  return IsDigit(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

}  // namespace

bool IsCommentEntry(std::string_view entry) {
  const std::string_view trimmed = TrimWhiteSpace(entry);
  return !trimmed.empty() && trimmed.front() == '#';
}

std::string_view FirstWord(std::string_view entry) {
  const std::string_view trimmed = TrimWhiteSpace(entry);
  return trimmed.substr(0, WordEnd(trimmed, 0));
}

std::string_view EntryHost(std::string_view entry) {
  std::string_view host;
  ForEachName(entry, [&host](std::string_view name) {
    // The callback answers false, so the walk stops after the first name; host stays empty when
    // the entry names nothing.
    host = name;
    return false;
  });
  return host;
}

bool EntryNames(std::string_view entry, std::string_view host) {
  bool names = false;
  ForEachName(entry, [&](std::string_view name) {
    // The walk goes on while the names differ and stops at the first match.
    names = EqualIgnoringCase(name, host);
    return !names;
  });
  return names;
}

std::string WithAddress(std::string_view entry, std::string_view address) {
  const std::string_view words = TrimWhiteSpace(entry);
  // start counts the leading white space of the entry, which is copied back unchanged.
  const std::size_t start = static_cast<std::size_t>(words.data() - entry.data());
  const std::string_view host = EntryHost(words);
  std::string out(entry.substr(0, start));
  out.append(address);
  // The host starts where the trimmed words do only for a bare host name.
  if (host.data() == words.data()) {
    out.append("  ");  // a bare host name: the address goes before it
    out.append(words);
  } else {
    out.append(words.substr(FirstWord(words).size()));
  }
  out.append(entry.substr(start + words.size()));
  return out;
}

bool IsHostName(std::string_view text) {
  constexpr std::size_t kMaxName = 253;
  constexpr std::size_t kMaxLabel = 63;
  if (text.empty() || text.size() > kMaxName) return false;
  std::size_t label = 0;
  for (const char ch : text) {
    if (ch == '.') {
      // A dot after an empty label rejects a leading dot and "..".
      if (label == 0) return false;
      label = 0;
      continue;
    }
    const bool allowed =
        (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || IsDigit(ch) || ch == '-';
    if (!allowed || ++label > kMaxLabel) return false;
  }
  // A trailing dot leaves an empty last label, so "a.b." is refused.
  return label > 0;
}

bool ParseIpv4Address(std::string_view text, std::array<uint8_t, 4>& bytes) {
  std::size_t i = 0;
  for (std::size_t part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
    unsigned value = 0;
    std::size_t digits = 0;
    // At most three digits are read per part, so "1234" stops after "123" and then fails on the
    // missing dot.
    while (i < text.size() && IsDigit(text[i]) && digits < 3) {
      // The resolver passes over a number with a leading zero.
      if (digits == 1 && value == 0) return false;
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
      ++i;
      ++digits;
    }
    // A part of 256 or more, or an empty part, rejects the address.
    if (digits == 0 || value > 255) return false;
    bytes[part] = static_cast<uint8_t>(value);
  }
  // Any text left after the fourth number rejects the address.
  return i == text.size();
}

bool IsIpv6Address(std::string_view text) {
  // The zone is split off at the first "%" and its text is not checked further.
  const std::size_t zone = text.find('%');
  if (zone != std::string_view::npos) {
    if (zone + 1 == text.size()) return false;  // a zone must be named
    text = text.substr(0, zone);
  }
  const std::size_t n = text.size();
  std::size_t groups = 0;
  bool compressed = false;
  std::size_t i = 0;
  if (text.starts_with("::")) {
    compressed = true;
    i = 2;
  } else if (text.starts_with(":")) {
    return false;
  }
  while (i < n) {
    std::size_t end = i;
    while (end < n && IsHexDigit(text[end])) ++end;
    if (end < n && text[end] == '.') {
      // An IPv4 address ends the text as its last two groups.
      std::array<uint8_t, 4> bytes{};
      if (!ParseIpv4Address(text.substr(i), bytes)) return false;
      groups += 2;
      break;
    }
    if (end == i || end - i > 4) return false;
    ++groups;
    i = end;
    if (i == n) break;
    if (text[i] != ':') return false;
    ++i;
    // A second "::" anywhere in the text rejects it.
    if (i < n && text[i] == ':') {
      if (compressed) return false;
      compressed = true;
      ++i;
    } else if (i == n) {
      return false;  // a single ":" at the end
    }
  }
  // "::" stands for one group of zeros or more.
  return compressed ? groups <= 7 : groups == 8;
}

bool VerifyAllLeavesAlone(std::string_view entry) {
  const std::string_view trimmed = TrimWhiteSpace(entry);
  const std::string_view host = EntryHost(trimmed);
  // An entry that names nothing is left alone.
  if (host.empty()) return true;
  std::array<uint8_t, 4> bytes{};
  if (ParseIpv4Address(host, bytes) || IsIpv6Address(host)) return true;
  const std::string_view word = FirstWord(trimmed);
  if (ParseIpv4Address(word, bytes)) {
    return bytes[0] == 127 || (bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0);
  }
  return IsIpv6Address(word);
}

SplitResult SplitEntry(std::string_view entry) {
  const std::string_view words = TrimWhiteSpace(entry);
  const std::string_view host = EntryHost(words);
  // A comment or blank line is split at its first word's end; for example, "# note here" gives "#"
  // and "note here".
  if (host.empty()) {
    const std::size_t end = WordEnd(words, 0);
    return {std::string(words.substr(0, end)), std::string(TrimWhiteSpace(words.substr(end)))};
  }
  // A host as long as the whole trimmed entry means a bare host name, which has no address.
  if (host.size() == words.size()) return {"", std::string(host)};  // a bare host name
  return {std::string(FirstWord(words)), std::string(host)};
}

}  // namespace tarvolin::core
