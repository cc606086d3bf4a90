// What the hosts file held when the hosts list last agreed with it (the
// base), and what the user has changed in the list since, so that a write
// can apply those changes to a file that another program changed meanwhile.
//
// The list is always the base's lines that the user has not removed, in
// their order, followed by the entries appended since: entries are only ever
// appended at the end, removed, or replaced in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/entry_list.h"
#include "core/hosts_lines.h"
#include "core/hosts_merge.h"

namespace tarvolin::core {

class ListBase {
 public:
  // The list and the file agree: the base is the list's count entries.
  void Synced(std::size_t count);

  // Call before an entry of the list is replaced: the base's lines are noted
  // while the list still holds them as they were.
  void BeforeReplace(const EntryList& list);
  // Call before entry index of the list is removed.
  void BeforeRemove(const EntryList& list, std::size_t index);

  // Whether the list holds anything the base does not: an entry removed,
  // replaced or appended since.
  bool Edited(const EntryList& list) const { return noted_ || list.Count() != base_count_; }

  // The number of lines of the base.
  std::size_t Count() const { return base_count_; }
  // Counts the calls of Synced: what was noted of the file at one of them
  // holds for the base while the count stays.
  uint64_t Syncs() const { return syncs_; }
  // Whether base line i is the line, byte for byte, its line end included.
  bool LineIs(const EntryList& list, std::size_t i, HostsLine line) const {
    if (noted_) return ends_[i] == line.end && hashes_[i] == LineHash(line.text);
    return list.EndAt(i) == line.end && list.View(i) == line.text;
  }
  // The number of entries at the list's start that are lines of the base.
  std::size_t InList() const { return base_count_ - removed_.size(); }

  // The hash of base line i, and what the list holds for base line `line`.
  uint64_t HashOf(const EntryList& list, std::size_t i) const {
    return noted_ ? hashes_[i] : LineHash(list.View(i));
  }
  OurLine OurOf(const EntryList& list, std::size_t line) const;
  // The list's index of base line `line`, or of the first base line after
  // it that the user kept.
  std::size_t ListIndexOf(std::size_t line) const;

 private:
  // The base line that list entry index (one of the base's) stands for.
  std::size_t BaseLineOf(std::size_t index) const;
  void Note(const EntryList& list);

  std::size_t base_count_ = 0;
  uint64_t syncs_ = 0;
  // Set once the base's lines have been noted, at the first removal or
  // replacement since the list last agreed with the file.
  bool noted_ = false;
  std::vector<uint64_t> hashes_;
  std::vector<LineEnd> ends_;
  // The base lines removed from the list, in rising order, with their texts
  // as they went.
  std::vector<std::pair<std::size_t, std::string>> removed_;
};

}  // namespace tarvolin::core
