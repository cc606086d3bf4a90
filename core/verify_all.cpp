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
// What the run looks up, what an answer makes of an entry, and the rule
// against a name server that answers every name with one address (a captive
// portal, a hijacking resolver) are a VerifyRun's (core/verify_run.h). The
// entries change as their answers come, as the user sees them; the rule is
// applied when the run ends (stopped or not) and before an exit's question,
// and the user is told once when it put entries back.
//
// The run yields once per entry besides the look-up's own yields. While it
// runs the commands that would clear, re-read, replace or shrink the list are
// refused (Busy()), so the list can only grow at its end and every index the
// loop has still to visit stays valid. An exit, frame close or termination
// signal that arrives meanwhile ends the program at once (core/ending.h):
// the look-up in hand is abandoned and the loop leaves without its end steps.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/entry_words.h"
#include "core/lookups.h"
#include "core/main_core.h"
#include "core/text.h"

namespace tarvolin::core {

void MainCore::SettleVerifyAnswers() {
  const VerifyRun::Settled settled = verify_.Settle(
      hosts_.Count(),
      [this](std::size_t index, const std::string& before) { ReplaceEntry(index, before); });
  // Nothing the run changed is left to save, unless the user added an entry
  // meanwhile (the only change the list allows during a run).
  if (settled.saved) saved_ = *settled.saved;
  for (const VerifyRun::Undone& undone : settled.undone) {
    Message("The name server answered " + std::to_string(undone.hosts) +
                " different sites with one and the same address, " + undone.address +
                ". Tarvolin left those entries as they were.",
            kMbOkExclamation);
  }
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

  verify_.Begin(hosts_, saved_);
  const std::vector<std::size_t>& lookups = verify_.Lookups();
  const bool looking_up = !lookups.empty();

  bool ending = false;
  {
    BusyScope busy(*this);
    // Answers must come from the name server, not from the file under
    // verification: without the rights to set it aside, or while another
    // program is saving it, there is no run.
    // A run with nothing to look up leaves the file where it is.
    const IoResult aside = looking_up ? MoveHostsAside(verify_.LookedUpHosts(hosts_))
                                      : IoResult::Fail("nothing to look up");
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
                      return std::string(EntryHost(hosts_.View(index)));
                    });

    for (long index = count - 1; index >= 0; --index) {
      // The program has ended meanwhile (its end has put the file back).
      if (end_.Under()) break;
      // Never reached while the list can only grow; kept so that no entry is
      // ever read or replaced where none is.
      if (static_cast<std::size_t>(index) >= hosts_.Count()) continue;
      // The host is fixed for the pass: whatever a click or typing does to
      // the site field during the yields, this entry is looked up and
      // rewritten under its own name.
      const std::string host = std::string(EntryHost(hosts_.View(static_cast<std::size_t>(index))));
      c_.site->SetText(host);
      const std::optional<std::size_t> taken = verify_.TakeLookup(static_cast<std::size_t>(index));
      const bool look_up = taken.has_value();
      if (look_up) {
        ahead.LookingUp(*taken);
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

      c_.progress->SetValue(verify_.Answered());
      if (!LookupSucceeded(lookup_)) continue;
      if (static_cast<std::size_t>(index) >= hosts_.Count()) continue;
      const std::string address(TrimBlanks(lookup_.ip_number));
      const std::string before = hosts_.At(static_cast<std::size_t>(index));
      if (const std::optional<std::string> entry =
              verify_.Answer(static_cast<std::size_t>(index), before, address, host)) {
        ReplaceEntry(static_cast<std::size_t>(index), *entry);
        // New addresses must not vanish silently at exit.
        saved_ = 1;
      }
    }

    if (looking_up) s_.network->EndSockets();
    ending = end_.Under() || end_.Waiting();
    if (end_.Under()) {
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
