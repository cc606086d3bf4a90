// A 64-bit hash of a file's bytes, the same however the bytes are cut into
// pieces: a write that must wait for the user can then check that the file
// still holds what the new contents were made from.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/byte_source.h"
#include "core/held_contents.h"
#include "core/text.h"

namespace tarvolin::core {

class ContentHash {
 public:
  void Update(std::string_view bytes) {
    size_ += bytes.size();
    std::size_t at = 0;
    // Fill a word begun by the last piece first.
    while (held_ != 0 && held_ < 8 && at < bytes.size()) {
      word_ |= uint64_t{static_cast<unsigned char>(bytes[at++])} << (8 * held_++);
    }
    if (held_ == 8) Take();
    for (; at + 8 <= bytes.size(); at += 8) {
      uint64_t word;
      std::memcpy(&word, bytes.data() + at, 8);
      word_ = Little(word);
      Take();
    }
    while (at < bytes.size()) {
      word_ |= uint64_t{static_cast<unsigned char>(bytes[at++])} << (8 * held_++);
    }
  }

  uint64_t Value() const {
    return MixBits(state_ ^ (held_ != 0 ? Round(word_) : 0) ^ (size_ * 0x9e3779b97f4a7c15ull));
  }
  uint64_t Size() const { return size_; }
  // What a file holds whose bytes were hashed.
  HeldContents Held() const { return {true, size_, Value()}; }
  static HeldContents Of(std::string_view bytes) {
    ContentHash hash;
    hash.Update(bytes);
    return hash.Held();
  }
  // What a file holds once written from source, all its pieces from the first.
  static HeldContents Of(ByteSource& source) {
    ContentHash hash;
    source.Rewind();
    std::string_view piece;
    while (source.Next(piece)) hash.Update(piece);
    return hash.Held();
  }

 private:
  static uint64_t Little(uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) {
      return word;
    } else {
      return __builtin_bswap64(word);
    }
  }
  static uint64_t Round(uint64_t word) {
    word *= 0x87c37b91114253d5ull;
    word = (word << 31) | (word >> 33);
    return word * 0x4cf5ad432745937full;
  }
  void Take() {
    state_ ^= Round(word_);
    state_ = ((state_ << 27) | (state_ >> 37)) * 5 + 0x52dce729;
    word_ = 0;
    held_ = 0;
  }

  uint64_t state_ = 0;
  uint64_t word_ = 0;
  unsigned held_ = 0;  // bytes of word_ filled
  uint64_t size_ = 0;
};

}  // namespace tarvolin::core
