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

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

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
  void Feed(std::string_view entry);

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

  static uint32_t Hash(std::string_view text);
  // The slot that holds the host, or the empty slot where it would go.
  Slot& SlotOf(uint32_t hash, std::string_view host);
  void Grow();
  // Notes the host that the trimmed entry names last.
  void FeedTrimmed(std::string_view trimmed);

  // The filter: two bits per host's end value (see EndValue), in a table of
  // about sixteen bits per host.
  void BuildFilter();
  bool MayHold(uint64_t end_value) const;

  std::vector<std::string_view> hosts_;  // by number
  std::vector<char> listed_;             // by number
  std::vector<Slot> slots_;              // open addressing, a power of two in size
  std::size_t mask_ = 0;
  std::vector<uint64_t> filter_;  // a power of two of words; empty until fed
  int filter_shift_ = 64;
};

}  // namespace tarvolin::core
