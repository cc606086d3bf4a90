// Texts as the tests compare them: read entries as the hosts list shows
// them, and the lines of a file's bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/entry_list.h"

namespace tarvolin::testing {

// A read entry: the text filled with blanks to the width of a read entry,
// never cut.
inline std::string Fill(std::string text) {
  if (text.size() < core::kReadEntryWidth) text.append(core::kReadEntryWidth - text.size(), ' ');
  return text;
}

inline std::vector<std::string> Filled(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const auto& t : texts) out.push_back(Fill(t));
  return out;
}

// The lines of a file: each ended by CR LF, LF or CR, and text after the last
// line end is one more.
inline std::vector<std::string_view> Lines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = bytes.size();
    lines.push_back(bytes.substr(pos, end - pos));
    if (end == bytes.size()) break;
    pos = end + ((bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ? 2 : 1);
  }
  return lines;
}

}  // namespace tarvolin::testing
