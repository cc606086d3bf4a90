#include "core/entry_list.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

namespace tarvolin::core {

namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
constexpr uint64_t kNowhere = std::numeric_limits<uint64_t>::max();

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

std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// The suffix index. Every entry's trimmed text sits in one of a few sorted
// runs, each ordered by the text read backwards, so that the entries ending
// with a text form one stretch of each run; a minimum tree over each run
// gives the stretch's entry that comes first in the list (the smallest id,
// ids rising in list order). A change adds a run of one, and the last two
// runs are merged while the newer is at least half the size of the older,
// as a binary counter carries: a change costs a logarithmic number of steps
// over time, a search a few binary searches per run, whatever the list's
// length. An entry removed or replaced is struck from its run; its old text
// stays in the arena, and in the run's order, until the arena is packed,
// which drops the index.
class EntryList::Index {
 public:
  // Needs the list's ids to be 0..n-1 in list order.
  explicit Index(const EntryList& list) : list_(list) {
    const std::size_t n = list.slots_.size();
    where_.assign(n, kNowhere);
    std::vector<Item> items(n);
    std::vector<Keyed> keyed(n);
    for (std::size_t i = 0; i < n; ++i) {
      items[i] = MakeItem(static_cast<uint32_t>(i), list.slots_[i]);
      keyed[i].item = static_cast<uint32_t>(i);
    }
    std::vector<Keyed> scratch;
    SortByChunks(items, keyed, scratch, 0, n, 0);
    Run run;
    run.items.resize(n);
    for (std::size_t k = 0; k < n; ++k) run.items[k] = items[keyed[k].item];
    runs_.push_back(std::move(run));
    Seal(0);
  }

  // Many removals leave ids that no entry holds; then a rebuild renumbers.
  bool Stale() const { return where_.size() > 2 * list_.Count() + 1024; }

  // The entry with this id now holds the text of slot: it is new, or it
  // replaces the entry's earlier text.
  void Put(uint32_t id, const Slot& slot) {
    if (id >= where_.size()) where_.resize(id + 1, kNowhere);
    Strike(id);
    Run run;
    run.items.push_back(MakeItem(id, slot));
    runs_.push_back(std::move(run));
    bool merged = false;
    while (runs_.size() >= 2 &&
           runs_[runs_.size() - 2].items.size() <= 2 * runs_.back().items.size()) {
      MergeLastTwo();
      merged = true;
    }
    if (!merged) Seal(runs_.size() - 1);
  }

  void Strike(uint32_t id) {
    if (id >= where_.size() || where_[id] == kNowhere) return;
    Run& run = runs_[where_[id] >> 32];
    std::size_t k = run.items.size() + (where_[id] & 0xffffffffu);
    run.tree[k] = kNone;
    for (k >>= 1; k >= 1; k >>= 1) run.tree[k] = std::min(run.tree[2 * k], run.tree[2 * k + 1]);
    where_[id] = kNowhere;
  }

  // The smallest id of an entry whose trimmed text ends with text.
  uint32_t First(std::string_view text, bool whole_word) const {
    uint32_t best = kNone;
    if (whole_word) {
      const std::string blank = std::string(" ").append(text);
      const std::string tab = std::string("\t").append(text);
      for (const Run& run : runs_) {
        best = std::min(best, FirstInRun(run, text, /*exact=*/true));
        best = std::min(best, FirstInRun(run, blank, false));
        best = std::min(best, FirstInRun(run, tab, false));
      }
    } else {
      for (const Run& run : runs_) best = std::min(best, FirstInRun(run, text, false));
    }
    return best;
  }

  std::size_t Bytes() const {
    std::size_t bytes = where_.capacity() * sizeof(uint64_t) + runs_.capacity() * sizeof(Run);
    for (const Run& run : runs_) {
      bytes += run.items.capacity() * sizeof(Item) + run.tree.capacity() * sizeof(uint32_t);
    }
    return bytes;
  }

 private:
  // An entry's trimmed text, by place in the arena, and its id.
  struct Item {
    uint32_t offset;
    uint32_t length;
    uint32_t id;
  };
  struct Run {
    std::vector<Item> items;     // by trimmed text read backwards
    std::vector<uint32_t> tree;  // tree[n + k]: id of items[k], kNone once struck
  };

  // An item's place in items and eight characters of its text read
  // backwards, packed so that integer order is CompareBackwards order.
  struct Keyed {
    uint64_t key;
    uint32_t item;
  };

  // The characters depth * 8 to depth * 8 + 7 of the text read backwards,
  // zero where the text has run out.
  static uint64_t Chunk(std::string_view text, std::size_t depth) {
    uint64_t key = 0;
    const std::size_t from = depth * 8;
    if (from >= text.size()) return 0;
    const char* end = text.data() + text.size() - from;
    const std::size_t n = std::min<std::size_t>(text.size() - from, 8);
    for (std::size_t k = 1; k <= n; ++k) {
      key |= static_cast<uint64_t>(static_cast<unsigned char>(end[-static_cast<std::ptrdiff_t>(k)]))
             << (64 - 8 * k);
    }
    return key;
  }

