#include "core/hosts_text.h"

#include <utility>

#include "core/hosts_lines.h"

namespace tarvolin::core {

std::vector<std::string> ParseHostsFile(std::string_view bytes, bool& crlf) {
  std::vector<std::string> entries;
  crlf = ForEachHostsLine(bytes, [&entries](std::string_view text) {
    std::string entry(text);
    if (entry.size() < kReadEntryWidth) entry.append(kReadEntryWidth - entry.size(), ' ');
    entries.push_back(std::move(entry));
  });
  return entries;
}

bool SplitHostsFile(std::string bytes, EntryList& list) {
  // Straight into the list; the list keeps the file's bytes rather than a
  // copy of every line.
  list.Reserve(bytes.size() / 16 + 1, 0);
  const std::string_view kept = list.KeepReadBytes(std::move(bytes));
  return ForEachHostsLine(kept, [&list](std::string_view text) { list.AppendFilledQuietly(text); });
}

std::vector<std::string_view> HostsLines(std::string_view bytes, bool& crlf) {
  std::vector<std::string_view> lines;
  crlf = ForEachHostsLine(bytes, [&lines](std::string_view text) { lines.push_back(text); });
  return lines;
}

bool HasLineEnd(std::string_view bytes) {
  return bytes.find_first_of("\r\n") != std::string_view::npos;
}

EntriesSource::EntriesSource(const EntryList& list, bool crlf, const HeldContents* made_from)
    : list_(list), line_end_(crlf ? "\r\n" : "\n"), made_from_(made_from) {
  for (std::size_t i = 0; i < list.Count(); ++i) size_ += list.LengthAt(i) + LineEnd(i).size();
}

bool EntriesSource::Next(std::string_view& piece) {
  buffer_.clear();
  while (next_ < list_.Count() && buffer_.size() < kPiece) {
    list_.AppendTextTo(next_, buffer_);
    buffer_.append(LineEnd(next_));
    ++next_;
  }
  if (buffer_.empty()) return false;
  piece = buffer_;
  return true;
}

// A line that ends with a CR of its own keeps it: with a LF alone after it,
// the next read would take the pair for a line end.
std::string_view EntriesSource::LineEnd(std::size_t i) const {
  const std::string_view text = list_.Unfilled(i);
  const bool own_cr = list_.LengthAt(i) == text.size() && !text.empty() && text.back() == '\r';
  return own_cr ? std::string_view("\r\n") : line_end_;
}

}  // namespace tarvolin::core
