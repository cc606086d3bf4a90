#include "core/suffix_matcher.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/end_key.h"

namespace tarvolin::core {

namespace {

constexpr std::size_t kKeyLength = 8;
// A chain longer than this becomes a group: a fed text then costs a hash of
// its end for each length of the group's texts, however many texts it holds.
constexpr uint32_t kLongestChain = 32;

// The hash of a whole text, eight characters at a time.
uint32_t TextHash(std::string_view text) {
  constexpr uint64_t kMix = 0xff51afd7ed558ccdull;
  uint64_t hash = text.size() * 0x9e3779b97f4a7c15ull;
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    hash = (hash ^ word) * kMix;
    hash ^= hash >> 32;
  }
  if (at < text.size()) {
    uint64_t word = 0;
    std::memcpy(&word, text.data() + at, text.size() - at);
    hash = (hash ^ word) * kMix;
    hash ^= hash >> 32;
  }
  return static_cast<uint32_t>(hash >> 32);
}

// The bytes of NextFour that a text of this length has.
uint32_t NextMask(std::size_t length) {
  const std::size_t m = std::min<std::size_t>(length - kKeyLength, 4);
  return m == 0 ? 0 : ~uint32_t{0} << (32 - 8 * m);
}

}  // namespace

void SuffixMatcher::Reserve(std::size_t count, std::size_t bytes) {
  count += texts_.size();
  texts_.reserve(count);
  found_.reserve(count);
  arena_.reserve(arena_.size() + bytes);
  if (2 * count > hashes_.size()) GrowHashes(2 * count);
  if (2 * count > keys_.size()) GrowKeys(2 * count);
  if (own_.Bits() < 8 * count) GrowFilters(count);
}

std::size_t SuffixMatcher::Add(std::string_view text) {
  if (2 * (texts_.size() + 1) > hashes_.size()) GrowHashes(2 * hashes_.size());
  const uint32_t hash = TextHash(text);
  HashSlot& same = HashSlotOf(hash, text);
  if (same.number != kNone) return same.number;
  const auto number = static_cast<uint32_t>(texts_.size());
  same = HashSlot{hash, number};
  const bool is_long = text.size() >= kKeyLength;
  const uint32_t mask = is_long ? NextMask(text.size()) : 0;
  texts_.push_back(Text{static_cast<uint32_t>(arena_.size()), static_cast<uint32_t>(text.size()),
                        NextFour(text) & mask, mask, kNone});
  arena_.append(text);
  found_.push_back(0);

  if (!is_long) short_lengths_ |= 1u << text.size();
  if (2 * (keys_used_ + 1) > keys_.size()) GrowKeys(2 * keys_.size());
  const uint64_t key = EndKey(text);
  KeySlot& slot = KeySlotOf(key);
  if (slot.what == kNone) {
    // A short text's key holds zero bytes, a long one's none: a key is of
    // one kind only.
    slot = KeySlot{key, number, is_long ? Kind::kChain : Kind::kShort, 1};
    ++keys_used_;
  } else if (slot.kind == Kind::kChain) {
    texts_[number].chain = slot.what;
    slot.what = number;
    if (++slot.chain_length > kLongestChain) MakeGroup(slot);
  } else if (slot.kind == Kind::kGroup) {
    Group& lengths = groups_[slot.what];
    const auto at = std::lower_bound(lengths.begin(), lengths.end(), text.size());
    if (at == lengths.end() || *at != text.size()) {
      lengths.insert(at, static_cast<uint32_t>(text.size()));
    }
  }
  if (own_.Bits() < 8 * texts_.size()) {
    GrowFilters(texts_.size());
  } else {
    NoteText(number, key);
  }
  return number;
}

void SuffixMatcher::NoteText(uint32_t number) { NoteText(number, EndKey(TextOf(number))); }

void SuffixMatcher::NoteText(uint32_t number, uint64_t key) {
  const std::size_t length = texts_[number].length;
  if (length >= kNear) near_.Note(NearValue(key));
  if (length < kKeyLength) {
    own_.Note(key);
  } else if (length < kKeyLength + 4) {
    own_.Note(MiddleValue(key));
  } else {
    own_.Note(LongValue(key, texts_[number].next));
  }
}

void SuffixMatcher::Filter::Reset(std::size_t count, std::size_t bits_per_value) {
  std::size_t words = 64;
  while (64 * words < bits_per_value * count) words *= 2;
  words_.assign(words, 0);
  shift_ = 64 - __builtin_ctzll(words);
}

void SuffixMatcher::GrowFilters(std::size_t count) {
  // Eight bits a value let some in twenty fed texts through wrongly, and
  // keep the near filter small enough to stay in the fastest cache for
  // thousands of texts; the own values get sixteen.
  near_.Reset(count, 8);
  own_.Reset(count, 16);
  for (uint32_t number = 0; number < texts_.size(); ++number) NoteText(number);
}

void SuffixMatcher::EndsOf(std::string_view text, std::vector<uint32_t>& numbers) {
  // As Feed, without the filters: they would let most texts asked about here
  // through (one of the added texts themselves), and the look-ups behind
  // them find exactly what is there.
  collect_ = &numbers;
  const uint64_t key = EndKey(text);
  for (unsigned bits = short_lengths_; bits != 0; bits &= bits - 1) {
    const auto m = static_cast<std::size_t>(__builtin_ctz(bits));
    if (m > text.size()) break;
    FeedShort(EndKeyOfLast(key, m), m);
  }
  if (text.size() >= kKeyLength) FeedKey(key, text);
  collect_ = nullptr;
}

