// The hosts files that the kill tests save over and over: generation g of a
// 200,000-line list, every line of which differs from the same line of every
// other generation, so that a file made of parts of two shows at once.
#pragma once

#include <cstddef>
#include <fstream>
#include <iterator>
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

// The line that another program adds to the file before the save of
// generation g in the shared runs.
inline std::string OtherLine(long g) {
  return "10.250.0." + std::to_string(g % 250) + " other" + std::to_string(g) + ".example";
}

// Appends OtherLine(g) to the file as another program would (CR LF), unless
// a run killed before its save has done so already.
inline void AppendOtherLine(const std::string& path, long g) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.find(OtherLine(g)) != std::string::npos) return;
  std::ofstream(path, std::ios::binary | std::ios::app) << OtherLine(g) << "\r\n";
}

// The generation a file of the shared runs holds whole: generation g's file
// followed by the other program's lines of the generations first + 1 to g
// (byte for byte, as a save keeps them), or, caught between another
// program's append and the save, followed by one more for g + 1. -1 for
// anything else.
inline long WholeSharedGeneration(std::string_view bytes, long first) {
  const long g = GenerationOf(bytes);
  if (g < 0) return -1;
  const std::string generation = GenerationFile(g);
  if (bytes.substr(0, generation.size()) != generation) return -1;
  std::string_view rest = bytes.substr(generation.size());
  if (rest.empty() && g > first) return -1;
  for (long k = first + 1; !rest.empty(); ++k) {
    const std::size_t end = rest.find("\r\n");
    if (end == std::string_view::npos || k > g + 1) return -1;
    if (rest.substr(0, end) != OtherLine(k)) return -1;
    rest.remove_prefix(end + 2);
    if (rest.empty() && k < g) return -1;
  }
  return g;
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
