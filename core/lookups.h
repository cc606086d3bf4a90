// What the commands that look names up share: the message for a missing
// connection, the test of a look-up's outcome, and the look-ahead that keeps
// the resolver working ahead of a loop of look-ups (Verify all, the merge).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/network.h"

namespace tarvolin::core {

// How many look-ups a long command keeps on their way at once: it prefetches
// the names this many ahead of the one in hand, and a session keeps at most
// this many prefetched look-ups unanswered.
inline constexpr std::size_t kLookupsAhead = 64;

// Shown when no connection is active: by Find Ip and the merge, and with
// "first" by Verify all.
inline constexpr const char* kNoConnection = "You need to connect to the internet ";
inline constexpr const char* kNoConnectionFirst = "You need to connect to the internet first ";

// Whether an address is the failed address, blanks at either end not counting.
bool IsFailedAddress(std::string_view ip_number);

// Whether the last look-up gave an address to use: no problem reported and
// not the failed address.
bool LookupSucceeded(const LookupState& lookup);

// Asks the resolver early for the names that a loop looks up in turn: as the
// loop's k-th look-up starts, the names up to the (k + kLookupsAhead)-th are
// asked for. Only names that nothing changes before their turn may be asked
// for early.
class LookAhead {
 public:
  // name_of(k): the name of the loop's k-th look-up (k < count), trimmed;
  // nullopt when there is none to ask for. Asks for the first names at once
  // (the 0th is looked up in hand).
  LookAhead(Network& network, std::size_t count,
            std::function<std::optional<std::string>(std::size_t)> name_of);
  // Call as the loop's k-th look-up starts.
  void LookingUp(std::size_t k) { Ask(k + kLookupsAhead); }
  // The loop ends early: the answers not taken are dropped.
  void Stop();

 private:
  void Ask(std::size_t k);

  Network& network_;
  std::size_t count_;
  std::function<std::optional<std::string>(std::size_t)> name_of_;
};

}  // namespace tarvolin::core
