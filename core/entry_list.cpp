#include "core/entry_list.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <utility>

#include "core/entry_words.h"
#include "core/suffix_index.h"

namespace tarvolin::core {

namespace {

// Below this many entries a search walks the list; the index is not worth it.
constexpr std::size_t kLinearBelow = 64;

bool MatchesAt(std::string_view trimmed, std::string_view text, bool whole_word) {
  if (!trimmed.ends_with(text)) return false;
  if (!whole_word) return true;
  const std::size_t start = trimmed.size() - text.size();
  return start == 0 || trimmed[start - 1] == ' ' || trimmed[start - 1] == '\t';
}

}  // namespace

void EntryList::Reindex() const {
  index_.reset();
  ids_.resize(slots_.size());
  for (std::size_t i = 0; i < ids_.size(); ++i) ids_[i] = static_cast<uint32_t>(i);
  next_id_ = static_cast<uint32_t>(ids_.size());
  index_ = std::make_unique<SuffixIndex>(StoredBytes(), slots_.size(),
                                         [this](std::size_t i) { return TrimmedPlace(slots_[i]); });
}

void EntryList::DropIndex() {
  index_.reset();
  ids_.clear();
}

EntryList::EntryList() = default;
EntryList::~EntryList() = default;

TextBytes EntryList::StoredBytes() const { return TextBytes{&kept_, &arena_}; }

EntryList::Slot EntryList::Store(std::string_view text, LineEnd end) {
  const std::size_t length = text.size();
  if (length > kMaxLength) throw std::length_error("hosts line too long");
  const auto end_bits = static_cast<uint32_t>(end);
  // A text from within the kept read bytes stays where it lies.
  const auto at = reinterpret_cast<std::uintptr_t>(text.data());
  const auto kept = reinterpret_cast<std::uintptr_t>(kept_.data());
  if (!kept_.empty() && at >= kept && at + length <= kept + kept_.size()) {
    return Slot{static_cast<uint32_t>(at - kept), static_cast<uint32_t>(length), end_bits};
  }
  const std::size_t offset = kept_.size() + arena_.size();
  if (offset + length > std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("hosts list too large");
  }
  arena_.append(text);
  return Slot{static_cast<uint32_t>(offset), static_cast<uint32_t>(length), end_bits};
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

TextPlace EntryList::TrimmedPlace(const Slot& slot) const {
  const std::string_view stored = Bytes(slot.offset, slot.length);
  const std::string_view trimmed = TrimBlanks(stored);
  const auto offset = trimmed.empty()
                          ? slot.offset
                          : static_cast<uint32_t>(slot.offset + (trimmed.data() - stored.data()));
  return {offset, static_cast<uint32_t>(trimmed.size())};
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
    index_->Put(next_id_++, TrimmedPlace(slot));
  }
}

void EntryList::Append(std::string_view text) {
  Push(Store(text, new_line_end_));
  if (observer_) observer_->OnAppended(slots_.size() - 1, 1);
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
  std::swap(new_line_end_, from.new_line_end_);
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
  for (const auto& t : texts) Push(Store(t, new_line_end_));
  NotifyAppended(first);
}

void EntryList::Replace(std::size_t i, std::string_view text) {
  const Slot old = slots_[i];
  slots_[i] = Store(text, static_cast<LineEnd>(old.end));
  if (index_) index_->Put(ids_[i], TrimmedPlace(slots_[i]));
  Release(old);
  if (observer_) observer_->OnReplaced(i);
}

void EntryList::Splice(std::size_t first, std::size_t count, const EntryList& from) {
  std::vector<Slot> added;
  added.reserve(from.Count());
  for (std::size_t i = 0; i < from.Count(); ++i) {
    added.push_back(Store(from.View(i), from.EndAt(i)));
  }
  for (std::size_t i = first; i < first + count; ++i) garbage_ += slots_[i].length;
  const auto at = slots_.begin() + static_cast<std::ptrdiff_t>(first);
  if (slots_.size() - count + added.size() <= slots_.capacity()) {
    // In place: a large list is not held twice.
    slots_.insert(slots_.erase(at, at + static_cast<std::ptrdiff_t>(count)), added.begin(),
                  added.end());
  } else {
    std::vector<Slot> slots;
    slots.reserve(slots_.size() - count + added.size());
    slots.insert(slots.end(), slots_.begin(), at);
    slots.insert(slots.end(), added.begin(), added.end());
    slots.insert(slots.end(), at + static_cast<std::ptrdiff_t>(count), slots_.end());
    slots_.swap(slots);
  }
  DropIndex();
  if (observer_) observer_->OnReset();
}

void EntryList::SettleLineEnds(LineEnd usual) {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const LineEnd written = WrittenLineEnd(View(i), EndAt(i), i + 1 == slots_.size(), usual);
    slots_[i].end = static_cast<uint32_t>(written);
  }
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

long EntryList::FindNaming(std::string_view host) const {
  if (host.empty()) return -1;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (EntryNames(View(i), host)) return static_cast<long>(i);
  }
  return -1;
}

long EntryList::Find(std::string_view text, bool whole_word) const {
  if (TrimBlanks(text).empty() || text.back() == ' ') return -1;
  // The index leans on texts without NUL characters.
  if (slots_.size() < kLinearBelow || text.find('\0') != std::string_view::npos) {
    return FindLinear(text, whole_word);
  }
  if (!index_ || index_->Stale(slots_.size())) Reindex();
  const uint32_t id = index_->First(text, whole_word);
  return id == SuffixIndex::kNone ? -1 : Position(id);
}

}  // namespace tarvolin::core