  // Sorts keyed[lo, hi) by the items' texts read backwards, the texts
  // agreeing on their first depth chunks: by the next chunk, then each run
  // that agrees on it too by the chunks after. Equal texts may come in any
  // order: a search takes the first in the list among them.
  void SortByChunks(const std::vector<Item>& items, std::vector<Keyed>& keyed,
                    std::vector<Keyed>& scratch, std::size_t lo, std::size_t hi,
                    std::size_t depth) const {
    for (std::size_t k = lo; k < hi; ++k) {
      keyed[k].key = Chunk(Text(items[keyed[k].item]), depth);
    }
    const auto by_key = [](const Keyed& a, const Keyed& b) {
      return a.key != b.key ? a.key < b.key : a.item < b.item;
    };
    if (hi - lo > 2048) {
      RadixSort(keyed, scratch, lo, hi);
    } else {
      std::sort(keyed.begin() + static_cast<std::ptrdiff_t>(lo),
                keyed.begin() + static_cast<std::ptrdiff_t>(hi), by_key);
    }
    const std::size_t covered = (depth + 1) * 8;
    for (std::size_t a = lo; a < hi;) {
      std::size_t b = a + 1;
      while (b < hi && keyed[b].key == keyed[a].key) ++b;
      if (b - a > 1) {
        // Texts that end within these chunks come first, shorter ones before
        // longer (a shorter one is the longer one's end); the rest are
        // told apart by the chunks further on.
        const auto longer =
            std::partition(keyed.begin() + static_cast<std::ptrdiff_t>(a),
                           keyed.begin() + static_cast<std::ptrdiff_t>(b),
                           [&](const Keyed& k) { return items[k.item].length <= covered; });
        std::sort(keyed.begin() + static_cast<std::ptrdiff_t>(a), longer,
                  [&](const Keyed& x, const Keyed& y) {
                    return items[x.item].length < items[y.item].length;
                  });
        const auto mid = static_cast<std::size_t>(longer - keyed.begin());
        if (b - mid > 1) SortByChunks(items, keyed, scratch, mid, b, depth + 1);
      }
      a = b;
    }
  }

  // A stable sort of keyed[lo, hi) by key, eleven bits at a time from the
  // lowest, passing over the digits that every key shares.
  static void RadixSort(std::vector<Keyed>& keyed, std::vector<Keyed>& scratch, std::size_t lo,
                        std::size_t hi) {
    constexpr int kBits = 11;
    constexpr std::size_t kBuckets = std::size_t{1} << kBits;
    const std::size_t n = hi - lo;
    if (scratch.size() < n) scratch.resize(n);
    Keyed* from = keyed.data() + lo;
    Keyed* to = scratch.data();
    std::vector<std::size_t> count(kBuckets);
    for (int shift = 0; shift < 64; shift += kBits) {
      std::fill(count.begin(), count.end(), 0);
      for (std::size_t k = 0; k < n; ++k) ++count[(from[k].key >> shift) & (kBuckets - 1)];
      if (count[(from[0].key >> shift) & (kBuckets - 1)] == n) continue;
      std::size_t sum = 0;
      for (std::size_t& c : count) {
        const std::size_t here = c;
        c = sum;
        sum += here;
      }
      for (std::size_t k = 0; k < n; ++k)
        to[count[(from[k].key >> shift) & (kBuckets - 1)]++] = from[k];
      std::swap(from, to);
    }
    if (from != keyed.data() + lo) std::copy(from, from + n, keyed.data() + lo);
  }

  Item MakeItem(uint32_t id, const Slot& slot) const {
    const std::string_view stored = list_.Bytes(slot.offset, slot.length);
    const std::string_view trimmed = TrimBlanks(stored);
    const auto offset = static_cast<uint32_t>(slot.offset + (trimmed.data() - stored.data()));
    return {trimmed.empty() ? slot.offset : offset, static_cast<uint32_t>(trimmed.size()), id};
  }

  std::string_view Text(const Item& item) const { return list_.Bytes(item.offset, item.length); }

  bool Live(const Run& run, std::size_t k) const { return run.tree[run.items.size() + k] != kNone; }

  // Builds the run's tree with every item live and records where each id is.
  void Seal(std::size_t r) {
    Run& run = runs_[r];
    const std::size_t n = run.items.size();
    run.tree.assign(2 * n, kNone);
    for (std::size_t k = 0; k < n; ++k) {
      run.tree[n + k] = run.items[k].id;
      where_[run.items[k].id] = (static_cast<uint64_t>(r) << 32) | k;
    }
    for (std::size_t k = n; k-- > 1;) run.tree[k] = std::min(run.tree[2 * k], run.tree[2 * k + 1]);
  }

