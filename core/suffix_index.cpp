#include "core/suffix_index.h"

#include <algorithm>
#include <iterator>

namespace tarvolin::core {

namespace {

constexpr uint64_t kNowhere = std::numeric_limits<uint64_t>::max();
constexpr uint64_t kInTail = kNowhere - 1;

// Every kStride-th key of a run is sampled.
constexpr std::size_t kStride = 32;
// Groups of one key up to this size are searched item by item.
constexpr std::size_t kLookAtEach = 512;
// Items put one at a time gather in a tail of up to this many, searched one
// by one, before they become a run.
constexpr std::size_t kTail = 32;
// The filter of the keys seen: a search asks it once or thrice, so it is
// kept small enough to stay close to the processor rather than sparse.
constexpr std::size_t kBitsPerKey = 8;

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

uint64_t Where(std::size_t run, std::size_t place) {
  return (static_cast<uint64_t>(run) << 32) | place;
}

}  // namespace

void SuffixIndex::Build(std::vector<Item> items) {
  const std::size_t n = items.size();
  Run run;
  run.items = std::move(items);
  RadixSort(run.items);
  keys_noted_ = n;
  keys_seen_.Reset(n, kBitsPerKey);
  for (const Item& item : run.items) keys_seen_.Add(item.key);
  runs_.push_back(std::move(run));
  fresh_ = static_cast<uint32_t>(n);
  Seal(0);
}

void SuffixIndex::Put(uint32_t id, TextPlace place) {
  if (id < fresh_) {
    Strike(id);
  } else {
    fresh_ = id + 1;
    if (where_ready_) where_.resize(fresh_, kNowhere);
  }
  const Item item = MakeItem(id, place);
  NoteKey(item.key);
  tail_.push_back(item);
  if (where_ready_) where_[id] = kInTail;
  if (tail_.size() >= kTail) Flush();
}

void SuffixIndex::Strike(uint32_t id) {
  KnowWhere();
  if (id >= where_.size() || where_[id] == kNowhere) return;
  if (where_[id] == kInTail) {
    const auto it =
        std::find_if(tail_.begin(), tail_.end(), [id](const Item& item) { return item.id == id; });
    *it = tail_.back();
    tail_.pop_back();
    where_[id] = kNowhere;
    return;
  }
  Run& run = runs_[where_[id] >> 32];
  SetLeaf(run, where_[id] & 0xffffffffu, kNone);
  where_[id] = kNowhere;
}

uint32_t SuffixIndex::First(std::string_view text, bool whole_word) {
  if (!whole_word) return FirstOf(text, false);
  return std::min({FirstOf(text, /*exact=*/true), FirstOf(std::string(" ").append(text), false),
                   FirstOf(std::string("\t").append(text), false)});
}

void SuffixIndex::SetLeaf(Run& run, std::size_t k, uint32_t id) {
  std::size_t node = run.items.size() + k;
  run.tree[node] = id;
  // Above a node that keeps its value, nothing changes.
  for (node >>= 1; node >= 1; node >>= 1) {
    const uint32_t least = std::min(run.tree[2 * node], run.tree[2 * node + 1]);
    if (run.tree[node] == least) break;
    run.tree[node] = least;
  }
}

// A stable sort by key, eleven bits at a time from the lowest, passing over
// the digits that every key shares.
void SuffixIndex::RadixSort(std::vector<Item>& items) {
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
void SuffixIndex::Seal(std::size_t r) {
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
    for (std::size_t k = 0; k < n; ++k) where_[run.items[k].id] = Where(r, k);
  }
}

// Where each live id lies: made when a strike first needs it, then kept.
void SuffixIndex::KnowWhere() {
  if (where_ready_) return;
  where_.assign(fresh_, kNowhere);
  for (std::size_t r = 0; r < runs_.size(); ++r) {
    const Run& run = runs_[r];
    for (std::size_t k = 0; k < run.items.size(); ++k) {
      if (Live(run, k)) where_[run.items[k].id] = Where(r, k);
    }
  }
  for (const Item& item : tail_) where_[item.id] = kInTail;
  where_ready_ = true;
}

// Turns the newest items into a run in full order and merges as a binary
// counter carries.
void SuffixIndex::Flush() {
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
bool SuffixIndex::Before(const Item& x, const Item& y) const {
  if (x.key != y.key) return x.key < y.key;
  if (x.next != y.next) return x.next < y.next;
  const int c = CompareBackwards(Text(x), Text(y));
  return c != 0 ? c < 0 : x.id < y.id;
}

// Merges the last run into the one before it, key by key, leaving struck
// items out. The items of a key that both runs hold in full order stay in
// full order.
void SuffixIndex::MergeLastTwo() {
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
void SuffixIndex::Refine(std::size_t r, std::size_t lo, std::size_t hi) {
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
    if (live && where_ready_) where_[item.id] = Where(r, k);
  }
  for (std::size_t l = (n + lo) >> 1, h = (n + hi - 1) >> 1; l >= 1; l >>= 1, h >>= 1) {
    for (std::size_t k = l; k <= h; ++k)
      run.tree[k] = std::min(run.tree[2 * k], run.tree[2 * k + 1]);
    if (l == 1) break;
  }
  run.refined[lo] = true;
}

uint32_t SuffixIndex::RangeMin(const Run& run, std::size_t lo, std::size_t hi) {
  uint32_t best = kNone;
  const std::size_t n = run.items.size();
  for (lo += n, hi += n; lo < hi; lo >>= 1, hi >>= 1) {
    if (lo & 1) best = std::min(best, run.tree[lo++]);
    if (hi & 1) best = std::min(best, run.tree[--hi]);
  }
  return best;
}

// The first live id whose text ends with suffix, or (exact) is it. A text
// that matches a suffix of eight characters or more, or matches exactly, has
// the suffix's key: when no text ever had it, there is nothing to look for.
uint32_t SuffixIndex::FirstOf(std::string_view suffix, bool exact) {
  const uint64_t key = EndKey(suffix);
  if ((exact || suffix.size() >= 8) && !keys_seen_.MayHold(key)) return kNone;
  uint32_t best = kNone;
  for (std::size_t r = 0; r < runs_.size(); ++r) {
    // A run whose first text comes after the best so far cannot improve it.
    if (runs_[r].tree.size() > 1 && runs_[r].tree[1] >= best) continue;
    best = std::min(best, FirstInRun(r, suffix, key, exact));
  }
  // The newest items, one by one: the first min(8, size) characters must
  // agree with the key's, and the length must allow the suffix.
  const std::size_t m = suffix.size();
  const uint64_t mask = EndKeyOfLast(~uint64_t{0}, m);
  for (const Item& item : tail_) {
    if (item.id >= best || ((item.key ^ key) & mask) != 0) continue;
    if (exact ? item.length != m : item.length < m) continue;
    const std::string_view text = Text(item);
    if (exact ? text == suffix : text.ends_with(suffix)) best = item.id;
  }
  return best;
}

// The keys ever put in the index, in a filter: grown, and filled again, as
// the index grows, from half its bits per key back to the whole.
void SuffixIndex::NoteKey(uint64_t key) {
  if (keys_seen_.Bits() < kBitsPerKey / 2 * ++keys_noted_) {
    keys_seen_.Reset(keys_noted_, kBitsPerKey);
    for (const Run& run : runs_) {
      for (const Item& item : run.items) keys_seen_.Add(item.key);
    }
    for (const Item& item : tail_) keys_seen_.Add(item.key);
  }
  keys_seen_.Add(key);
}

// The first live id of run r whose text ends with suffix, or (exact) is it.
uint32_t SuffixIndex::FirstInRun(std::size_t r, std::string_view suffix, uint64_t key, bool exact) {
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
    // Items whose next characters differ from the suffix's are passed over
    // without reading their texts.
    const std::size_t more = std::min<std::size_t>(suffix.size() > 8 ? suffix.size() - 8 : 0, 4);
    const uint32_t mask = more == 0 ? 0 : ~uint32_t{0} << (32 - 8 * more);
    const uint32_t next = NextFour(suffix) & mask;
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

}  // namespace tarvolin::core
