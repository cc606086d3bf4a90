// The hosts files that the kill tests save over and over: generation g of a
// 200,000-line list, every line of which differs from the same line of every
// other generation, so that a file made of parts of two shows at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolin::fault {

inline constexpr std::size_t kGenerationLines = 200000;
inline constexpr std::string_view kGenerationMark = "# generation ";

inline std::vector<std::string> GenerationEntries(long g) {
  std::vector<std::string> entries;
  entries.reserve(kGenerationLines);
  entries.push_back(std::string(kGenerationMark) + std::to_string(g));
  const std::string tail = ".g" + std::to_string(g) + ".example";
  const std::string head = "10." + std::to_string(g % 250) + ".";
  for (std::size_t i = 1; i < kGenerationLines; ++i) {
    entries.push_back(head + std::to_string((i >> 8) & 255) + "." + std::to_string(i & 255) +
                      "  host" + std::to_string(i) + tail);
  }
  return entries;
}

// The file that a save of generation g writes (CR LF line ends).
inline std::string GenerationFile(long g) {
  std::string bytes;
  for (const std::string& entry : GenerationEntries(g)) bytes.append(entry).append("\r\n");
  return bytes;
}

// The generation that a file's or an entry's first line names, or -1.
inline long GenerationOf(std::string_view text) {
  if (text.substr(0, kGenerationMark.size()) != kGenerationMark) return -1;
  long g = 0;
  bool digits = false;
  for (std::size_t i = kGenerationMark.size(); i < text.size() && text[i] >= '0' && text[i] <= '9';
       ++i) {
    g = g * 10 + (text[i] - '0');
    digits = true;
  }
  return digits ? g : -1;
}

// The hosts file of the Verify all runs.
inline std::string VerifyHostsFile() {
  std::string bytes = "127.0.0.1  localhost\r\n";
  for (int i = 1; i <= 40; ++i) {
    bytes += "10.0.0." + std::to_string(i) + "  host" + std::to_string(i) + ".example\r\n";
  }
  return bytes;
}

}  // namespace tarvolin::fault
