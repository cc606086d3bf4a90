// Verify all: every entry of the hosts list is looked up again, from the last
// to the first, with the hosts file moved aside so that the answers come from
// the name server; and the stop key that ends such a run early.
//
// Comments, blocks, this machine's names and IPv6 mappings are left as they
// are (VerifyAllLeavesAlone): their passes show their host and yield like the
// others, without a look-up; the progress bar moves with the look-ups alone.
// When no entry is left to look up, the hosts file stays in its place and the
// socket layer is not started.
//
// While the user's file lies aside, the hosts file holds the rest of it for
// the rest of the system (core/hosts_aside.cpp).
//
// A name server that answers every name with one address (a captive portal,
// a hijacking resolver) must not overwrite the list: when one and the same
// new address replaced the address of at least kOneAddressHosts different
// hosts, and those are more than half of the run's look-ups, the run puts
// those entries back as they were and says so once. The entries change as
// their answers come, as the user sees them; the rule is applied when the
// run ends (stopped or not) and before an exit's question.
//
// The run yields once per entry besides the look-up's own yields. While it
// runs the commands that would clear, re-read, replace or shrink the list are
// refused (Busy()), so the list can only grow at its end and every index the
// loop has still to visit stays valid. An exit, frame close or termination
// signal that arrives meanwhile ends the program at once (hosts_file.cpp):
// the look-up in hand is abandoned and the loop leaves without its end steps.
#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/entry_words.h"
#include "core/lookups.h"
#include "core/main_core.h"
#include "core/text.h"

