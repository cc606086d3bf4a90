#include "core/entry_list.h"

#include <utility>

namespace tarvolin::core {

std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

void EntryList::Append(std::string text) {
  entries_.push_back(std::move(text));
  if (observer_) observer_->OnAppended(entries_.size() - 1, 1);
}

void EntryList::AppendAll(std::vector<std::string> texts) {
  if (texts.empty()) return;
  const std::size_t first = entries_.size();
  if (entries_.empty()) {
    entries_ = std::move(texts);
  } else {
    entries_.insert(entries_.end(), std::make_move_iterator(texts.begin()),
                    std::make_move_iterator(texts.end()));
  }
  if (observer_) observer_->OnAppended(first, entries_.size() - first);
}

void EntryList::Replace(std::size_t i, std::string text) {
  entries_[i] = std::move(text);
  if (observer_) observer_->OnReplaced(i);
}

void EntryList::Remove(std::size_t i) {
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
  if (observer_) observer_->OnRemoved(i);
}

void EntryList::Clear() {
  entries_.clear();
  if (observer_) observer_->OnReset();
}

long EntryList::FindEntry(std::string_view text) const {
  if (TrimBlanks(text).empty()) return -1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (TrimBlanks(entries_[i]).ends_with(text)) return static_cast<long>(i);
  }
  return -1;
}

long EntryList::FindWholeWord(std::string_view text) const {
  if (TrimBlanks(text).empty()) return -1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const std::string_view entry = TrimBlanks(entries_[i]);
    if (!entry.ends_with(text)) continue;
    const std::size_t start = entry.size() - text.size();
    if (start == 0 || entry[start - 1] == ' ' || entry[start - 1] == '\t') {
      return static_cast<long>(i);
    }
  }
  return -1;
}

}  // namespace tarvolin::core
