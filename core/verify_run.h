// One run of Verify all as the list sees it: which entries it looks up and in
// what order, how far the progress bar stands, what an answer makes of an
// entry, and the rule against a name server that answers every name with one
// address, applied when the run ends. MainCore (verify_all.cpp) drives a run:
// it moves the hosts file aside, looks the names up and yields; a VerifyRun
// decides, and keeps the run's answers until they are settled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/entry_list.h"

namespace tarvolin::core {

// The fewest different hosts given one new address that make it suspect.
inline constexpr std::size_t kOneAddressHosts = 5;

class VerifyRun {
 public:
  // A run over list starts with Saved at saved: the entries to look up are
  // every entry but those Verify all leaves alone, from the last to the first.
  void Begin(const EntryList& list, int16_t saved);

  // The indexes of the entries the run looks up, in the order it does.
  const std::vector<std::size_t>& Lookups() const { return lookups_; }
  // The host each of them is looked up by, in the same order.
  std::vector<std::string> LookedUpHosts(const EntryList& list) const;
  // Whether the entry at index, visited now, is the next one to look up; if
  // so it is taken as the look-up in hand, and its place among the run's
  // look-ups (0 for the first) is returned.
  std::optional<std::size_t> TakeLookup(std::size_t index);
  // The look-up in hand was answered (well or not): the progress bar's value
  // now. The bar counts the look-ups, not the lines: among a blocking list's
  // many lines it moves with the answers, and is full once the last one is in.
  float Answered();

  // The address the name server gave for the entry before, at index, looked
  // up by host: the entry's new text, or nullopt when it stays exactly as it
  // is (it holds the address already). Only the address changes: every other
  // byte of the line stays. A change is kept as one of the run's answers.
  std::optional<std::string> Answer(std::size_t index, const std::string& before,
                                    std::string_view address, std::string_view host);

  // Ends the run. When one and the same new address replaced the address of
  // at least kOneAddressHosts different hosts, and those are more than half
  // of the run's look-ups, the entries it replaced are put back as they were
  // (put_back(index, before), for each still in a list of count entries).
  // Then Saved goes back to what it was before the run when nothing the run
  // changed is left and the list holds as many entries as it did (an entry
  // the user added meanwhile is a change to save). Forgets the answers.
  struct Undone {
    std::string address;
    std::size_t hosts = 0;
  };
  struct Settled {
    std::vector<Undone> undone;    // one for each suspect address
    std::optional<int16_t> saved;  // Saved as it must be now, if it goes back
  };
  Settled Settle(std::size_t count,
                 const std::function<void(std::size_t, const std::string&)>& put_back);

 private:
  struct Replaced {
    std::size_t index;
    std::string before;
    std::string new_address;
    std::string host;  // lower case
  };
  std::vector<std::size_t> lookups_;
  std::size_t next_lookup_ = 0;  // in lookups_
  std::size_t answers_ = 0;
  std::vector<Replaced> replaced_;
  std::size_t count_before_ = 0;
  int16_t saved_before_ = 0;
};

}  // namespace tarvolin::core
