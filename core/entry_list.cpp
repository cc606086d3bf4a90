#include "core/entry_list.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace tarvolin::core {

namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

// Below this many entries a search walks the list; the index is not worth it.
constexpr std::size_t kLinearBelow = 64;
// Changes since the index was built that a search checks one by one before
// the index is built again.
constexpr std::size_t kMaxPending = 1024;

// Compares a and b read backwards (last character first), over at most limit
// characters of each.
int CompareBackwards(std::string_view a, std::string_view b,
                     std::size_t limit = std::numeric_limits<std::size_t>::max()) {
  const std::size_t na = std::min(a.size(), limit);
  const std::size_t nb = std::min(b.size(), limit);
  const std::size_t n = std::min(na, nb);
  for (std::size_t k = 1; k <= n; ++k) {
    const auto ca = static_cast<unsigned char>(a[a.size() - k]);
    const auto cb = static_cast<unsigned char>(b[b.size() - k]);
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

// The suffix index: the entries' ids sorted by their trimmed text read
// backwards, so that the entries ending with a text form one run, and a
// minimum tree over that order that gives the run's first entry in list
// order. The order is kept over the texts as they were when the index was
// built (their bytes stay in the arena until it is packed, which drops the
// index). Entries added or replaced since the build are kept in a short
// pending list that each search checks directly; removed and replaced ones
// are struck from the tree.
class EntryList::Index {
 public:
  // Needs the list's ids to be 0..n-1 in list order.
  explicit Index(const EntryList& list) : list_(list), built_(list.slots_) { Build(); }

  bool Stale() const {
    return pending_.size() > kMaxPending || pending_.size() > list_.Count();
  }
  void Added(uint32_t id) { pending_.push_back(id); }
  void Replaced(uint32_t id) {
    Strike(id);
    pending_.push_back(id);
  }
  void Removed(uint32_t id) { Strike(id); }

  // The smallest id of an entry whose trimmed text ends with text.
  uint32_t First(std::string_view text, bool whole_word) const {
    uint32_t best = kNone;
    if (whole_word) {
      best = std::min(best, FirstInRun(text, /*exact=*/true));
      best = std::min(best, FirstInRun(std::string(" ").append(text), false));
      best = std::min(best, FirstInRun(std::string("\t").append(text), false));
    } else {
      best = FirstInRun(text, false);
    }
    for (uint32_t id : pending_) {
      if (id >= best) continue;
      const long pos = list_.Position(id);
      if (pos >= 0 && MatchesAt(list_.TrimmedAt(static_cast<std::size_t>(pos)), text, whole_word)) {
        best = id;
      }
    }
    return best;
  }

  std::size_t Bytes() const {
    return built_.capacity() * sizeof(Slot) + order_.capacity() * 4 + sorted_pos_.capacity() * 4 +
           tree_.capacity() * 4 + pending_.capacity() * 4;
  }

 private:
  void Build() {
    const std::size_t n = built_.size();
    order_.resize(n);
    for (std::size_t i = 0; i < n; ++i) order_[i] = static_cast<uint32_t>(i);
    std::sort(order_.begin(), order_.end(), [this](uint32_t a, uint32_t b) {
      return CompareBackwards(Built(a), Built(b)) < 0;
    });
    sorted_pos_.assign(n, 0);
    for (std::size_t k = 0; k < n; ++k) sorted_pos_[order_[k]] = static_cast<uint32_t>(k);
    leaves_ = 1;
    while (leaves_ < n) leaves_ <<= 1;
    tree_.assign(2 * leaves_, kNone);
    for (std::size_t k = 0; k < n; ++k) tree_[leaves_ + k] = order_[k];
    for (std::size_t k = leaves_ - 1; k >= 1; --k) tree_[k] = std::min(tree_[2 * k], tree_[2 * k + 1]);
  }

  std::string_view Built(uint32_t id) const {
    const Slot& s = built_[id];
    return TrimBlanks(std::string_view(list_.arena_).substr(s.offset, s.length));
  }

  void Strike(uint32_t id) {
    if (id >= built_.size()) return;
    std::size_t k = leaves_ + sorted_pos_[id];
    tree_[k] = kNone;
    for (k >>= 1; k >= 1; k >>= 1) tree_[k] = std::min(tree_[2 * k], tree_[2 * k + 1]);
  }

  uint32_t RangeMin(std::size_t lo, std::size_t hi) const {
    uint32_t best = kNone;
    for (lo += leaves_, hi += leaves_; lo < hi; lo >>= 1, hi >>= 1) {
      if (lo & 1) best = std::min(best, tree_[lo++]);
      if (hi & 1) best = std::min(best, tree_[--hi]);
    }
    return best;
  }

  // The first live id among the built entries whose trimmed text ends with
  // suffix, or (exact) equals it.
  uint32_t FirstInRun(std::string_view suffix, bool exact) const {
    const std::size_t limit = exact ? std::numeric_limits<std::size_t>::max() : suffix.size();
    const auto lo = std::partition_point(order_.begin(), order_.end(), [&](uint32_t id) {
      return CompareBackwards(Built(id), suffix, limit) < 0;
    });
    const auto hi = std::partition_point(lo, order_.end(), [&](uint32_t id) {
      return CompareBackwards(Built(id), suffix, limit) == 0;
    });
    return RangeMin(static_cast<std::size_t>(lo - order_.begin()),
                    static_cast<std::size_t>(hi - order_.begin()));
  }

  const EntryList& list_;
  std::vector<Slot> built_;           // id -> the entry's bytes when built
  std::vector<uint32_t> order_;       // ids sorted by trimmed text read backwards
  std::vector<uint32_t> sorted_pos_;  // id -> place in order_
  std::vector<uint32_t> tree_;        // minimum id over runs of order_; struck: kNone
  std::size_t leaves_ = 1;
  std::vector<uint32_t> pending_;     // ids added or replaced since the build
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
  Slot slot{static_cast<uint32_t>(arena_.size()), static_cast<uint32_t>(text.size()), filled ? 1u : 0u};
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
  if (index_) index_->Added(next_id_);
  ++next_id_;
  if (observer_) observer_->OnAppended(slots_.size() - 1, 1);
}

void EntryList::AppendFilledQuietly(std::string_view text) {
  slots_.push_back(Store(text, true));
  ids_.push_back(next_id_);
  if (index_) index_->Added(next_id_);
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
    if (index_) index_->Added(next_id_);
    ++next_id_;
  }
  NotifyAppended(first);
}

void EntryList::Replace(std::size_t i, std::string_view text) {
  const Slot old = slots_[i];
  slots_[i] = Store(text, false);
  if (index_) index_->Replaced(ids_[i]);
  Release(old);
  if (observer_) observer_->OnReplaced(i);
}

void EntryList::Remove(std::size_t i) {
  const Slot old = slots_[i];
  if (index_) index_->Removed(ids_[i]);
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
