// The last eight characters of a text as one number, for the searches by
// the end of a text (the list's search index).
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

}  // namespace tarvolin::core
