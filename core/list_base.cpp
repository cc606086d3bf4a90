/*
 * Records the hosts list's base lazily. Until the first removal or replacement after Synced, the
 * list's first entries are the base, so nothing is copied. At that point Note takes each base
 * line's hash and line end. Removed base lines are kept sorted by base line, with their text, and
 * BaseLineOf, ListIndexOf and OurOf map between list indexes and base lines by counting them.
 */
#include "core/list_base.h"

#include <algorithm>

namespace tarvolin::core {

void ListBase::Synced(std::size_t count) {
  base_count_ = count;
  ++syncs_;
  noted_ = false;
  hashes_.clear();
  hashes_.shrink_to_fit();
  ends_.clear();
  ends_.shrink_to_fit();
  removed_.clear();
}

void ListBase::Note(const EntryList& list) {
  if (noted_) return;
  // Nothing has been removed or replaced yet: the base is the list's start.
  hashes_.resize(base_count_);
  ends_.resize(base_count_);
  for (std::size_t i = 0; i < base_count_; ++i) {
    hashes_[i] = LineHash(list.View(i));
    ends_[i] = list.EndAt(i);
  }
  noted_ = true;
}

void ListBase::BeforeReplace(const EntryList& list) { Note(list); }

std::size_t ListBase::BaseLineOf(std::size_t index) const {
  std::size_t line = index;
  for (const auto& [gone, text] : removed_) {
    if (gone > line) break;
    ++line;
  }
  return line;
}

void ListBase::BeforeRemove(const EntryList& list, std::size_t index) {
  Note(list);
  if (index >= InList()) return;  // an entry appended since
  const std::size_t line = BaseLineOf(index);
  const auto at = std::lower_bound(
      removed_.begin(), removed_.end(), line,
      [](const std::pair<std::size_t, std::string>& r, std::size_t l) { return r.first < l; });
  removed_.insert(at, {line, std::string(list.View(index))});
}

std::size_t ListBase::ListIndexOf(std::size_t line) const {
  const auto at = std::lower_bound(
      removed_.begin(), removed_.end(), line,
      [](const std::pair<std::size_t, std::string>& r, std::size_t l) { return r.first < l; });
  return line - static_cast<std::size_t>(at - removed_.begin());
}

OurLine ListBase::OurOf(const EntryList& list, std::size_t line) const {
  const auto at = std::lower_bound(
      removed_.begin(), removed_.end(), line,
      [](const std::pair<std::size_t, std::string>& r, std::size_t l) { return r.first < l; });
  if (at != removed_.end() && at->first == line) return {at->second, true};
  // The base lines before it that the user removed are not in the list.
  const std::size_t index = line - static_cast<std::size_t>(at - removed_.begin());
  return {list.View(index), false, list.EndAt(index)};
}

}  // namespace tarvolin::core