  // Merges the last run into the one before it, leaving struck items out.
  void MergeLastTwo() {
    Run newer = std::move(runs_.back());
    runs_.pop_back();
    Run& older = runs_.back();
    // The newest run is not sealed yet: all of its items are live.
    const bool newer_sealed = !newer.tree.empty();
    std::vector<Item> merged;
    merged.reserve(older.items.size() + newer.items.size());
    std::size_t a = 0, b = 0;
    const auto skip = [&] {
      while (a < older.items.size() && !Live(older, a)) ++a;
      while (b < newer.items.size() && newer_sealed && !Live(newer, b)) ++b;
    };
    for (skip(); a < older.items.size() && b < newer.items.size(); skip()) {
      if (CompareBackwards(Text(newer.items[b]), Text(older.items[a])) < 0) {
        merged.push_back(newer.items[b++]);
      } else {
        merged.push_back(older.items[a++]);
      }
    }
    for (; a < older.items.size(); ++a) {
      if (Live(older, a)) merged.push_back(older.items[a]);
    }
    for (; b < newer.items.size(); ++b) {
      if (!newer_sealed || Live(newer, b)) merged.push_back(newer.items[b]);
    }
    older.items = std::move(merged);
    older.tree.clear();
    Seal(runs_.size() - 1);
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

  // The first live id of the run whose trimmed text ends with suffix, or
  // (exact) equals it.
  uint32_t FirstInRun(const Run& run, std::string_view suffix, bool exact) const {
    const std::size_t limit = exact ? std::numeric_limits<std::size_t>::max() : suffix.size();
    const auto lo = std::partition_point(run.items.begin(), run.items.end(), [&](const Item& item) {
      return CompareBackwards(Text(item), suffix, limit) < 0;
    });
    const auto hi = std::partition_point(lo, run.items.end(), [&](const Item& item) {
      return CompareBackwards(Text(item), suffix, limit) == 0;
    });
    if (lo == hi) return kNone;
    return RangeMin(run, static_cast<std::size_t>(lo - run.items.begin()),
                    static_cast<std::size_t>(hi - run.items.begin()));
  }

  const EntryList& list_;
  std::vector<Run> runs_;        // sizes falling from the first to the last
  std::vector<uint64_t> where_;  // id -> run << 32 | place in the run; kNowhere
};

void EntryList::Reindex() const {
  index_.reset();
  for (std::size_t i = 0; i < ids_.size(); ++i) ids_[i] = static_cast<uint32_t>(i);
  next_id_ = static_cast<uint32_t>(ids_.size());
  index_ = std::make_unique<Index>(*this);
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
    index_.reset();  // it refers to the old places
  }
}

long EntryList::Position(uint32_t id) const {
  const auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
  if (it == ids_.end() || *it != id) return -1;
  return static_cast<long>(it - ids_.begin());
}

void EntryList::Append(std::string_view text) {
  slots_.push_back(Store(text, false));
  ids_.push_back(next_id_);
  if (index_) index_->Put(next_id_, slots_.back());
  ++next_id_;
  if (observer_) observer_->OnAppended(slots_.size() - 1, 1);
}

void EntryList::AppendFilledQuietly(std::string_view text) {
  slots_.push_back(Store(text, true));
  ids_.push_back(next_id_);
  if (index_) index_->Put(next_id_, slots_.back());
  ++next_id_;
}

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
  index_.reset();
  arena_.clear();
  arena_.shrink_to_fit();
  garbage_ = 0;
  kept_ = std::move(bytes);
  return kept_;
}

void EntryList::Reserve(std::size_t count, std::size_t bytes) {
  slots_.reserve(slots_.size() + count);
  ids_.reserve(ids_.size() + count);
  arena_.reserve(arena_.size() + bytes);
}

void EntryList::AppendAll(const std::vector<std::string>& texts) {
  if (texts.empty()) return;
  const std::size_t first = slots_.size();
  for (const auto& t : texts) {
    slots_.push_back(Store(t, false));
    ids_.push_back(next_id_);
    if (index_) index_->Put(next_id_, slots_.back());
    ++next_id_;
  }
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
  if (index_) index_->Strike(ids_[i]);
  slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(i));
  ids_.erase(ids_.begin() + static_cast<std::ptrdiff_t>(i));
  Release(old);
  if (observer_) observer_->OnRemoved(i);
}

void EntryList::Clear() {
  slots_.clear();
  ids_.clear();
  kept_.clear();
  kept_.shrink_to_fit();
  arena_.clear();
  arena_.shrink_to_fit();
  garbage_ = 0;
  next_id_ = 0;
  index_.reset();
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
  if (slots_.size() < kLinearBelow) return FindLinear(text, false);
  if (!index_ || index_->Stale()) Reindex();
  const uint32_t id = index_->First(text, false);
  return id == kNone ? -1 : Position(id);
}

long EntryList::FindWholeWord(std::string_view text) const {
  if (TrimBlanks(text).empty() || text.back() == ' ') return -1;
  if (slots_.size() < kLinearBelow) return FindLinear(text, true);
  if (!index_ || index_->Stale()) Reindex();
  const uint32_t id = index_->First(text, true);
  return id == kNone ? -1 : Position(id);
}

std::size_t EntryList::MemoryBytes() const {
  return kept_.capacity() + arena_.capacity() + slots_.capacity() * sizeof(Slot) +
         ids_.capacity() * sizeof(uint32_t) + (index_ ? index_->Bytes() : 0);
}

}  // namespace tarvolin::core
