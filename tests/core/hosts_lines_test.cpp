// The lines of a hosts file, each with its own line end: handed over a piece
// at a time they are the lines of the whole file, wherever the pieces are
// cut, and written back with their ends they are the file again.
#include "core/hosts_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tarvolin::core {
namespace {

struct Split {
  std::vector<std::pair<std::string, LineEnd>> lines;
  LineEnd first_end = LineEnd::kNone;
  bool operator==(const Split&) const = default;
};

Split Whole(std::string_view bytes) {
  Split split;
  split.first_end = ForEachHostsLine(
      bytes, [&split](std::string_view line, LineEnd end) { split.lines.emplace_back(line, end); });
  return split;
}

std::string Joined(const Split& split) {
  std::string bytes;
  for (const auto& [text, end] : split.lines) bytes.append(text).append(LineEndBytes(end));
  return bytes;
}

Split InPieces(std::string_view bytes, std::mt19937& random) {
  Split split;
  HostsLineReader reader([&split](std::string_view line, LineEnd end) {
    split.lines.emplace_back(line, end);
    return true;
  });
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = std::min(bytes.size() - at, std::size_t{random() % 7});
    EXPECT_TRUE(reader.Feed(bytes.substr(at, n)));
    at += n;
  }
  EXPECT_TRUE(reader.Finish());
  split.first_end = reader.first_end();
  return split;
}

TEST(HostsLineReaderTest, GivesTheLinesOfTheWholeFileWhereverThePiecesAreCut) {
  std::mt19937 random(20261213);
  const char alphabet[] = {'a', ' ', '\t', '\r', '\n', '#', '1'};
  const std::vector<std::string> fixed = {
      "", "\n", "\r\n", "a\r\nb\n", "a\rb\r", "a\rb\nc", "  x \t\r\r\n y", "\r", "a\r\r\nb\r"};
  std::vector<std::string> files(fixed);
  for (int i = 0; i < 2000; ++i) {
    std::string bytes;
    const std::size_t size = random() % 24;
    for (std::size_t k = 0; k < size; ++k) bytes += alphabet[random() % sizeof alphabet];
    files.push_back(bytes);
  }
  for (const std::string& bytes : files) {
    const Split whole = Whole(bytes);
    EXPECT_EQ(InPieces(bytes, random), whole) << ::testing::PrintToString(bytes);
    EXPECT_EQ(Joined(whole), bytes);
  }
}

TEST(HostsLineReaderTest, StopsWhenTheLineAnswersFalse) {
  int seen = 0;
  HostsLineReader reader([&seen](std::string_view, LineEnd) { return ++seen < 2; });
  EXPECT_FALSE(reader.Feed("a\nb\nc\nd\n"));
  EXPECT_FALSE(reader.Feed("e\n"));
  EXPECT_FALSE(reader.Finish());
  EXPECT_EQ(seen, 2);
}

}  // namespace
}  // namespace tarvolin::core
