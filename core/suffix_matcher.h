// Which of a set of texts other texts end with, found by feeding those other
// texts through once.
//
// The bookmark imports check thousands of host names against a hosts list
// that may hold hundreds of thousands of entries. Asking the list for each
// name would first build the list's search index; feeding the list's
// entries through a matcher of the names costs one look at each entry's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/end_key.h"

namespace tarvolin::core {

class SuffixMatcher {
 public:
  // Room for count texts of bytes characters in all.
  void Reserve(std::size_t count, std::size_t bytes);

  // Adds a text to look for: not empty, without NUL characters. Returns its
  // number; the same text added again has the same number.
  std::size_t Add(std::string_view text);

  // Finds every added text that text ends with (whole characters, letter
  // case counting). Texts added later are not looked for in it.
  void Feed(std::string_view text) {
    if (texts_.empty()) return;
    const uint64_t key = EndKey(text);
    // Every added text of seven characters or more that text ends with
    // shares its last seven: most fed texts stop at this one test.
    if (text.size() >= kNear && near_.MayHold(NearValue(key))) FeedNear(key, text);
    // A shorter text that text ends with is the key of text's last characters.
    for (unsigned bits = short_lengths_ & ((1u << kNear) - 1); bits != 0; bits &= bits - 1) {
      const auto m = static_cast<std::size_t>(__builtin_ctz(bits));
      if (m > text.size()) break;
      const uint64_t end = EndKeyOfLast(key, m);
      if (own_.MayHold(end)) FeedShort(end, m);
    }
  }

  // Whether some text fed so far ended with the added text of this number.
  bool Found(std::size_t number) const { return found_[number] != 0; }

  // Appends to numbers the number of every added text that text ends with,
  // as Feed would find them, without counting them found.
  void EndsOf(std::string_view text, std::vector<uint32_t>& numbers);

 private:
  static constexpr uint32_t kNone = 0xffffffffu;

  // The filters note two values of each text: the near value of its last
  // seven characters (texts of seven or more), and a value of its own: a
  // text shorter than eight its key, one of eight to eleven its key marked
  // as such, and a longer one its key with the four characters before it.
  static constexpr std::size_t kNear = 7;
  static uint64_t NearValue(uint64_t key) {
    return EndKeyOfLast(key, kNear) ^ 0x5bd1e9955bd1e995ull;
  }
  static uint64_t MiddleValue(uint64_t key) { return key ^ 0x2127599bf4325c37ull; }
  static uint64_t LongValue(uint64_t key, uint32_t next_four) {
    return key ^ (uint64_t{next_four} * 0xc2b2ae3d27d4eb4full);
  }
  // Spreads a key or hash over all bits, the high ones picking a slot.
  static uint64_t Spread(uint64_t value) { return value * 0x9e3779b97f4a7c15ull; }

  // An added text. Those of eight characters or more are found by their last
  // eight (the key): the texts of one key form a chain, and each keeps the
  // four characters before its key (next, masked to those it has) to pass
  // over most of the others without reading them.
  struct Text {
    uint32_t offset;  // in arena_
    uint32_t length;
    uint32_t next;
    uint32_t mask;
    uint32_t chain;  // the next text of the same key, kNone at the end
  };
  // What a key stands for: a short text (fewer than eight characters, which
  // its key holds whole), a chain of longer texts, or, once a chain grows
  // long, a group that is searched by the lengths of its texts.
  enum class Kind : uint16_t { kShort, kChain, kGroup };
  struct KeySlot {
    uint64_t key;
    uint32_t what;  // kNone: an empty slot
    Kind kind;
    uint16_t chain_length;
  };
  struct HashSlot {  // the whole-text hashes, for Add and for the groups
    uint32_t hash;
    uint32_t number;  // kNone: an empty slot
  };
  // The lengths of a group's texts, each once, rising.
  using Group = std::vector<uint32_t>;

  void Mark(uint32_t number) {
    if (collect_ != nullptr) {
      collect_->push_back(number);
    } else {
      found_[number] = 1;
    }
  }
  std::string_view TextOf(uint32_t number) const {
    return std::string_view(arena_).substr(texts_[number].offset, texts_[number].length);
  }
  // A filter of values: two bits of one word per value noted. A value
  // whose bits are not both set was never noted.
  class Filter {
   public:
    // Empties the filter, with about bits_per_value bits for each of count
    // values to come.
    void Reset(std::size_t count, std::size_t bits_per_value);
    std::size_t Bits() const { return 64 * words_.size(); }
    bool MayHold(uint64_t value) const {
      const uint64_t spread = Spread(value);
      const uint64_t bits = BitsOf(spread);
      return (words_[spread >> shift_] & bits) == bits;
    }
    void Note(uint64_t value) {
      const uint64_t spread = Spread(value);
      words_[spread >> shift_] |= BitsOf(spread);
    }

   private:
    static uint64_t BitsOf(uint64_t spread) {
      return (uint64_t{1} << ((spread >> 20) & 63)) | (uint64_t{1} << ((spread >> 26) & 63));
    }
    std::vector<uint64_t> words_;  // a power of two of them
    int shift_ = 64;               // 64 - log2 of their number
  };
  void NoteText(uint32_t number);
  void NoteText(uint32_t number, uint64_t key);  // key: EndKey of its text
  // Rebuilds the filters with room for count texts.
  void GrowFilters(std::size_t count);
  KeySlot& KeySlotOf(uint64_t key);
  const KeySlot* FindKey(uint64_t key) const;
  void FeedNear(uint64_t key, std::string_view text);
  void FeedKey(uint64_t key, std::string_view text);
  // Marks the text of this length whose key is end.
  void FeedShort(uint64_t end, std::size_t length);
  HashSlot& HashSlotOf(uint32_t hash, std::string_view text);
  // Resize the tables to at least this many slots, keeping what they hold.
  void GrowKeys(std::size_t size);
  void GrowHashes(std::size_t size);
  void MakeGroup(KeySlot& slot);
  void FeedChain(uint32_t head, std::string_view text);
  void FeedGroup(const Group& group, std::string_view text);

  std::string arena_;
  std::vector<Text> texts_;
  std::vector<char> found_;
  std::vector<Group> groups_;
  std::vector<KeySlot> keys_;  // open addressing, a power of two in size
  std::size_t keys_used_ = 0;
  int keys_shift_ = 64;  // 64 - log2 of its size
  // The near values (kept small, as every fed text is tested against it),
  // and the texts' own values.
  Filter near_;
  Filter own_;
  std::vector<HashSlot> hashes_;  // open addressing, a power of two in size
  int hashes_shift_ = 64;
  unsigned short_lengths_ = 0;                // bit m: some text has m < 8 characters
  std::vector<uint32_t>* collect_ = nullptr;  // see EndsOf
};

}  // namespace tarvolin::core
