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

// The hash's own code, compiled in: nothing to load at run time. On x86-64
// its AVX2 form is compiled in beside the portable one (SSE2) and taken where
// the processor has AVX2: the same values at nearly twice the speed. Only
// where the header is the one whose inner parts this relies on (0.8.1, as
// Debian 12 has it); otherwise the portable form alone.
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TARVOLIN_XXH3_AVX2 1
#define XXH_DISPATCH_AVX2 1
#define XXH_TARGET_AVX2 __attribute__((__target__("avx2")))
// Accumulators aligned for AVX2's loads, in either form.
#define XXH_ACC_ALIGN 32
#endif
#define XXH_INLINE_ALL
#include <xxhash.h>
#if defined(TARVOLIN_XXH3_AVX2) && XXH_VERSION_NUMBER != 801
#undef TARVOLIN_XXH3_AVX2
#endif

namespace tarvolin::core {

namespace content_hash_detail {

#ifdef TARVOLIN_XXH3_AVX2
XXH_TARGET_AVX2 inline void UpdateAvx2(XXH3_state_t* state, const char* bytes, std::size_t size) {
  XXH3_update(state, reinterpret_cast<const xxh_u8*>(bytes), size, XXH3_accumulate_512_avx2,
              XXH3_scrambleAcc_avx2);
}

inline bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") != 0;
  return has;
}
#endif

}  // namespace content_hash_detail

class ContentHash {
 public:
  ContentHash() { XXH3_64bits_reset(&state_); }

  void Update(std::string_view bytes) {
    size_ += bytes.size();
    if (bytes.empty()) return;
#ifdef TARVOLIN_XXH3_AVX2
    if (!portable_ && content_hash_detail::HasAvx2()) {
      content_hash_detail::UpdateAvx2(&state_, bytes.data(), bytes.size());
      return;
    }
#endif
    XXH3_64bits_update(&state_, bytes.data(), bytes.size());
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
  // A hash that takes the portable form whatever the processor has, which
  // gives the same values.
  static ContentHash Portable() {
    ContentHash hash;
    hash.portable_ = true;
    return hash;
  }

 private:
  XXH3_state_t state_;
  uint64_t size_ = 0;
  bool portable_ = false;
};

}  // namespace tarvolin::core
