// An index of texts by their ends, for the hosts list's searches: the text of
// the smallest id that ends with a given text, or names it as a whole word,
// in a few binary searches whatever the number of texts.
//
// Every text sits in one of a few runs, each sorted by its end key (the last
// eight characters read backwards, core/end_key.h), so that the texts ending
// with a text of up to eight characters form one stretch of a run, and those
// ending with a longer text lie among the texts of one key. The texts of one
// key are put in full order (whole texts read backwards) only when a search
// first needs it; a search of a group of moderate size just looks at each. A
// minimum tree over each run gives a stretch's smallest id. A filter of the
// keys ever seen answers most searches for a text that nothing ends with
// before any run is looked at.
//
// A new or replaced text joins a short tail that searches look through one by
// one; a full tail becomes a run, and the last two runs are merged while the
// newer is at least half the size of the older, as a binary counter carries:
// a change costs a logarithmic number of steps over time, a search a few
// binary searches per run, whatever the number of texts. A text struck or
// replaced stays in its run's order (struck from its tree) until the index is
// built again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/end_key.h"

namespace tarvolin::core {

// The bytes that indexed texts lie in: two strings read as one, the first's
// bytes before the second's (a list's bytes read from a file, then the bytes
// it stored itself). Either may grow, but the bytes of every text ever put
// stay as they are while the index lives: a struck text keeps its place in
// its run's order, which later merges compare.
struct TextBytes {
  const std::string* first = nullptr;
  const std::string* second = nullptr;

  std::string_view At(uint32_t offset, uint32_t length) const {
    if (offset < first->size()) return std::string_view(*first).substr(offset, length);
    return std::string_view(*second).substr(offset - first->size(), length);
  }
};

// A text by its place in the bytes.
struct TextPlace {
  uint32_t offset = 0;
  uint32_t length = 0;
};

class SuffixIndex {
 public:
  // No id: nothing matched.
  static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

  // Indexes count texts, the text of id i at place_of(i).
  template <typename PlaceOf>
  SuffixIndex(TextBytes bytes, std::size_t count, PlaceOf&& place_of) : bytes_(bytes) {
    std::vector<Item> items(count);
    for (std::size_t i = 0; i < count; ++i)
      items[i] = MakeItem(static_cast<uint32_t>(i), place_of(i));
    Build(std::move(items));
  }

  // Many strikes leave ids that no text holds; then the owner builds the
  // index again, with its live texts numbered anew.
  bool Stale(std::size_t live) const { return fresh_ > 2 * live + 1024; }

  // The text of this id is now the one at place: a new id (above every id
  // put so far) or a new text for an id already indexed.
  void Put(uint32_t id, TextPlace place);
  // The id no longer has a text.
  void Strike(uint32_t id);

  // The smallest id of a text that ends with text, or (whole word) ends with
  // it after a blank or a tab, or is it; kNone when none. The text holds no
  // NUL character.
  uint32_t First(std::string_view text, bool whole_word);

 private:
  // A text by place, with its key and id.
  struct Item {
    uint64_t key;
    uint32_t offset;
    uint32_t length;
    uint32_t id;
    uint32_t next;  // the four characters before the key's (NextFour)
  };
  struct Run {
    std::vector<Item> items;     // by key; the items of a refined key in full order
    std::vector<uint32_t> tree;  // tree[n + k]: id of items[k], kNone once struck
    std::vector<bool> refined;   // refined[k]: items[k] starts a key put in full order
    // The keys again, close together, and every kStride-th of them: a search
    // for a key reads few places of memory.
    std::vector<uint64_t> keys;
    std::vector<uint64_t> sample;
  };

  Item MakeItem(uint32_t id, TextPlace place) const {
    const std::string_view text = bytes_.At(place.offset, place.length);
    return {EndKey(text), place.offset, place.length, id, NextFour(text)};
  }
  void Build(std::vector<Item> items);
  std::string_view Text(const Item& item) const { return bytes_.At(item.offset, item.length); }

  static bool Live(const Run& run, std::size_t k) {
    return run.tree[run.items.size() + k] != kNone;
  }
  static void SetLeaf(Run& run, std::size_t k, uint32_t id);
  static void RadixSort(std::vector<Item>& items);
  static uint32_t RangeMin(const Run& run, std::size_t lo, std::size_t hi);

  void Seal(std::size_t r);
  void KnowWhere();
  void Flush();
  bool Before(const Item& x, const Item& y) const;
  void MergeLastTwo();
  void Refine(std::size_t r, std::size_t lo, std::size_t hi);
  uint32_t FirstOf(std::string_view suffix, bool exact);
  uint32_t FirstInRun(std::size_t r, std::string_view suffix, uint64_t key, bool exact);
  void NoteKey(uint64_t key);

  TextBytes bytes_;
  std::vector<Run> runs_;  // sizes falling from the first to the last
  uint32_t fresh_ = 0;     // ids from here on were never in the index
  bool where_ready_ = false;
  std::vector<uint64_t> where_;  // id -> run << 32 | place in the run; see KnowWhere
  EndKeyFilter keys_seen_;       // every key ever put; see NoteKey
  std::vector<Item> tail_;       // put since the last flush, in no order
  std::size_t keys_noted_ = 0;
};

}  // namespace tarvolin::core
