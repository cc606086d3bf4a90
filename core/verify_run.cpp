/*
 * Tracks one Verify all run over an entry list. Begin picks the entries to look up; TakeLookup and
 * Answered follow the run as entries are visited and answered; Answer rewrites an entry's address
 * and records the change. Settle ends the run by putting back every change made by one address
 * that answered too many hosts. Answer, Answered and Settle share the recorded changes and the
 * answer count, so Begin comes first and Settle last.
 */
#include "core/verify_run.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "core/entry_words.h"
#include "core/text.h"

namespace tarvolin::core {

void VerifyRun::Begin(const EntryList& list, int16_t saved) {
  lookups_.clear();
  std::size_t index = 0;
  list.ForEachTrimmed(0, [this, &index](std::string_view entry) {
    if (!VerifyAllLeavesAlone(entry)) lookups_.push_back(index);
    ++index;
  });
  // ForEachTrimmed visits entries first to last, so reversing makes the run look up from the last
  // entry to the first.
  std::reverse(lookups_.begin(), lookups_.end());
  next_lookup_ = 0;
  answers_ = 0;
  replaced_.clear();
  count_before_ = list.Count();
  saved_before_ = saved;
}

std::vector<std::string> VerifyRun::LookedUpHosts(const EntryList& list) const {
  std::vector<std::string> hosts;
  hosts.reserve(lookups_.size());
  for (const std::size_t index : lookups_) hosts.emplace_back(EntryHost(list.View(index)));
  return hosts;
}

std::optional<std::size_t> VerifyRun::TakeLookup(std::size_t index) {
  // Only the exact next index in order is taken; any other visit leaves the run where it is.
  if (next_lookup_ >= lookups_.size() || lookups_[next_lookup_] != index) return std::nullopt;
  return next_lookup_++;
}

float VerifyRun::Answered() {
  ++answers_;
  return static_cast<float>(100.0 * static_cast<double>(answers_) /
                            static_cast<double>(lookups_.size()));
}

std::optional<std::string> VerifyRun::Answer(std::size_t index, const std::string& before,
                                             std::string_view address, std::string_view host) {
  // An entry is bare when its host is its first word: it holds no address yet, so it always gains
  // one.
  const bool bare = EntryHost(before).data() == FirstWord(before).data();
  if (!bare && FirstWord(before) == address) return std::nullopt;
  std::string entry = WithAddress(before, address);
  if (entry == before) return std::nullopt;
  replaced_.push_back({index, before, std::string(address), LowerAsciiCopy(host)});
  return entry;
}

VerifyRun::Settled VerifyRun::Settle(
    std::size_t count, const std::function<void(std::size_t, const std::string&)>& put_back) {
  Settled settled;
  std::map<std::string, std::set<std::string>> hosts_of;  // new address -> hosts
  for (const Replaced& answer : replaced_) {
    if (!answer.new_address.empty()) hosts_of[answer.new_address].insert(answer.host);
  }
  for (const auto& [new_address, hosts] : hosts_of) {
    // With 10 answers, 5 hosts are skipped because 2*5 is not above 10, while 6 hosts make the
    // address suspect.
    if (hosts.size() < kOneAddressHosts || 2 * hosts.size() <= answers_) continue;
    const std::string& address = new_address;
    for (const Replaced& answer : replaced_) {
      // Entries at or past count are no longer in the list, so they are not put back.
      if (answer.new_address == address && answer.index < count)
        put_back(answer.index, answer.before);
    }
    std::erase_if(replaced_, [&address](const Replaced& a) { return a.new_address == address; });
    if (replaced_.empty() && count == count_before_) settled.saved = saved_before_;
    settled.undone.push_back({address, hosts.size()});
  }
  replaced_.clear();
  answers_ = 0;
  return settled;
}

}  // namespace tarvolin::core
