// The last eight characters of a text as one number, for the searches by
// the end of a text (the list's index and the suffix matcher).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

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

// The four characters before a text's last eight, packed as EndKey packs
// its eight (zero bytes where the text is shorter).
inline uint32_t NextFour(std::string_view text) {
  if constexpr (std::endian::native == std::endian::little) {
    if (text.size() >= 12) {
      uint32_t four;
      std::memcpy(&four, text.data() + text.size() - 12, 4);
      return four;
    }
  }
  if (text.size() <= 8) return 0;
  return static_cast<uint32_t>(EndKey(text.substr(0, text.size() - 8)) >> 32);
}

// The highest m bytes of a key (m <= 8): the key of the last m characters.
inline uint64_t EndKeyOfLast(uint64_t key, std::size_t m) {
  if (m >= 8) return key;
  return m == 0 ? 0 : key & ~(~uint64_t{0} >> (8 * m));
}

}  // namespace tarvolin::core
