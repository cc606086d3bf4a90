// A 64-bit hash of a file's bytes, the same however the bytes are cut into
// pieces: a write that must wait for the user can then check that the file
// still holds what the new contents were made from, and the list following
// the file checks that what it already shows is still there. The hash is
// XXH3 (xxHash), which runs at the speed the bytes are read from memory, so
// that an append to a file of a million lines is followed at a few
// milliseconds. The program and the root helper agree on it through this one
// header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/byte_source.h"
#include "core/held_contents.h"

// The hash's own code, compiled in: nothing to load at run time.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace tarvolin::core {

class ContentHash {
 public:
  ContentHash() { XXH3_64bits_reset(&state_); }

  void Update(std::string_view bytes) {
    size_ += bytes.size();
    if (!bytes.empty()) XXH3_64bits_update(&state_, bytes.data(), bytes.size());
  }

  uint64_t Value() const { return XXH3_64bits_digest(&state_); }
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
  XXH3_state_t state_;
  uint64_t size_ = 0;
};

}  // namespace tarvolin::core
