// Which of a set of host names a list already names: a host counts as listed
// when some entry that is not a comment has it as its last word, letter case
// of ASCII letters not counting (host names ignore it).
//
// The bookmark imports check thousands of hosts against a hosts list that may
// hold hundreds of thousands of entries: instead of a search per host, the
// entries are fed once through a table of the hosts. Most entries name none
// of them, and a small filter of the hosts' last eight characters turns
// those away after a look at the entry's last eight.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/end_key.h"
#include "core/text.h"

namespace tarvolin::core {

class ListedHosts {
 public:
  // Room for count hosts.
  void Reserve(std::size_t count);

  // Adds a host to look for, which must stay valid as long as this does.
  // Returns its number; a host equal to an earlier one but for letter case
  // has that one's number.
  std::size_t Add(std::string_view host);

  // Notes the host that the entry names last, unless it is a comment.
  void Feed(std::string_view entry) {
    if (hosts_.empty()) return;
    // Most entries: the last word of an entry that ends in neither blank
    // nor tab follows the last of them in its last eight characters, or
    // ends with all eight of them.
    if (entry.size() >= 8 && entry.back() != ' ' && entry.back() != '\t') {
      if (filter_.Empty()) BuildFilter();
      const uint64_t last8 = EndKey(entry);
      const uint64_t blanks = BlankOrTabBytes(last8);
      // The word is the bytes above the highest blank or tab.
      const std::size_t length =
          blanks == 0 ? 8 : static_cast<std::size_t>(std::countl_zero(blanks)) / 8;
      if (!filter_.MayHold(EndKeyOfLast(last8 | kCaseBits, length))) return;
    }
    FeedSlowly(entry);
  }

  // Whether an entry fed so far named the host of this number, or it was
  // marked as listed.
  bool Listed(std::size_t number) const { return listed_[number] != 0; }
  void MarkListed(std::size_t number) { listed_[number] = 1; }

 private:
  static constexpr uint32_t kEmpty = 0xffffffffu;
  struct Slot {
    uint32_t hash;
    uint32_t number;  // kEmpty: an empty slot
  };

  // Letter case does not change the hash.
  static uint32_t Hash(std::string_view text) {
    return static_cast<uint32_t>(WordHash(text, kCaseBits) >> 32);
  }
  // The slot that holds the host, or the empty slot where it would go.
  Slot& SlotOf(uint32_t hash, std::string_view host);
  void Grow();
  // Feed without the filter.
  void FeedSlowly(std::string_view entry);
  // The filter holds the hosts' end keys, letter case not counting.
  void BuildFilter();

  std::vector<std::string_view> hosts_;  // by number
  std::vector<char> listed_;             // by number
  std::vector<Slot> slots_;              // open addressing, a power of two in size
  std::size_t mask_ = 0;
  EndKeyFilter filter_;  // empty until fed
};

}  // namespace tarvolin::core