namespace tarvolin::core {

namespace {

// The host an entry is looked up by.
std::string HostOfEntry(std::string_view entry) { return std::string(EntryHost(entry)); }

// The indexes of the entries a run looks up, from the last to the first:
// every entry but those that Verify all leaves alone.
std::vector<std::size_t> EntriesToLookUp(const EntryList& list) {
  std::vector<std::size_t> lookups;
  std::size_t index = 0;
  list.ForEachTrimmed(0, [&lookups, &index](std::string_view entry) {
    if (!VerifyAllLeavesAlone(entry)) lookups.push_back(index);
    ++index;
  });
  std::reverse(lookups.begin(), lookups.end());
  return lookups;
}

// The fewest different hosts given one new address that make it suspect.
constexpr std::size_t kOneAddressHosts = 5;

}  // namespace

void MainCore::SettleVerifyAnswers() {
  std::map<std::string, std::set<std::string>> hosts_of;  // new address -> hosts
  for (const VerifyAnswer& answer : verify_answers_) {
    if (!answer.new_address.empty()) hosts_of[answer.new_address].insert(answer.host);
  }
  for (const auto& [new_address, hosts] : hosts_of) {
    if (hosts.size() < kOneAddressHosts || 2 * hosts.size() <= verify_lookups_) continue;
    const std::string& address = new_address;
    for (const VerifyAnswer& answer : verify_answers_) {
      if (answer.new_address == address && answer.index < hosts_.Count()) {
        ReplaceEntry(answer.index, answer.before);
      }
    }
    std::erase_if(verify_answers_,
                  [&address](const VerifyAnswer& a) { return a.new_address == address; });
    // Nothing the run changed is left to save, unless the user added an
    // entry meanwhile (the only change the list allows during a run).
    if (verify_answers_.empty() && hosts_.Count() == verify_count_) saved_ = saved_before_verify_;
    Message("The name server answered " + std::to_string(hosts.size()) +
                " different sites with one and the same address, " + address +
                ". Tarvolin left those entries as they were.",
            kMbOkExclamation);
  }
  verify_answers_.clear();
  verify_lookups_ = 0;
}

bool MainCore::VerifyAll() {
  if (s_.network->IsDialUpConnected() != -1) {
    Message(kNoConnectionFirst, kMbOkExclamation);
    c_.site->SetText("");
    return false;
  }
  stop_requested_ = false;
  if (hosts_.Empty()) return false;

  c_.progress->SetVisible(true);
  const long count = static_cast<long>(hosts_.Count());
  c_.add->SetEnabled(false);

  const std::vector<std::size_t> lookups = EntriesToLookUp(hosts_);
  const bool looking_up = !lookups.empty();
  // The progress bar counts the look-ups, not the lines: among a blocking
  // list's many lines it moves with the answers, and is full once the last
  // one is in.
  const auto progress_after = [&lookups](std::size_t answers) {
    return static_cast<float>(100.0 * static_cast<double>(answers) /
                              static_cast<double>(lookups.size()));
  };
  std::vector<std::string> looked_up_hosts;
  looked_up_hosts.reserve(lookups.size());
  for (const std::size_t index : lookups)
    looked_up_hosts.push_back(HostOfEntry(hosts_.View(index)));
  verify_answers_.clear();
  verify_lookups_ = 0;
  saved_before_verify_ = saved_;
  verify_count_ = hosts_.Count();

  bool ending = false;
  {
    BusyScope busy(*this);
    // Answers must come from the name server, not from the file under
    // verification: without the rights to set it aside, or while another
    // program is saving it, there is no run.
    // A run with nothing to look up leaves the file where it is.
    const IoResult aside =
        looking_up ? MoveHostsAside(looked_up_hosts) : IoResult::Fail("nothing to look up");
    if (!aside.ok && (aside.rights_refused || aside.busy)) {
      Message("The hosts file " + s_.files->NativePath(kHostsPath) +
                  " could not be set aside for Verify all: " + aside.reason,
              kMbOkCritical);
      c_.progress->SetValue(0);
      if (c_.list2->IsVisible()) c_.add->SetEnabled(true);  // Add merges the staged hosts
      return false;
    }
    if (looking_up) s_.network->StartSockets();

    // Entries below the one in hand are never changed during the run, so
    // their names can be asked for early without changing any answer.
    LookAhead ahead(*s_.network, lookups.size(),
                    [this, &lookups](std::size_t k) -> std::optional<std::string> {
                      const std::size_t index = lookups[k];
                      if (index >= hosts_.Count()) return std::nullopt;
                      return HostOfEntry(hosts_.View(index));
                    });
    std::size_t next_lookup = 0;  // in lookups

    for (long index = count - 1; index >= 0; --index) {
      // The program has ended meanwhile (its end has put the file back).
      if (ending_) break;
      // Never reached while the list can only grow; kept so that no entry is
      // ever read or replaced where none is.
      if (static_cast<std::size_t>(index) >= hosts_.Count()) continue;
      // The host is fixed for the pass: whatever a click or typing does to
      // the site field during the yields, this entry is looked up and
      // rewritten under its own name.
      const std::string host = HostOfEntry(hosts_.View(static_cast<std::size_t>(index)));
      c_.site->SetText(host);
      const bool look_up =
          next_lookup < lookups.size() && lookups[next_lookup] == static_cast<std::size_t>(index);
      if (look_up) {
        ahead.LookingUp(next_lookup++);
        s_.network->LookUpHost([&host] { return host; },
                               [this] { return c_.options->Selected() == Option::kFindIp; },
                               lookup_);
      }
      s_.loop->Yield();
      if (stop_requested_) {
        ahead.Stop();
        break;
      }
      if (!look_up) continue;

      ++verify_lookups_;
      c_.progress->SetValue(progress_after(next_lookup));
      if (!LookupSucceeded(lookup_)) continue;
      if (static_cast<std::size_t>(index) >= hosts_.Count()) continue;
      const std::string address(TrimBlanks(lookup_.ip_number));
      const std::string before = hosts_.At(static_cast<std::size_t>(index));
      // An entry that holds the address already stays exactly as it is: no
      // change. Otherwise the address alone changes: every other byte of the
      // line stays.
      const bool bare = EntryHost(before).data() == FirstWord(before).data();
      if (!bare && FirstWord(before) == address) continue;
      const std::string entry = WithAddress(before, address);
      if (entry != before) {
        verify_answers_.push_back(
            {static_cast<std::size_t>(index), before, address, LowerAsciiCopy(host)});
        ReplaceEntry(static_cast<std::size_t>(index), entry);
        // New addresses must not vanish silently at exit.
        saved_ = 1;
      }
    }

    if (looking_up) s_.network->EndSockets();
    ending = ending_ || pending_end_ != PendingEnd::kNone;
    if (ending_) {
      // The end has put the file back and settled the answers; Go's later
      // steps must not run.
      return false;
    }
    c_.site->SetText("");
    lookup_.ip_number.clear();
    // Merged with a file another program made meanwhile: an unchanged list
    // shows the file as it now is.
    if (aside.ok && RecoverAsideFile() && !ListEdited()) document_.Follow();
    SettleVerifyAnswers();
    if (!ending && s_.preferences->SoundEnabled()) {
      s_.sound->PlaySync(s_.preferences->SoundFile());
    }
    if (s_.preferences->FlashEnabled()) c_.tray->SetFlashing(true);
    c_.progress->SetValue(0);
    if (c_.list2->IsVisible()) c_.add->SetEnabled(true);  // Add merges the staged hosts
  }  // An end that waited for a change of the file runs here.

  // When the program has ended meanwhile, Go must not go on with its steps.
  return !ending;
}

void MainCore::RequestStop() {
  stop_requested_ = true;
  stop_write_wait_ = true;
  c_.progress->SetValue(0);
}

}  // namespace tarvolin::core