void SuffixMatcher::FeedNear(uint64_t key, std::string_view text) {
  // The three tests are made together, whatever each finds: with one branch
  // on what they find between them, the processor need not guess at each.
  const uint64_t seven = EndKeyOfLast(key, kNear);
  const bool seven_held = own_.MayHold(seven);
  const bool middle_held = own_.MayHold(MiddleValue(key)) & (text.size() >= kKeyLength);
  const bool long_held =
      own_.MayHold(LongValue(key, NextFour(text))) & (text.size() >= kKeyLength + 4);
  if (!(seven_held | middle_held | long_held)) return;
  if (seven_held) FeedShort(seven, kNear);
  if (middle_held | long_held) FeedKey(key, text);
}

void SuffixMatcher::FeedShort(uint64_t end, std::size_t length) {
  // A NUL character in the fed text reads like the zero bytes past a short
  // text's end: the length tells them apart.
  const KeySlot* slot = FindKey(end);
  if (slot != nullptr && slot->kind == Kind::kShort && texts_[slot->what].length == length) {
    Mark(slot->what);
  }
}

void SuffixMatcher::FeedKey(uint64_t key, std::string_view text) {
  if (const KeySlot* slot = FindKey(key)) {
    switch (slot->kind) {
      case Kind::kShort:  // found by their lengths (see Feed)
        break;
      case Kind::kChain:
        FeedChain(slot->what, text);
        break;
      case Kind::kGroup:
        FeedGroup(groups_[slot->what], text);
        break;
    }
  }
}

void SuffixMatcher::FeedChain(uint32_t head, std::string_view text) {
  // The last eight characters agree: compare the four before them, then
  // the rest.
  const uint32_t next = NextFour(text);
  for (uint32_t number = head; number != kNone; number = texts_[number].chain) {
    const Text& added = texts_[number];
    if (added.length > text.size() || (next & added.mask) != added.next) continue;
    if (added.length > kKeyLength + 4 &&
        std::memcmp(text.data() + text.size() - added.length, arena_.data() + added.offset,
                    added.length - kKeyLength - 4) != 0) {
      continue;
    }
    Mark(number);
  }
}

void SuffixMatcher::FeedGroup(const Group& lengths, std::string_view text) {
  const std::size_t mask = hashes_.size() - 1;
  for (const uint32_t length : lengths) {
    if (length > text.size()) break;
    const std::string_view end = text.substr(text.size() - length);
    const uint32_t hash = TextHash(end);
    for (std::size_t at = Spread(hash) >> hashes_shift_;; at = (at + 1) & mask) {
      const HashSlot& slot = hashes_[at];
      if (slot.number == kNone) break;
      if (slot.hash == hash && TextOf(slot.number) == end) {
        Mark(slot.number);
        break;
      }
    }
  }
}

void SuffixMatcher::MakeGroup(KeySlot& slot) {
  Group lengths;
  for (uint32_t number = slot.what; number != kNone; number = texts_[number].chain) {
    lengths.push_back(texts_[number].length);
  }
  std::sort(lengths.begin(), lengths.end());
  lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
  slot.kind = Kind::kGroup;
  slot.what = static_cast<uint32_t>(groups_.size());
  groups_.push_back(std::move(lengths));
}

SuffixMatcher::KeySlot& SuffixMatcher::KeySlotOf(uint64_t key) {
  const std::size_t mask = keys_.size() - 1;
  for (std::size_t at = Spread(key) >> keys_shift_;; at = (at + 1) & mask) {
    KeySlot& slot = keys_[at];
    if (slot.what == kNone || slot.key == key) return slot;
  }
}

const SuffixMatcher::KeySlot* SuffixMatcher::FindKey(uint64_t key) const {
  const std::size_t mask = keys_.size() - 1;
  for (std::size_t at = Spread(key) >> keys_shift_;; at = (at + 1) & mask) {
    const KeySlot& slot = keys_[at];
    if (slot.what == kNone) return nullptr;
    if (slot.key == key) return &slot;
  }
}

SuffixMatcher::HashSlot& SuffixMatcher::HashSlotOf(uint32_t hash, std::string_view text) {
  const std::size_t mask = hashes_.size() - 1;
  for (std::size_t at = Spread(hash) >> hashes_shift_;; at = (at + 1) & mask) {
    HashSlot& slot = hashes_[at];
    if (slot.number == kNone || (slot.hash == hash && TextOf(slot.number) == text)) return slot;
  }
}

void SuffixMatcher::GrowKeys(std::size_t at_least) {
  std::vector<KeySlot> old = std::move(keys_);
  const std::size_t size = std::bit_ceil(std::max<std::size_t>(at_least, 64));
  keys_.assign(size, KeySlot{0, kNone, Kind::kShort, 0});
  keys_shift_ = 64 - __builtin_ctzll(size);
  for (const KeySlot& slot : old) {
    if (slot.what != kNone) KeySlotOf(slot.key) = slot;
  }
}

void SuffixMatcher::GrowHashes(std::size_t at_least) {
  std::vector<HashSlot> old = std::move(hashes_);
  const std::size_t size = std::bit_ceil(std::max<std::size_t>(at_least, 64));
  hashes_.assign(size, HashSlot{0, kNone});
  hashes_shift_ = 64 - __builtin_ctzll(size);
  const std::size_t mask = size - 1;
  for (const HashSlot& slot : old) {
    if (slot.number == kNone) continue;
    std::size_t at = Spread(slot.hash) >> hashes_shift_;
    while (hashes_[at].number != kNone) at = (at + 1) & mask;
    hashes_[at] = slot;
  }
}

}  // namespace tarvolin::core
