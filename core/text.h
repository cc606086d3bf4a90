// The text primitives every part of the program shares: blanks and tabs,
// trimming, ASCII letter case, and the word-at-a-time tricks of the searches
// over lists of hundreds of thousands of entries (a byte finder and a hash
// that reads eight characters at a time). Header only, so that the network
// side uses them without the core's library.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvolin::core {

inline bool IsBlankOrTab(char ch) { return ch == ' ' || ch == '\t'; }

// Removes blanks (code 32 only) at both ends: the fields and the list's own
// entries are trimmed so; a tab is part of the text.
inline std::string_view TrimBlanks(std::string_view text) {
  // Most texts have none: the list's entries are read without them.
  if (!text.empty() && text.front() != ' ' && text.back() != ' ') return text;
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// White space as the C library's isspace has it: a blank, a tab, a line
// feed, a vertical tab, a form feed or a carriage return. The resolver
// separates the words of a hosts line by any of it.
inline bool IsWhiteSpace(char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

// The text less the characters at both ends for which trimmed(ch) holds.
template <bool (*kTrimmed)(char)>
inline std::string_view TrimEnds(std::string_view text) {
  // Most texts have none.
  if (!text.empty() && !kTrimmed(text.front()) && !kTrimmed(text.back())) return text;
  std::size_t first = 0;
  std::size_t end = text.size();
  while (first < end && kTrimmed(text[first])) ++first;
  while (end > first && kTrimmed(text[end - 1])) --end;
  return text.substr(first, end - first);
}

// Removes white space at both ends: the words of a hosts line, as the
// resolver reads it.
inline std::string_view TrimWhiteSpace(std::string_view text) {
  return TrimEnds<IsWhiteSpace>(text);
}

// Removes blanks and tabs at both ends: the settings' values, the profile
// strings, the list's display of a line.
inline std::string_view TrimBlanksAndTabs(std::string_view text) {
  return TrimEnds<IsBlankOrTab>(text);
}

// ASCII letter case: host names and the file names the program compares
// ignore it; other bytes stay as they are.
inline char LowerAscii(char ch) {
  return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + ('a' - 'A')) : ch;
}
inline void LowerAsciiInPlace(std::string& text) {
  for (char& ch : text) ch = LowerAscii(ch);
}
inline std::string LowerAsciiCopy(std::string_view text) {
  std::string lower(text);
  LowerAsciiInPlace(lower);
  return lower;
}
inline bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// The 0x20 bit of every byte: set, it makes an ASCII capital its small letter.
inline constexpr uint64_t kCaseBits = 0x2020202020202020ull;

// The high bit of every byte of x that is zero, and of no other.
inline uint64_t ZeroBytes(uint64_t x) {
  constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
  return ~(((x & kLow7) + kLow7) | x) & 0x8080808080808080ull;
}

// The high bit of every byte of eight characters that is below kLimit (at
// most 0x80), and of no other.
template <unsigned kLimit>
inline uint64_t BytesBelow(uint64_t eight) {
  static_assert(kLimit >= 1 && kLimit <= 0x80);
  constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
  constexpr uint64_t kToHighBit = (0x80 - kLimit) * 0x0101010101010101ull;
  return ~(((eight & kLow7) + kToHighBit) | eight) & 0x8080808080808080ull;
}

// The high bit of every byte of eight characters that is white space
// (IsWhiteSpace): a blank, or a character from tab to carriage return.
inline uint64_t WhiteSpaceBytes(uint64_t eight) {
  return ZeroBytes(eight ^ 0x2020202020202020ull) |
         (BytesBelow<'\r' + 1>(eight) & ~BytesBelow<'\t'>(eight));
}

// The high bit of every byte of eight characters that is below 0x21: a
// blank, a tab or another control character.
inline uint64_t BlankOrControlBytes(uint64_t eight) { return BytesBelow<0x21>(eight); }

// Where the characters below kLimit (at most 0x80) stand in a text of 8 to
// 64 characters, a bit each (bit i: character i). Loads of sixteen or eight
// characters, the last one overlapping the text's end: the imports ask it of
// every entry of long lists.
template <unsigned kLimit>
inline uint64_t CharactersBelow(std::string_view text) {
  uint64_t bits = 0;
#if defined(__SSE2__)
  // Sixteen at a time where the text has as many.
  if (text.size() >= 16) {
    const __m128i highest = _mm_set1_epi8(static_cast<char>(kLimit - 1));
    const std::size_t last = text.size() - 16;
    for (std::size_t at = 0;; at += 16) {
      if (at > last) at = last;
      const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
      // A byte is below the limit when it is its own minimum with the highest such byte.
      const __m128i below = _mm_cmpeq_epi8(_mm_min_epu8(sixteen, highest), sixteen);
      bits |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(below))} << at;
      if (at == last) break;
    }
    return bits;
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    const std::size_t last = text.size() - 8;
    for (std::size_t at = 0;; at += 8) {
      if (at > last) at = last;
      uint64_t eight;
      std::memcpy(&eight, text.data() + at, 8);
      // The high bit of each found byte, gathered into the lowest eight bits.
      bits |= ((BytesBelow<kLimit>(eight) >> 7) * 0x0102040810204080ull) >> 56 << at;
      if (at == last) break;
    }
  } else {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (static_cast<unsigned char>(text[i]) < kLimit) bits |= uint64_t{1} << i;
    }
  }
  return bits;
}

// Where the word that starts at at ends: the first white space (IsWhiteSpace) from at on,
// or the text's end. Eight characters are tested at a time: the imports look
// at every word of lists of hundreds of thousands of entries.
inline std::size_t WordEnd(std::string_view text, std::size_t at) {
  if constexpr (std::endian::native == std::endian::little) {
    while (text.size() - at >= 8) {
      uint64_t eight;
      std::memcpy(&eight, text.data() + at, 8);
      const uint64_t found = WhiteSpaceBytes(eight);
      if (found != 0) return at + static_cast<std::size_t>(std::countr_zero(found)) / 8;
      at += 8;
    }
    if (at < text.size() && text.size() >= 8) {
      // The last eight characters, those before at left out.
      const std::size_t base = text.size() - 8;
      uint64_t eight;
      std::memcpy(&eight, text.data() + base, 8);
      const uint64_t found = WhiteSpaceBytes(eight) & (~uint64_t{0} << (8 * (at - base)));
      return found != 0 ? base + static_cast<std::size_t>(std::countr_zero(found)) / 8
                        : text.size();
    }
  }
  while (at < text.size() && !IsWhiteSpace(text[at])) ++at;
  return at;
}

// Spreads every bit of h over all 64 (the finish of a hash).
inline uint64_t MixBits(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

// A 64-bit hash of a text read eight characters at a time, each word taken
// with or_bits set (kCaseBits: letter case not counting; 0: every bit counts).
inline uint64_t WordHash(std::string_view text, uint64_t or_bits) {
  uint64_t h = 0x9e3779b97f4a7c15ull ^ (text.size() * 0xbf58476d1ce4e5b9ull);
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    h = (h ^ (word | or_bits)) * 0xbf58476d1ce4e5b9ull;
    h ^= h >> 31;
  }
  if (at < text.size()) {
    const std::size_t rest = text.size() - at;
    uint64_t word = 0;
    std::memcpy(&word, text.data() + at, rest);
    const uint64_t rest_bits = rest == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * rest)) - 1;
    h = (h ^ (word | (or_bits & rest_bits)) ^ (uint64_t{rest} << 56)) * 0x94d049bb133111ebull;
  }
  return MixBits(h);
}

}  // namespace tarvolin::core
