#include "core/entry_list.h"

#include <algorithm>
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

// The last eight characters of a text read backwards, packed so that integer
// order is the order of CompareBackwards over those characters.
uint64_t BackwardsKey(std::string_view text) {
  uint64_t key = 0;
  const std::size_t n = std::min<std::size_t>(text.size(), 8);
  for (std::size_t k = 1; k <= n; ++k) {
    key |= static_cast<uint64_t>(static_cast<unsigned char>(text[text.size() - k])) << (64 - 8 * k);
  }
  return key;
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
    Run run;
    run.items.resize(n);
    // Sorted first by the last eight characters as an integer, then the ties
    // by the whole text: far fewer character-by-character comparisons.
    std::vector<std::pair<uint64_t, uint32_t>> keyed(n);
    std::vector<Item> items(n);
    for (std::size_t i = 0; i < n; ++i) {
      items[i] = MakeItem(static_cast<uint32_t>(i), list.slots_[i]);
      keyed[i] = {BackwardsKey(Text(items[i])), static_cast<uint32_t>(i)};
    }
    std::sort(keyed.begin(), keyed.end());
    for (std::size_t k = 0; k < n;) {
      std::size_t end = k + 1;
      while (end < n && keyed[end].first == keyed[k].first) ++end;
      if (end - k > 1) {
        std::sort(keyed.begin() + static_cast<std::ptrdiff_t>(k),
                  keyed.begin() + static_cast<std::ptrdiff_t>(end),
                  [&](const auto& a, const auto& b) {
                    const int c = CompareBackwards(Text(items[a.second]), Text(items[b.second]));
                    return c != 0 ? c < 0 : a.second < b.second;
                  });
      }
      k = end;
    }
    for (std::size_t k = 0; k < n; ++k) run.items[k] = items[keyed[k].second];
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

  Item MakeItem(uint32_t id, const Slot& slot) const {
    const std::string_view stored = std::string_view(list_.arena_).substr(slot.offset, slot.length);
    const std::string_view trimmed = TrimBlanks(stored);
    const auto offset = static_cast<uint32_t>(slot.offset + (trimmed.data() - stored.data()));
    return {trimmed.empty() ? slot.offset : offset, static_cast<uint32_t>(trimmed.size()), id};
  }

  std::string_view Text(const Item& item) const {
    return std::string_view(list_.arena_).substr(item.offset, item.length);
  }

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
  if (arena_.size() + text.size() > std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("hosts list too large");
  }
  Slot slot{static_cast<uint32_t>(arena_.size()), static_cast<uint32_t>(text.size()),
            filled ? 1u : 0u};
  arena_.append(text);
  return slot;
}

void EntryList::Release(const Slot& slot) {
  garbage_ += slot.length;
  if (garbage_ > (1u << 20) && garbage_ * 2 > arena_.size()) {
    std::string packed;
    packed.reserve(arena_.size() - garbage_);
    for (Slot& s : slots_) {
      const auto offset = static_cast<uint32_t>(packed.size());
      packed.append(arena_, s.offset, s.length);
      s.offset = offset;
    }
    arena_ = std::move(packed);
    garbage_ = 0;
    index_.reset();  // it refers to the old arena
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
  if (observer_ && first < slots_.size()) observer_->OnAppended(first, slots_.size() - first);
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
  return arena_.capacity() + slots_.capacity() * sizeof(Slot) + ids_.capacity() * sizeof(uint32_t) +
         (index_ ? index_->Bytes() : 0);
}

}  // namespace tarvolin::core
