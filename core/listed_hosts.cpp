#include "core/listed_hosts.h"

#include "core/entry_words.h"

namespace tarvolin::core {

void ListedHosts::Reserve(std::size_t count) {
  hosts_.reserve(count);
  listed_.reserve(count);
  std::size_t size = 16;
  while (size < 2 * count) size *= 2;
  if (size > slots_.size()) {
    // Rebuilt at the larger size.
    slots_.assign(size, Slot{0, kEmpty});
    mask_ = size - 1;
    for (std::size_t n = 0; n < hosts_.size(); ++n) {
      const uint32_t hash = Hash(hosts_[n]);
      slots_[SlotAt(hash, hosts_[n])] = Slot{hash, static_cast<uint32_t>(n)};
    }
  }
}

std::size_t ListedHosts::SlotAt(uint32_t hash, std::string_view host) const {
  for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
    const Slot& slot = slots_[i];
    if (slot.number == kEmpty) return i;
    if (slot.hash == hash && EqualIgnoringCase(hosts_[slot.number], host)) return i;
  }
}

void ListedHosts::Grow() { Reserve(hosts_.size() < 8 ? 16 : 2 * hosts_.size()); }

std::size_t ListedHosts::Add(std::string_view host) {
  if (2 * (hosts_.size() + 1) > slots_.size()) Grow();
  const uint32_t hash = Hash(host);
  Slot& slot = slots_[SlotAt(hash, host)];
  if (slot.number == kEmpty) {
    slot = Slot{hash, static_cast<uint32_t>(hosts_.size())};
    hosts_.push_back(host);
    listed_.push_back(0);
    filter_.Clear();  // made again at the next feed
  }
  return slot.number;
}

void ListedHosts::BuildFilter() {
  // Asked once for each entry of lists of hundreds of thousands: sparse, so
  // that few entries get past it to the table.
  constexpr std::size_t kBitsPerHost = 16;
  filter_.Reset(hosts_.size(), kBitsPerHost);
  for (const std::string_view host : hosts_)
    filter_.Add(FilterKey(EndKeyIgnoringCase(host), host.size()));
}

}  // namespace tarvolin::core
