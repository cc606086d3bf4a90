/*
 * Keeps a list of text entries in file order, each entry a Slot of offset, length and line end
 * into one byte space: a file's kept read bytes first, then an arena of copied texts. Store
 * decides whether a text already lies in the kept bytes or must be copied to the arena's end.
 * Release counts the bytes that no slot uses any more and, once they are many, packs every live
 * slot into a fresh arena. Append, Replace, Remove, Splice and Clear tell the observer; the quiet
 * bulk read tells it once through NotifyAppended.
 */
#include "core/entry_list.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <utility>

#include "core/entry_words.h"

namespace tarvolin::core {

namespace {

// Set by SetLargeBlockAdvice; Reserve calls it only when it is not null.
LargeBlockAdvice g_large_block_advice = nullptr;

}  // namespace

void SetLargeBlockAdvice(LargeBlockAdvice advise) { g_large_block_advice = advise; }

EntryList::EntryList() = default;
EntryList::~EntryList() = default;

EntryList::Slot EntryList::Store(std::string_view text, LineEnd end) {
  const std::size_t length = text.size();
  // The limit matches the 30-bit length field of Slot, so a stored length is never cut short.
  if (length > kMaxLength) throw std::length_error("hosts line too long");
  const auto end_bits = static_cast<uint32_t>(end);
  // A text from within the kept read bytes stays where it lies.
  const auto at = reinterpret_cast<std::uintptr_t>(text.data());
  const auto kept = reinterpret_cast<std::uintptr_t>(kept_.data());
  if (!kept_.empty() && at >= kept && at + length <= kept + kept_.size()) {
    return Slot{static_cast<uint32_t>(at - kept), static_cast<uint32_t>(length), end_bits};
  }
  // Arena offsets continue after the kept bytes so that Bytes can tell the two apart: with 1000
  // kept bytes and 50 arena bytes, the next text gets offset 1050.
  const std::size_t offset = kept_.size() + arena_.size();
  // Slot offsets are 32 bits, so the kept and arena bytes together must stay within that range.
  if (offset + length > std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("hosts list too large");
  }
  arena_.append(text);
  return Slot{static_cast<uint32_t>(offset), static_cast<uint32_t>(length), end_bits};
}

void EntryList::Release(const Slot& slot) {
  garbage_ += slot.length;
  const std::size_t stored = kept_.size() + arena_.size();
  // Packs only when more than 1 MiB lies unused and that is over half of what is stored, for
  // example 3 MiB unused out of 5 MiB.
  if (garbage_ > (1u << 20) && garbage_ * 2 > stored) {
    std::string packed;
    // The min keeps the subtraction from wrapping when the unused count exceeds the stored bytes.
    packed.reserve(stored - std::min(garbage_, stored));
    // Callers take the slot out of slots_ first, so only live texts are copied. Bytes is read
    // before kept_ is cleared, and the new offsets all start at 0 in the arena, which Bytes finds
    // once kept_ is empty.
    for (Slot& s : slots_) {
      const auto offset = static_cast<uint32_t>(packed.size());
      packed.append(Bytes(s.offset, s.length));
      s.offset = offset;
    }
    kept_.clear();
    kept_.shrink_to_fit();
    arena_ = std::move(packed);
    garbage_ = 0;
  }
}

void EntryList::Push(Slot slot) { slots_.push_back(slot); }

void EntryList::Append(std::string_view text) {
  Push(Store(text, new_line_end_));
  // The new entry is the last one, at index Count() - 1.
  if (observer_) observer_->OnAppended(slots_.size() - 1, 1);
}

void EntryList::NotifyAppended(std::size_t first) {
  // The loose bytes were only a source for copies during the bulk read, so they are freed here.
  loose_.clear();
  loose_.shrink_to_fit();
  // When first is not below Count(), nothing was appended and no notice is sent.
  if (observer_ && first < slots_.size()) observer_->OnAppended(first, slots_.size() - first);
}

std::string_view EntryList::KeepReadBytes(std::string bytes) {
  // Bytes kept for a non-empty list, or too many for 32-bit offsets, go to loose_. Store then
  // copies every text taken from them, because those texts do not lie in kept_.
  if (!slots_.empty() || bytes.size() >= std::numeric_limits<uint32_t>::max()) {
    loose_ = std::move(bytes);
    return loose_;
  }
  // Nothing refers to the stored bytes of an empty list.
  arena_.clear();
  arena_.shrink_to_fit();
  garbage_ = 0;
  // The kept bytes take offsets from 0 up, ahead of the now-empty arena.
  kept_ = std::move(bytes);
  return kept_;
}

void EntryList::TakeEntries(EntryList& from) {
  std::swap(kept_, from.kept_);
  std::swap(loose_, from.loose_);
  std::swap(arena_, from.arena_);
  std::swap(garbage_, from.garbage_);
  std::swap(slots_, from.slots_);
  std::swap(new_line_end_, from.new_line_end_);
  // This list must be empty, so the swap hands from nothing but empty members; clearing them
  // leaves from empty either way. Each list keeps its own observer.
  from.kept_.clear();
  from.loose_.clear();
  from.arena_.clear();
  from.garbage_ = 0;
  from.slots_.clear();
}

void EntryList::Reserve(std::size_t count, std::size_t bytes) {
  const std::size_t had = slots_.capacity();
  slots_.reserve(slots_.size() + count);
  // The hook is offered the slot vector's block only when reserve moved it to a new one, and with
  // the block's full size.
  if (slots_.capacity() != had && g_large_block_advice != nullptr) {
    g_large_block_advice(slots_.data(), slots_.capacity() * sizeof(Slot));
  }
  arena_.reserve(arena_.size() + bytes);
}

void EntryList::AppendAll(const std::vector<std::string>& texts) {
  if (texts.empty()) return;
  const std::size_t first = slots_.size();
  // Notices are held back so that the whole run is reported once, from first on.
  for (const auto& t : texts) Push(Store(t, new_line_end_));
  NotifyAppended(first);
}

void EntryList::Replace(std::size_t i, std::string_view text) {
  const Slot old = slots_[i];
  // The new text is stored before the old slot is released, so a pack in Release copies the new
  // text and drops the old one.
  slots_[i] = Store(text, static_cast<LineEnd>(old.end));
  Release(old);
  if (observer_) observer_->OnReplaced(i);
}

void EntryList::Splice(std::size_t first, std::size_t count, const EntryList& from) {
  std::vector<Slot> added;
  added.reserve(from.Count());
  // Texts are copied through Store, so this list never refers to bytes of from.
  for (std::size_t i = 0; i < from.Count(); ++i) {
    added.push_back(Store(from.View(i), from.EndAt(i)));
  }
  // The replaced entries' bytes count as unused, but no pack runs here; the next Release may run
  // one.
  for (std::size_t i = first; i < first + count; ++i) garbage_ += slots_[i].length;
  const auto at = slots_.begin() + static_cast<std::ptrdiff_t>(first);
  // When the new size fits the current capacity, the entries are spliced in place. For example, 10
  // slots with capacity 16, with 2 replaced by 5, give 13. Otherwise a new vector of the exact
  // size is built.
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
  if (observer_) observer_->OnReset();
}

void EntryList::SettleLineEnds(LineEnd usual) {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    // The last entry is flagged, since WrittenLineEnd is told which entry ends the file.
    const LineEnd written = WrittenLineEnd(View(i), EndAt(i), i + 1 == slots_.size(), usual);
    slots_[i].end = static_cast<uint32_t>(written);
  }
}

void EntryList::Remove(std::size_t i) {
  const Slot old = slots_[i];
  // The slot is erased before Release so that a pack there does not copy the removed text.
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
  if (observer_) observer_->OnReset();
}

long EntryList::FindNaming(std::string_view host) const {
  // An empty host never matches; otherwise every entry is tested in order until the first match.
  if (host.empty()) return -1;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (EntryNames(View(i), host)) return static_cast<long>(i);
  }
  return -1;
}

}  // namespace tarvolin::core
