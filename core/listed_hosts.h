// Which of a set of host names a list already names: a host counts as listed
// when it is among the names of some entry (core/entry_words.h), letter case
// of ASCII letters not counting (host names ignore it).
//
// The bookmark imports check thousands of hosts against a hosts list that may
// hold hundreds of thousands of entries: instead of a search per host, the
// entries are fed once through a table of the hosts. Most entries name none
// of them, and a small filter of the hosts' last eight characters turns
// those away after a look at the last eight of each name.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "core/end_key.h"
#include "core/entry_words.h"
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

  // Notes every host among the entry's names (core/entry_words.h).
  void Feed(std::string_view entry) {
    if (hosts_.empty()) return;
    if (filter_.Empty()) BuildFilter();
    FeedInto(entry, listed_);
  }

  // Feeds the entries of the list (an EntryList) from first on. The second
  // half of a long list is fed on a thread of its own, into marks of its own
  // merged afterwards: the imports and the merges feed every entry of lists
  // of hundreds of thousands.
  template <typename List>
  void FeedList(const List& list, std::size_t first) {
    const std::size_t end = list.Count();
    const auto feed = [this](std::string_view entry) { Feed(entry); };
    if (hosts_.empty() || end <= first) return;
    if (end - first < kEntriesForASecondThread || std::thread::hardware_concurrency() < 2) {
      list.ForEachTrimmed(first, end, feed);
      return;
    }
    if (filter_.Empty()) BuildFilter();
    const std::size_t half = first + (end - first) / 2;
    std::vector<char> marks(listed_.size(), 0);
    std::thread second;
    try {
      second = std::thread([this, &list, &marks, half, end] {
        list.ForEachTrimmed(half, end,
                            [this, &marks](std::string_view entry) { FeedInto(entry, marks); });
      });
    } catch (const std::system_error&) {
      list.ForEachTrimmed(first, end, feed);  // no thread to be had: all here
      return;
    }
    list.ForEachTrimmed(first, half, feed);
    second.join();
    for (std::size_t n = 0; n < marks.size(); ++n) {
      if (marks[n] != 0) listed_[n] = 1;
    }
  }

  // Whether an entry fed so far named the host of this number, or it was
  // marked as listed.
  bool Listed(std::size_t number) const { return listed_[number] != 0; }
  void MarkListed(std::size_t number) { listed_[number] = 1; }

 private:
  // A list this long is fed on two threads, where the machine has two cores.
  static constexpr std::size_t kEntriesForASecondThread = 65536;

  // Feed, noting into marks (by number); the filter must be built.
  void FeedInto(std::string_view entry, std::vector<char>& marks) const {
    // Most entries are an address and one host: the last word is the only
    // name, and the filter turns most of them away after a look at their
    // last eight characters. A "#" anywhere ends the names where it stands.
    if (entry.size() >= 8) {
      const std::size_t last = LastOfAtMostTwoWords(entry);
      if (last != kMoreWords) {
        const std::size_t length = entry.size() - last;
        const uint64_t key = EndKeyOfLast(EndKey(entry) | kCaseBits, length);
        if (filter_.MayHold(FilterKey(key, length))) Note(entry.substr(last), marks);
        return;
      }
    }
    ForEachName(entry, [this, &marks](std::string_view name) {
      if (filter_.MayHold(FilterKey(EndKeyIgnoringCase(name), name.size()))) Note(name, marks);
      return true;
    });
  }

  static constexpr uint32_t kEmpty = 0xffffffffu;
  struct Slot {
    uint32_t hash;
    uint32_t number;  // kEmpty: an empty slot
  };

  static constexpr std::size_t kMoreWords = static_cast<std::size_t>(-1);
  // Where the last word of an entry of one or two words starts (blanks or
  // tabs between them, none before or after, no "#"); kMoreWords for any
  // other entry, and for some of these, which the entry rule then reads.
  static std::size_t LastOfAtMostTwoWords(std::string_view entry) {
    if (entry.size() <= 64) {
      // The characters below 0x24: blanks, tabs, other control characters,
      // "!", the double quote and "#": none in an entry of one word, and in
      // one of two words the one run of blanks and tabs between them.
      const uint64_t bits = CharactersBelow<0x24>(entry);
      if (bits == 0) return 0;
      if ((bits & 1) != 0) return kMoreWords;
      const auto first = static_cast<std::size_t>(std::countr_zero(bits));
      const uint64_t run = bits >> first;
      if ((run & (run + 1)) != 0) return kMoreWords;
      const std::size_t last = 64 - static_cast<std::size_t>(std::countl_zero(bits));
      if (last == entry.size()) return kMoreWords;
      for (std::size_t i = first; i < last; ++i) {
        if (!IsBlankOrTab(entry[i])) return kMoreWords;
      }
      return last;
    }
    if (IsWhiteSpace(entry.front()) || IsWhiteSpace(entry.back())) return kMoreWords;
    if (std::memchr(entry.data(), '#', entry.size()) != nullptr) return kMoreWords;
    std::size_t at = WordEnd(entry, 0);
    if (at == entry.size()) return 0;
    while (IsWhiteSpace(entry[at])) ++at;
    return WordEnd(entry, at) == entry.size() ? at : kMoreWords;
  }
  // A name's key in the filter: its end key, letter case not counting, and
  // its length (names that end alike mostly differ in length).
  static uint64_t FilterKey(uint64_t end_key, std::size_t length) { return end_key ^ length; }
  // Notes the name in marks when it is one of the hosts.
  void Note(std::string_view name, std::vector<char>& marks) const {
    const Slot& slot = slots_[SlotAt(Hash(name), name)];
    if (slot.number != kEmpty) marks[slot.number] = 1;
  }

  // Letter case does not change the hash.
  static uint32_t Hash(std::string_view text) {
    return static_cast<uint32_t>(WordHash(text, kCaseBits) >> 32);
  }
  // Where the slot is that holds the host, or the empty slot where it would
  // go.
  std::size_t SlotAt(uint32_t hash, std::string_view host) const;
  void Grow();
  // The filter holds the hosts' end keys, letter case not counting.
  void BuildFilter();

  std::vector<std::string_view> hosts_;  // by number
  std::vector<char> listed_;             // by number
  std::vector<Slot> slots_;              // open addressing, a power of two in size
  std::size_t mask_ = 0;
  EndKeyFilter filter_;  // empty until fed
};

}  // namespace tarvolin::core
