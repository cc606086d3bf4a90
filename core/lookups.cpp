/*
 * Tests look-up outcomes, and asks the resolver for names kLookupsAhead ahead of the loop's
 * current look-up.
 */
#include "core/lookups.h"

#include <utility>

#include "core/entry_list.h"

namespace tarvolin::core {

bool IsFailedAddress(std::string_view ip_number) { return TrimBlanks(ip_number) == kFailedAddress; }

bool LookupSucceeded(const LookupState& lookup) {
  return !lookup.problem && !IsFailedAddress(lookup.ip_number);
}

LookAhead::LookAhead(Network& network, std::size_t count,
                     std::function<std::optional<std::string>(std::size_t)> name_of)
    : network_(network), count_(count), name_of_(std::move(name_of)) {
  // Starts at 1 because the 0th name is looked up in hand; LookingUp(0) then asks for the 64th.
  for (std::size_t k = 1; k < kLookupsAhead; ++k) Ask(k);
}

void LookAhead::Stop() {
  if (count_ > 0) network_.DropPrefetches();
}

void LookAhead::Ask(std::size_t k) {
  // Nothing is asked past the loop's end, and with a count of zero Stop drops nothing.
  if (k >= count_) return;
  if (const std::optional<std::string> name = name_of_(k)) network_.Prefetch(*name);
}

}  // namespace tarvolin::core
