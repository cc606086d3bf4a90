// The hash of a file's bytes is the same however they are cut into pieces.
#include "core/content_hash.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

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

}  // namespace
}  // namespace tarvolin::core
