// The last eight characters of a text as one number (its end key), and the
// small filter of end keys that the table of listed hosts uses to turn away,
// at a glance, most names that cannot match.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/text.h"

namespace tarvolin::core {

// The last eight characters read backwards, packed so that integer order is
// the order of the texts read backwards over those characters: the last
// character in the highest byte, zero bytes where the text is shorter. For a
// text without NUL characters, the highest m bytes are the key of its last m
// characters (m <= 8), and a text shorter than eight is its key alone.
inline uint64_t EndKey(std::string_view text) {
  const std::size_t n = text.size() < 8 ? text.size() : 8;
  const char* first = text.data() + text.size() - n;
  if constexpr (std::endian::native == std::endian::little) {
    // Loaded as it lies, the last character lands in the highest byte.
    uint64_t key;
    if (n == 8) {
      std::memcpy(&key, first, 8);
      return key;
    }
    unsigned char bytes[8] = {};
    if (n > 0) std::memcpy(bytes + 8 - n, first, n);
    std::memcpy(&key, bytes, 8);
    return key;
  } else {
    uint64_t key = 0;
    for (std::size_t k = 0; k < n; ++k) {
      key |= static_cast<uint64_t>(static_cast<unsigned char>(first[n - 1 - k])) << (56 - 8 * k);
    }
    return key;
  }
}

// The highest m bytes of a key (m <= 8): the key of the last m characters.
inline uint64_t EndKeyOfLast(uint64_t key, std::size_t m) {
  if (m >= 8) return key;
  return m == 0 ? 0 : key & ~(~uint64_t{0} >> (8 * m));
}

// The end key with letter case not counting: each of its characters with
// its 0x20 bit set (the zero bytes of a short text stay zero).
inline uint64_t EndKeyIgnoringCase(std::string_view text) {
  return EndKeyOfLast(EndKey(text) | kCaseBits, text.size());
}

// A filter of end keys: MayHold answers true for every key added, and false
// for most others. Two bits of one 64-bit word per key: the fewer keys per
// word, the fewer false answers, the more memory.
class EndKeyFilter {
 public:
  // Empties the filter, with at least bits_per_key bits for each of count
  // keys.
  void Reset(std::size_t count, std::size_t bits_per_key) {
    std::size_t words = 2;
    while (64 * words < bits_per_key * count) words *= 2;
    words_.assign(words, 0);
    shift_ = 64 - std::countr_zero(words);
  }
  // Empties it of room too: Reset must come before the next use.
  void Clear() { words_.clear(); }
  bool Empty() const { return words_.empty(); }
  std::size_t Bits() const { return 64 * words_.size(); }

  void Add(uint64_t key) {
    const uint64_t spread = Spread(key);
    words_[spread >> shift_] |= BitsOf(spread);
  }
  bool MayHold(uint64_t key) const {
    const uint64_t spread = Spread(key);
    const uint64_t bits = BitsOf(spread);
    return (words_[spread >> shift_] & bits) == bits;
  }

 private:
  // The key of a short text is zero in its low bytes: its high half is
  // folded into them before the multiplication spreads every bit upwards.
  static uint64_t Spread(uint64_t key) { return (key ^ (key >> 32)) * 0x9e3779b97f4a7c15ull; }
  // The key's two bits in its word.
  static uint64_t BitsOf(uint64_t spread) {
    return (uint64_t{1} << ((spread >> 20) & 63)) | (uint64_t{1} << ((spread >> 26) & 63));
  }

  std::vector<uint64_t> words_;  // a power of two of them, at least two; empty until Reset
  int shift_ = 63;
};

}  // namespace tarvolin::core
