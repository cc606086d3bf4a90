#include "core/entry_list.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <utility>

#include "core/end_key.h"

namespace tarvolin::core {

namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
constexpr uint64_t kNowhere = std::numeric_limits<uint64_t>::max();
constexpr uint64_t kInTail = kNowhere - 1;

// Below this many entries a search walks the list; the index is not worth it.
constexpr std::size_t kLinearBelow = 64;

// Compares a and b read backwards (last character first), over at most limit
// characters of each.
int CompareBackwards(std::string_view a, std::string_view b,
                     std::size_t limit = std::numeric_limits<std::size_t>::max()) {
  const std::size_t na = std::min(a.size(), limit);
  const std::size_t nb = std::min(b.size(), limit);
  const std::size_t n = std::min(na, nb);
  const char* pa = a.data() + a.size();
  const char* pb = b.data() + b.size();
  for (std::size_t k = 1; k <= n; ++k) {
    const auto ca = static_cast<unsigned char>(pa[-static_cast<std::ptrdiff_t>(k)]);
    const auto cb = static_cast<unsigned char>(pb[-static_cast<std::ptrdiff_t>(k)]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (na == nb) return 0;
  return na < nb ? -1 : 1;
}

bool MatchesAt(std::string_view trimmed, std::string_view text, bool whole_word) {
  if (!trimmed.ends_with(text)) return false;
  if (!whole_word) return true;
  const std::size_t start = trimmed.size() - text.size();
  return start == 0 || trimmed[start - 1] == ' ' || trimmed[start - 1] == '\t';
}

}  // namespace

std::string_view TrimBlanksAtEnds(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// The suffix index. Every entry's trimmed text sits in one of a few runs,
// each sorted by its last eight characters read backwards (the key), so that
// the entries ending with a text of up to eight characters form one stretch
// of a run, and those ending with a longer text lie among the entries of one
// key. The entries of one key are put in full order (whole texts read
// backwards) only when a search first needs it; a search of a group of
// moderate size just looks at each. A minimum tree over each run gives a
// stretch's entry that comes first in the list (the smallest id, ids rising
// in list order). A filter of the keys ever seen answers most searches for a
// text that no entry ends with before any run is looked at.
//
// A new or replaced entry joins a short tail that searches look through one
// by one; a full tail becomes a run, and the last two runs are merged while
// the newer is at least half the size of the older, as a binary counter
// carries: a change costs a logarithmic number of steps over time, a search a
// few binary searches per run, whatever the list's length. An entry removed
// or replaced is struck from its run; its old text stays in the arena, and in
// the run's order, until the arena is packed, which drops the index.
class EntryList::Index {
 public:
  // Needs the list's ids to be 0..n-1 in list order.
  explicit Index(const EntryList& list) : list_(list) {
    const std::size_t n = list.slots_.size();
    Run run;
    run.items.resize(n);
    for (std::size_t i = 0; i < n; ++i)
      run.items[i] = MakeItem(static_cast<uint32_t>(i), list.slots_[i]);
    RadixSort(run.items);
    keys_noted_ = n;
    std::size_t bits = 1024;
    while (bits < 8 * n) bits <<= 1;
    keys_seen_.assign(bits, false);
    for (const Item& item : run.items) keys_seen_[KeyBit(item.key, bits)] = true;
    runs_.push_back(std::move(run));
    fresh_ = static_cast<uint32_t>(n);
    Seal(0);
  }

  // Many removals leave ids that no entry holds; then a rebuild renumbers.
  bool Stale() const { return fresh_ > 2 * list_.Count() + 1024; }

  // The entry with this id now holds the text of slot: it is new, or it
  // replaces the entry's earlier text.
  void Put(uint32_t id, const Slot& slot) {
    if (id < fresh_) {
      Strike(id);
    } else {
      fresh_ = id + 1;
      if (where_ready_) where_.resize(fresh_, kNowhere);
    }
    const Item item = MakeItem(id, slot);
    NoteKey(item.key);
    tail_.push_back(item);
    if (where_ready_) where_[id] = kInTail;
    if (tail_.size() >= kTail) Flush();
  }

  void Strike(uint32_t id) {
    KnowWhere();
    if (id >= where_.size() || where_[id] == kNowhere) return;
    if (where_[id] == kInTail) {
      const auto it = std::find_if(tail_.begin(), tail_.end(),
                                   [id](const Item& item) { return item.id == id; });
      *it = tail_.back();
      tail_.pop_back();
      where_[id] = kNowhere;
      return;
    }
    Run& run = runs_[where_[id] >> 32];
    SetLeaf(run, where_[id] & 0xffffffffu, kNone);
    where_[id] = kNowhere;
  }

  // The smallest id of an entry whose trimmed text ends with text, or (whole
  // word) ends with it after a blank or a tab, or is it. The text holds no
  // NUL character.
  uint32_t First(std::string_view text, bool whole_word) {
    if (!whole_word) return FirstOf(text, false);
    return std::min({FirstOf(text, /*exact=*/true), FirstOf(std::string(" ").append(text), false),
                     FirstOf(std::string("\t").append(text), false)});
  }

  std::size_t Bytes() const {
    std::size_t bytes = where_.capacity() * sizeof(uint64_t) + runs_.capacity() * sizeof(Run) +
                        keys_seen_.capacity() / 8 + tail_.capacity() * sizeof(Item);
    for (const Run& run : runs_) {
      bytes += run.items.capacity() * sizeof(Item) + run.tree.capacity() * sizeof(uint32_t) +
               run.refined.capacity() / 8 +
               (run.keys.capacity() + run.sample.capacity()) * sizeof(uint64_t);
    }
    return bytes;
  }

 private:
  // An entry's trimmed text, by place in the stored bytes, its key and id.
  struct Item {
    uint64_t key;
    uint32_t offset;
    uint32_t length;
    uint32_t id;
    uint32_t next;  // the four characters before the key's (see Next)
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
  static constexpr std::size_t kStride = 32;

  // Groups of one key up to this size are searched item by item.
  static constexpr std::size_t kLookAtEach = 512;
  // Items put one at a time gather in a tail of up to this many, searched
  // one by one, before they become a run.
  static constexpr std::size_t kTail = 32;

  // See EndKey: integer order is CompareBackwards order over the last eight
  // characters.
  static uint64_t Key(std::string_view text) { return EndKey(text); }

  // The ninth to twelfth characters from the end, packed as Key packs
  // its eight: the entries of one key mostly differ there.
  static uint32_t Next(std::string_view text) {
    if (text.size() <= 8) return 0;
    return static_cast<uint32_t>(Key(text.substr(0, text.size() - 8)) >> 32);
  }

  Item MakeItem(uint32_t id, const Slot& slot) const {
    const std::string_view stored = list_.Bytes(slot.offset, slot.length);
    const std::string_view trimmed = TrimBlanks(stored);
    const auto offset = trimmed.empty()
                            ? slot.offset
                            : static_cast<uint32_t>(slot.offset + (trimmed.data() - stored.data()));
    return {Key(trimmed), offset, static_cast<uint32_t>(trimmed.size()), id, Next(trimmed)};
  }

  std::string_view Text(const Item& item) const { return list_.Bytes(item.offset, item.length); }

  static bool Live(const Run& run, std::size_t k) {
    return run.tree[run.items.size() + k] != kNone;
  }

  static void SetLeaf(Run& run, std::size_t k, uint32_t id) {
    std::size_t node = run.items.size() + k;
    run.tree[node] = id;
    // Above a node that keeps its value, nothing changes.
    for (node >>= 1; node >= 1; node >>= 1) {
      const uint32_t least = std::min(run.tree[2 * node], run.tree[2 * node + 1]);
      if (run.tree[node] == least) break;
      run.tree[node] = least;
    }
  }

  // A stable sort by key, eleven bits at a time from the lowest, passing
  // over the digits that every key shares.
  static void RadixSort(std::vector<Item>& items) {
    constexpr int kBits = 11;
    constexpr int kPasses = (64 + kBits - 1) / kBits;
    constexpr std::size_t kDigits = std::size_t{1} << kBits;
    const std::size_t n = items.size();
    if (n < 256) {
      std::stable_sort(items.begin(), items.end(),
                       [](const Item& a, const Item& b) { return a.key < b.key; });
      return;
    }
    std::vector<uint32_t> counts(kPasses * kDigits);
    for (const Item& item : items) {
      for (int pass = 0; pass < kPasses; ++pass) {
        ++counts[pass * kDigits + ((item.key >> (pass * kBits)) & (kDigits - 1))];
      }
    }
    std::vector<Item> scratch(n);
    Item* from = items.data();
    Item* to = scratch.data();
    for (int pass = 0; pass < kPasses; ++pass) {
      uint32_t* count = counts.data() + pass * kDigits;
      const int shift = pass * kBits;
      if (count[(from[0].key >> shift) & (kDigits - 1)] == n) continue;
      uint32_t sum = 0;
      for (std::size_t d = 0; d < kDigits; ++d) {
        const uint32_t here = count[d];
        count[d] = sum;
        sum += here;
      }
      for (std::size_t k = 0; k < n; ++k) {
        to[count[(from[k].key >> shift) & (kDigits - 1)]++] = from[k];
      }
      std::swap(from, to);
    }
    if (from != items.data()) std::copy(from, from + n, items.data());
  }

  // Builds the run's tree with every item live.
  void Seal(std::size_t r) {
    Run& run = runs_[r];
    const std::size_t n = run.items.size();
    run.tree.assign(2 * n, kNone);
    for (std::size_t k = 0; k < n; ++k) run.tree[n + k] = run.items[k].id;
    for (std::size_t k = n; k-- > 1;) run.tree[k] = std::min(run.tree[2 * k], run.tree[2 * k + 1]);
    run.refined.assign(n, false);
    run.keys.resize(n);
    for (std::size_t k = 0; k < n; ++k) run.keys[k] = run.items[k].key;
    run.sample.clear();
    for (std::size_t k = 0; k < n; k += kStride) run.sample.push_back(run.keys[k]);
    if (where_ready_) {
      for (std::size_t k = 0; k < n; ++k)
        where_[run.items[k].id] = (static_cast<uint64_t>(r) << 32) | k;
    }
  }

  // Where each live id lies: made when a strike first needs it, then kept.
  void KnowWhere() {
    if (where_ready_) return;
    where_.assign(fresh_, kNowhere);
    for (std::size_t r = 0; r < runs_.size(); ++r) {
      const Run& run = runs_[r];
      for (std::size_t k = 0; k < run.items.size(); ++k) {
        if (Live(run, k)) where_[run.items[k].id] = (static_cast<uint64_t>(r) << 32) | k;
      }
    }
    for (const Item& item : tail_) where_[item.id] = kInTail;
    where_ready_ = true;
  }

  // Turns the newest items into a run in full order and merges as a binary
  // counter carries.
  void Flush() {
    Run run;
    run.items = std::move(tail_);
    tail_.clear();
    std::sort(run.items.begin(), run.items.end(),
              [this](const Item& x, const Item& y) { return Before(x, y); });
    runs_.push_back(std::move(run));
    bool merged = false;
    while (runs_.size() >= 2 &&
           runs_[runs_.size() - 2].items.size() <= 2 * runs_.back().items.size()) {
      MergeLastTwo();
      merged = true;
    }
    if (!merged) {
      Seal(runs_.size() - 1);
      Run& last = runs_.back();
      for (std::size_t k = 0; k < last.items.size(); ++k) {
        if (k == 0 || last.items[k].key != last.items[k - 1].key) last.refined[k] = true;
      }
    }
  }

  // Full order: whole texts read backwards, then ids.
  bool Before(const Item& x, const Item& y) const {
    if (x.key != y.key) return x.key < y.key;
    if (x.next != y.next) return x.next < y.next;
    const int c = CompareBackwards(Text(x), Text(y));
    return c != 0 ? c < 0 : x.id < y.id;
  }

  // Merges the last run into the one before it, key by key, leaving struck
  // items out. The items of a key that both runs hold in full order stay in
  // full order.
  void MergeLastTwo() {
    Run newer = std::move(runs_.back());
    runs_.pop_back();
    Run& older = runs_.back();
    // The newest run may not be sealed yet: then its items are all live and
    // in full order.
    const bool newer_sealed = !newer.tree.empty();
    std::vector<Item> merged;
    merged.reserve(older.items.size() + newer.items.size());
    std::vector<std::size_t> refined_starts;
    std::vector<Item> from_older, from_newer;

    // Takes the live items of the key starting at k; tells whether they are
    // in full order.
    const auto take = [](const Run& run, bool sealed, std::size_t& k, std::vector<Item>& out) {
      out.clear();
      const std::size_t start = k;
      const uint64_t key = run.items[k].key;
      for (; k < run.items.size() && run.items[k].key == key; ++k) {
        if (!sealed || Live(run, k)) out.push_back(run.items[k]);
      }
      return !sealed || run.refined[start] || out.size() <= 1;
    };
    const auto put = [&](const std::vector<Item>& items, bool in_order) {
      if (items.empty()) return;
      if (in_order && items.size() > 1) refined_starts.push_back(merged.size());
      merged.insert(merged.end(), items.begin(), items.end());
    };

    std::size_t a = 0, b = 0;
    while (a < older.items.size() || b < newer.items.size()) {
      const bool older_first = b == newer.items.size() ||
                               (a < older.items.size() && older.items[a].key < newer.items[b].key);
      const bool newer_first = a == older.items.size() ||
                               (b < newer.items.size() && newer.items[b].key < older.items[a].key);
      if (older_first) {
        const bool in_order = take(older, true, a, from_older);
        put(from_older, in_order);
      } else if (newer_first) {
        const bool in_order = take(newer, newer_sealed, b, from_newer);
        put(from_newer, in_order);
      } else {
        const bool older_in_order = take(older, true, a, from_older);
        const bool newer_in_order = take(newer, newer_sealed, b, from_newer);
        if (older_in_order && newer_in_order) {
          std::vector<Item> both;
          both.reserve(from_older.size() + from_newer.size());
          std::merge(from_older.begin(), from_older.end(), from_newer.begin(), from_newer.end(),
                     std::back_inserter(both),
                     [this](const Item& x, const Item& y) { return Before(x, y); });
          put(both, true);
        } else {
          from_older.insert(from_older.end(), from_newer.begin(), from_newer.end());
          put(from_older, false);
        }
      }
    }
    older.items = std::move(merged);
    Seal(runs_.size() - 1);
    for (const std::size_t start : refined_starts) older.refined[start] = true;
  }

  // Puts the items [lo, hi) of one key in full order, struck ones included.
  void Refine(std::size_t r, std::size_t lo, std::size_t hi) {
    Run& run = runs_[r];
    const std::size_t n = run.items.size();
    std::vector<std::pair<Item, bool>> group;
    group.reserve(hi - lo);
    for (std::size_t k = lo; k < hi; ++k) group.emplace_back(run.items[k], Live(run, k));
    std::sort(group.begin(), group.end(),
              [this](const auto& x, const auto& y) { return Before(x.first, y.first); });
    for (std::size_t k = lo; k < hi; ++k) {
      const auto& [item, live] = group[k - lo];
      run.items[k] = item;
      run.tree[n + k] = live ? item.id : kNone;
      if (live && where_ready_) where_[item.id] = (static_cast<uint64_t>(r) << 32) | k;
    }
    for (std::size_t l = (n + lo) >> 1, h = (n + hi - 1) >> 1; l >= 1; l >>= 1, h >>= 1) {
      for (std::size_t k = l; k <= h; ++k)
        run.tree[k] = std::min(run.tree[2 * k], run.tree[2 * k + 1]);
      if (l == 1) break;
    }
    run.refined[lo] = true;
  }

  static uint32_t RangeMin(const Run& run, std::size_t lo, std::size_t hi) {
    uint32_t best = kNone;
    const std::size_t n = run.items.size();
    for (lo += n, hi += n; lo < hi; lo >>= 1, hi >>= 1) {
      if (lo & 1) best = std::min(best, run.tree[lo++]);
      if (hi & 1) best = std::min(best, run.tree[--hi]);
    }
    return best;
  }

  // The first live id of the index whose trimmed text ends with suffix, or
  // (exact) is it. An entry that matches a suffix of eight characters or
  // more, or matches exactly, has the suffix's key: when no entry ever had
  // it, there is nothing to look for.
  uint32_t FirstOf(std::string_view suffix, bool exact) {
    const uint64_t key = Key(suffix);
    if ((exact || suffix.size() >= 8) && !MayHoldKey(key)) return kNone;
    uint32_t best = kNone;
    for (std::size_t r = 0; r < runs_.size(); ++r) {
      // A run whose first entry comes after the best so far cannot improve it.
      if (runs_[r].tree.size() > 1 && runs_[r].tree[1] >= best) continue;
      best = std::min(best, FirstInRun(r, suffix, key, exact));
    }
    // The newest items, one by one: the first min(8, size) characters must
    // agree with the key's, and the length must allow the suffix.
    const std::size_t m = suffix.size();
    const uint64_t mask = m >= 8 ? ~uint64_t{0} : ~(~uint64_t{0} >> (8 * m));
    for (const Item& item : tail_) {
      if (item.id >= best || ((item.key ^ key) & mask) != 0) continue;
      if (exact ? item.length != m : item.length < m) continue;
      const std::string_view text = Text(item);
      if (exact ? text == suffix : text.ends_with(suffix)) best = item.id;
    }
    return best;
  }

  // The keys ever put in the index, as bits of a filter: a clear bit means no
  // entry has that key. Grown, and filled again, as the index grows.
  static std::size_t KeyBit(uint64_t key, std::size_t bits) {
    return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ull) >> 20) & (bits - 1);
  }
  bool MayHoldKey(uint64_t key) const { return keys_seen_[KeyBit(key, keys_seen_.size())]; }
  void NoteKey(uint64_t key) {
    if (keys_seen_.size() < 4 * ++keys_noted_) {
      std::size_t bits = 1024;
      while (bits < 8 * keys_noted_) bits <<= 1;
      keys_seen_.assign(bits, false);
      for (const Run& run : runs_) {
        for (const Item& item : run.items) keys_seen_[KeyBit(item.key, bits)] = true;
      }
      for (const Item& item : tail_) keys_seen_[KeyBit(item.key, bits)] = true;
    }
    keys_seen_[KeyBit(key, keys_seen_.size())] = true;
  }

  // The first live id of run r whose trimmed text ends with suffix, or
  // (exact) is it.
  uint32_t FirstInRun(std::size_t r, std::string_view suffix, uint64_t key, bool exact) {
    Run& run = runs_[r];
    // The place of the first item whose key is not below k.
    const auto at = [&run](uint64_t k) {
      const std::size_t j = static_cast<std::size_t>(
          std::lower_bound(run.sample.begin(), run.sample.end(), k) - run.sample.begin());
      const std::size_t from = j == 0 ? 0 : (j - 1) * kStride + 1;
      const std::size_t to = j < run.sample.size() ? j * kStride : run.keys.size();
      return static_cast<std::size_t>(
          std::lower_bound(run.keys.begin() + static_cast<std::ptrdiff_t>(from),
                           run.keys.begin() + static_cast<std::ptrdiff_t>(to), k) -
          run.keys.begin());
    };
    if (!exact && suffix.size() <= 8) {
      // Every item whose key starts with the suffix's characters ends with
      // them: a shorter text has a zero byte there, which no suffix holds.
      const uint64_t rest = suffix.size() == 8 ? 0 : ~uint64_t{0} >> (8 * suffix.size());
      const std::size_t lo = at(key);
      const std::size_t hi = (key | rest) == ~uint64_t{0} ? run.items.size() : at((key | rest) + 1);
      return RangeMin(run, lo, hi);
    }
    const std::size_t lo = at(key);
    // Most keys have few items: their end is found by stepping over them,
    // close by in memory, rather than by a second search.
    std::size_t hi = lo;
    while (hi < run.keys.size() && hi - lo < kStride && run.keys[hi] == key) ++hi;
    if (hi - lo == kStride) hi = key == ~uint64_t{0} ? run.items.size() : at(key + 1);
    if (hi - lo <= kLookAtEach) {
      // Items whose next characters differ from the suffix's are passed
      // over without reading their texts.
      const std::size_t more = std::min<std::size_t>(suffix.size() > 8 ? suffix.size() - 8 : 0, 4);
      const uint32_t mask = more == 0 ? 0 : ~uint32_t{0} << (32 - 8 * more);
      const uint32_t next = Next(suffix) & mask;
      uint32_t best = kNone;
      for (std::size_t k = lo; k < hi; ++k) {
        const Item& item = run.items[k];
        if ((item.next & mask) != next || item.id >= best || !Live(run, k)) continue;
        if (exact ? item.length != suffix.size() : item.length < suffix.size()) continue;
        const std::string_view text = Text(item);
        if (exact ? text == suffix : text.ends_with(suffix)) best = item.id;
      }
      return best;
    }
    if (!run.refined[lo]) Refine(r, lo, hi);
    const std::size_t limit = exact ? std::numeric_limits<std::size_t>::max() : suffix.size();
    const auto first = run.items.begin() + static_cast<std::ptrdiff_t>(lo);
    const auto last = run.items.begin() + static_cast<std::ptrdiff_t>(hi);
    const auto from = std::partition_point(first, last, [&](const Item& item) {
      return CompareBackwards(Text(item), suffix, limit) < 0;
    });
    const auto to = std::partition_point(from, last, [&](const Item& item) {
      return CompareBackwards(Text(item), suffix, limit) == 0;
    });
    return RangeMin(run, static_cast<std::size_t>(from - run.items.begin()),
                    static_cast<std::size_t>(to - run.items.begin()));
  }

  const EntryList& list_;
  std::vector<Run> runs_;  // sizes falling from the first to the last
  uint32_t fresh_ = 0;     // ids from here on were never in the index
  bool where_ready_ = false;
  std::vector<uint64_t> where_;  // id -> run << 32 | place in the run; kNowhere
  std::vector<bool> keys_seen_;  // see NoteKey
  std::vector<Item> tail_;       // put since the last flush, in no order
  std::size_t keys_noted_ = 0;
};

void EntryList::Reindex() const {
  index_.reset();
  ids_.resize(slots_.size());
  for (std::size_t i = 0; i < ids_.size(); ++i) ids_[i] = static_cast<uint32_t>(i);
  next_id_ = static_cast<uint32_t>(ids_.size());
  index_ = std::make_unique<Index>(*this);
}

void EntryList::DropIndex() {
  index_.reset();
  ids_.clear();
}

EntryList::EntryList() = default;
EntryList::~EntryList() = default;

std::string EntryList::At(std::size_t i) const {
  std::string text(Stored(i));
  if (slots_[i].filled && text.size() < kFillWidth) text.resize(kFillWidth, ' ');
  return text;
}

EntryList::Slot EntryList::Store(std::string_view text, bool filled) {
  if (filled) {
    // Trailing blanks of a short line are indistinguishable from the fill.
    if (text.size() < kFillWidth) {
      const auto last = text.find_last_not_of(' ');
      text = text.substr(0, last == std::string_view::npos ? 0 : last + 1);
    } else {
      filled = false;  // a long line is kept whole, never cut
    }
  }
  const std::size_t length = text.size();
  // A text from within the kept read bytes stays where it lies.
  const auto at = reinterpret_cast<std::uintptr_t>(text.data());
  const auto kept = reinterpret_cast<std::uintptr_t>(kept_.data());
  if (!kept_.empty() && at >= kept && at + length <= kept + kept_.size()) {
    return Slot{static_cast<uint32_t>(at - kept), static_cast<uint32_t>(length), filled ? 1u : 0u};
  }
  const std::size_t offset = kept_.size() + arena_.size();
  if (offset + length > std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("hosts list too large");
  }
  arena_.append(text);
  return Slot{static_cast<uint32_t>(offset), static_cast<uint32_t>(length), filled ? 1u : 0u};
}

void EntryList::Release(const Slot& slot) {
  garbage_ += slot.length;
  const std::size_t stored = kept_.size() + arena_.size();
  if (garbage_ > (1u << 20) && garbage_ * 2 > stored) {
    std::string packed;
    packed.reserve(stored - std::min(garbage_, stored));
    for (Slot& s : slots_) {
      const auto offset = static_cast<uint32_t>(packed.size());
      packed.append(Bytes(s.offset, s.length));
      s.offset = offset;
    }
    kept_.clear();
    kept_.shrink_to_fit();
    arena_ = std::move(packed);
    garbage_ = 0;
    DropIndex();  // it refers to the old places
  }
}

long EntryList::Position(uint32_t id) const {
  const auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
  if (it == ids_.end() || *it != id) return -1;
  return static_cast<long>(it - ids_.begin());
}

void EntryList::Push(Slot slot) {
  slots_.push_back(slot);
  if (index_) {
    ids_.push_back(next_id_);
    index_->Put(next_id_++, slot);
  }
}

void EntryList::Append(std::string_view text) {
  Push(Store(text, false));
  if (observer_) observer_->OnAppended(slots_.size() - 1, 1);
}

void EntryList::AppendFilledSlowly(std::string_view text) { Push(Store(text, true)); }

void EntryList::NotifyAppended(std::size_t first) {
  loose_.clear();
  loose_.shrink_to_fit();
  if (observer_ && first < slots_.size()) observer_->OnAppended(first, slots_.size() - first);
}

std::string_view EntryList::KeepReadBytes(std::string bytes) {
  if (!slots_.empty() || bytes.size() >= std::numeric_limits<uint32_t>::max()) {
    loose_ = std::move(bytes);
    return loose_;
  }
  // Nothing refers to the stored bytes of an empty list but the index.
  DropIndex();
  arena_.clear();
  arena_.shrink_to_fit();
  garbage_ = 0;
  kept_ = std::move(bytes);
  return kept_;
}

void EntryList::TakeEntries(EntryList& from) {
  // An index refers to its own list: neither keeps one.
  DropIndex();
  from.DropIndex();
  std::swap(kept_, from.kept_);
  std::swap(loose_, from.loose_);
  std::swap(arena_, from.arena_);
  std::swap(garbage_, from.garbage_);
  std::swap(slots_, from.slots_);
  std::swap(next_id_, from.next_id_);
  from.kept_.clear();
  from.loose_.clear();
  from.arena_.clear();
  from.garbage_ = 0;
  from.slots_.clear();
  from.next_id_ = 0;
}

void EntryList::Reserve(std::size_t count, std::size_t bytes) {
  slots_.reserve(slots_.size() + count);
  arena_.reserve(arena_.size() + bytes);
}

void EntryList::AppendAll(const std::vector<std::string>& texts) {
  if (texts.empty()) return;
  const std::size_t first = slots_.size();
  for (const auto& t : texts) Push(Store(t, false));
  NotifyAppended(first);
}

void EntryList::Replace(std::size_t i, std::string_view text) {
  const Slot old = slots_[i];
  slots_[i] = Store(text, false);
  if (index_) index_->Put(ids_[i], slots_[i]);
  Release(old);
  if (observer_) observer_->OnReplaced(i);
}

void EntryList::Remove(std::size_t i) {
  const Slot old = slots_[i];
  if (index_) {
    index_->Strike(ids_[i]);
    ids_.erase(ids_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(i));
  Release(old);
  if (observer_) observer_->OnRemoved(i);
}

void EntryList::Clear() {
  slots_.clear();
  kept_.clear();
  kept_.shrink_to_fit();
  arena_.clear();
  arena_.shrink_to_fit();
  garbage_ = 0;
  next_id_ = 0;
  DropIndex();
  if (observer_) observer_->OnReset();
}

long EntryList::FindLinear(std::string_view text, bool whole_word) const {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (MatchesAt(TrimmedAt(i), text, whole_word)) return static_cast<long>(i);
  }
  return -1;
}

long EntryList::FindEntry(std::string_view text) const {
  if (TrimBlanks(text).empty() || text.back() == ' ') return -1;
  // The index leans on texts without NUL characters.
  if (slots_.size() < kLinearBelow || text.find('\0') != std::string_view::npos) {
    return FindLinear(text, false);
  }
  if (!index_ || index_->Stale()) Reindex();
  const uint32_t id = index_->First(text, false);
  return id == kNone ? -1 : Position(id);
}

long EntryList::FindWholeWord(std::string_view text) const {
  if (TrimBlanks(text).empty() || text.back() == ' ') return -1;
  if (slots_.size() < kLinearBelow || text.find('\0') != std::string_view::npos) {
    return FindLinear(text, true);
  }
  if (!index_ || index_->Stale()) Reindex();
  const uint32_t id = index_->First(text, true);
  return id == kNone ? -1 : Position(id);
}

std::size_t EntryList::MemoryBytes() const {
  return kept_.capacity() + arena_.capacity() + slots_.capacity() * sizeof(Slot) +
         ids_.capacity() * sizeof(uint32_t) + (index_ ? index_->Bytes() : 0);
}

}  // namespace tarvolin::core
