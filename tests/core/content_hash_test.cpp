// The hash of a file's bytes is the same however they are cut into pieces.
#include "core/content_hash.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace tarvolin::core {
namespace {

TEST(ContentHashTest, TheSameWhereverThePiecesAreCut) {
  std::mt19937 random(42);
  for (int round = 0; round < 300; ++round) {
    // Short files, and longer ones whose pieces cross the hash's own blocks.
    std::string bytes(random() % (round % 3 == 0 ? 5000 : 100), '\0');
    for (char& ch : bytes) ch = static_cast<char>(random());
    ContentHash whole;
    whole.Update(bytes);
    ContentHash pieces;
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t n =
          std::min<std::size_t>(bytes.size() - at, random() % (round % 3 == 0 ? 700 : 11));
      pieces.Update(std::string_view(bytes).substr(at, n));
      at += n;
    }
    EXPECT_EQ(pieces.Value(), whole.Value());
    EXPECT_EQ(pieces.Size(), bytes.size());
  }
}

TEST(ContentHashTest, TellsContentsApart) {
  const auto hash = [](std::string_view bytes) {
    ContentHash h;
    h.Update(bytes);
    return h.Value();
  };
  EXPECT_NE(hash(""), hash(std::string(1, '\0')));
  EXPECT_NE(hash("10.0.0.1 a\n"), hash("10.0.0.2 a\n"));
  EXPECT_NE(hash("abcdefgh"), hash("abcdefgi"));
  EXPECT_NE(hash("abcdefghi"), hash("abcdefgh"));
}

TEST(ContentHashTest, IsXxh3InEitherFormWhereverThePiecesAreCut) {
  // The root helper's protocol is XXH3 (64 bits, no seed): the program's and
  // the helper's hashes agree whichever form of it each processor takes.
  const auto hash = [](ContentHash h, std::string_view bytes, std::size_t piece) {
    for (std::size_t at = 0; at < bytes.size(); at += piece) h.Update(bytes.substr(at, piece));
    return h.Value();
  };
  EXPECT_EQ(hash(ContentHash(), "", 1), 0x2D06800538D394C2u);
  EXPECT_EQ(hash(ContentHash::Portable(), "", 1), 0x2D06800538D394C2u);
  std::mt19937 random(7);
  // Long enough for several of the hash's blocks (1 KB) and its buffer (256 B).
  std::string bytes(70000, '\0');
  for (char& ch : bytes) ch = static_cast<char>(random());
  for (const std::size_t size : {0u, 1u, 240u, 241u, 1023u, 1024u, 1025u, 5000u, 70000u}) {
    const std::string_view some = std::string_view(bytes).substr(0, size);
    const uint64_t expected = XXH3_64bits(some.data(), some.size());
    for (const std::size_t piece : {1u, 64u, 1000u, 70000u}) {
      EXPECT_EQ(hash(ContentHash(), some, piece), expected) << size << " " << piece;
      EXPECT_EQ(hash(ContentHash::Portable(), some, piece), expected) << size << " " << piece;
    }
  }
}

}  // namespace
}  // namespace tarvolin::core
