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
    : EntriesSource(std::vector<Span>{{&list, 0, list.Count()}}, crlf, made_from) {}

EntriesSource::EntriesSource(std::vector<Span> spans, bool crlf, const HeldContents* made_from)
    : spans_(std::move(spans)), line_end_(crlf ? "\r\n" : "\n"), made_from_(made_from) {
  for (const Span& span : spans_) {
    for (std::size_t i = span.first; i < span.first + span.count; ++i) {
      size_ += span.list->LengthAt(i) + LineEnd(*span.list, i).size();
    }
  }
}

bool EntriesSource::Next(std::string_view& piece) {
  buffer_.clear();
  while (span_ < spans_.size() && buffer_.size() < kPiece) {
    const Span& span = spans_[span_];
    if (next_ == span.count) {
      ++span_;
      next_ = 0;
      continue;
    }
    const std::size_t i = span.first + next_++;
    span.list->AppendTextTo(i, buffer_);
    buffer_.append(LineEnd(*span.list, i));
  }
  if (buffer_.empty()) return false;
  piece = buffer_;
  return true;
}

// A line that ends with a CR of its own keeps it: with a LF alone after it,
// the next read would take the pair for a line end.
std::string_view EntriesSource::LineEnd(const EntryList& list, std::size_t i) const {
  const std::string_view text = list.Unfilled(i);
  const bool own_cr = list.LengthAt(i) == text.size() && !text.empty() && text.back() == '\r';
  return own_cr ? std::string_view("\r\n") : line_end_;
}

}  // namespace tarvolin::core
