/*
 * Splits a hosts file's bytes into lines through ForEachHostsLine, and turns a list's entries back
 * into file bytes. EntriesSource computes its total size and its last entry up front, then Next
 * fills a reused buffer entry by entry, span by span, asking LineEndOf for each entry's line end.
 */
#include "core/hosts_text.h"

#include <utility>

namespace tarvolin::core {

std::vector<std::string> ParseHostsFile(std::string_view bytes) {
  std::vector<std::string> entries;
  ForEachHostsLine(bytes,
                   [&entries](std::string_view text, LineEnd) { entries.emplace_back(text); });
  return entries;
}

LineEnd SplitHostsFile(std::string bytes, EntryList& list) {
  // Straight into the list; the list keeps the file's bytes rather than a
  // copy of every line.
  list.Reserve(bytes.size() / 16 + 1, 0);
  // Lines are split from kept, the bytes the list now holds, so the views appended stay valid with
  // the list.
  const std::string_view kept = list.KeepReadBytes(std::move(bytes));
  const LineEnd first = ForEachHostsLine(
      kept, [&list](std::string_view text, LineEnd end) { list.AppendLineQuietly(text, end); });
  list.SetNewLineEnd(first);
  return first;
}

std::vector<HostsLine> HostsLines(std::string_view bytes, LineEnd& first_end) {
  std::vector<HostsLine> lines;
  first_end = ForEachHostsLine(
      bytes, [&lines](std::string_view text, LineEnd end) { lines.emplace_back(text, end); });
  return lines;
}

EntriesSource::EntriesSource(const EntryList& list, LineEnd usual, const HeldContents* made_from)
    : EntriesSource(std::vector<Span>{{&list, 0, list.Count()}}, usual, made_from) {}

EntriesSource::EntriesSource(std::vector<Span> spans, LineEnd usual, const HeldContents* made_from)
    : spans_(std::move(spans)), usual_(usual), made_from_(made_from) {
  // Empty spans are skipped, so the last entry is the final entry of the last non-empty span:
  // spans {L,0,3},{M,5,0} give L, index 2.
  for (const Span& span : spans_) {
    if (span.count == 0) continue;
    last_list_ = span.list;
    last_index_ = span.first + span.count - 1;
  }
  for (const Span& span : spans_) {
    for (std::size_t i = span.first; i < span.first + span.count; ++i) {
      // The same text and line end that Next writes, so Size matches the pieces' sum.
      size_ += span.list->LengthAt(i) + LineEndOf(*span.list, i).size();
    }
  }
}

bool EntriesSource::Next(std::string_view& piece) {
  buffer_.clear();
  // The check precedes each append, so a piece may pass kPiece by one entry.
  while (span_ < spans_.size() && buffer_.size() < kPiece) {
    const Span& span = spans_[span_];
    if (next_ == span.count) {
      ++span_;
      next_ = 0;
      continue;
    }
    const std::size_t i = span.first + next_++;
    buffer_.append(span.list->View(i));
    buffer_.append(LineEndOf(*span.list, i));
  }
  if (buffer_.empty()) return false;
  piece = buffer_;
  return true;
}

std::string_view EntriesSource::LineEndOf(const EntryList& list, std::size_t i) const {
  // Only the very last entry gets last set, letting WrittenLineEnd end it differently.
  const bool last = &list == last_list_ && i == last_index_;
  return LineEndBytes(WrittenLineEnd(list.View(i), list.EndAt(i), last, usual_));
}

}  // namespace tarvolin::core
