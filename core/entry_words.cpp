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

// Where the word that ends at end starts: after the last blank or tab
// before end, or at begin. The imports look at every entry of a list of
// hundreds of thousands this way, so eight characters are tested at a time.
const char* WordStart(const char* begin, const char* end) {
  const char* p = end;
  if constexpr (std::endian::native == std::endian::little) {
    while (p - begin >= 8) {
      uint64_t word;
      std::memcpy(&word, p - 8, 8);
      const uint64_t found = BlankOrTabBytes(word);
      if (found != 0) return p - 8 + (63 - std::countl_zero(found)) / 8 + 1;
      p -= 8;
    }
  }
  while (p > begin && !IsBlankOrTab(p[-1])) --p;
  return p;
}

}  // namespace

bool IsCommentEntry(std::string_view entry) {
  const std::string_view trimmed = TrimBlanksAndTabs(entry);
  return !trimmed.empty() && trimmed.front() == '#';
}

std::string_view FirstWord(std::string_view entry) {
  const std::string_view trimmed = TrimBlanksAndTabs(entry);
  return trimmed.substr(0, trimmed.find_first_of(" \t"));
}

std::string_view LastWord(std::string_view entry) {
  const std::string_view trimmed = TrimBlanksAndTabs(entry);
  const char* end = trimmed.data() + trimmed.size();
  const char* start = WordStart(trimmed.data(), end);
  return std::string_view(start, static_cast<std::size_t>(end - start));
}

std::string_view SecondWord(std::string_view entry) {
  if (IsCommentEntry(entry)) return {};
  const std::string_view first = FirstWord(entry);
  const std::string_view rest = TrimBlanksAndTabs(
      entry.substr(static_cast<std::size_t>(first.data() - entry.data()) + first.size()));
  return FirstWord(rest);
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
    while (i < text.size() && IsDigit(text[i]) && digits < 3) {
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || value > 255) return false;
    bytes[part] = static_cast<uint8_t>(value);
  }
  return i == text.size();
}

bool IsIpv6Address(std::string_view text) {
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
  const std::string_view trimmed = TrimBlanksAndTabs(entry);
  // A blank line names nothing to look up.
  if (trimmed.empty() || IsCommentEntry(trimmed)) return true;
  const std::string_view word = FirstWord(trimmed);
  std::array<uint8_t, 4> bytes{};
  if (ParseIpv4Address(word, bytes)) {
    return bytes[0] == 127 || (bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0);
  }
  return IsIpv6Address(word);
}

SplitResult SplitEntry(std::string_view entry) {
  const std::size_t blank = entry.find(' ');
  if (blank == std::string_view::npos) return {"", std::string(TrimBlanks(entry))};
  return {std::string(TrimBlanks(entry.substr(0, blank + 1))),
          std::string(TrimBlanks(entry.substr(blank + 1)))};
}

}  // namespace tarvolin::core
