// The command line's add and delete of entries (core/hosts_edits.h).
#include "core/hosts_edits.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/backups.h"
#include "core/entry_checks.h"
#include "core/entry_words.h"
#include "core/hosts_document.h"
#include "core/text.h"

namespace tarvolin::core {

namespace {

constexpr std::string_view kTwoBlanks = "  ";
// A write that finds the file changed by another program merges and tries
// again once the file stands still (HostsDocument::Write gives up after five
// seconds of changes); a script's edit starts it over, for up to about a
// minute in all, so that many scripts editing at once all get their turn.
constexpr int kWriteRounds = 12;

// The address of an entry that names something: its first word, when words
// follow it before the comment; none for a bare host name.
std::string_view EntryAddress(std::string_view entry) {
  const std::string_view line = TrimWhiteSpace(entry);
  const std::string_view words = TrimWhiteSpace(line.substr(0, line.find('#')));
  const std::size_t end = WordEnd(words, 0);
  return end == words.size() ? std::string_view() : words.substr(0, end);
}

// The same address: IPv4 addresses are written one way only (no leading
// zeros); IPv6 hex digits in either letter case.
bool SameAddress(std::string_view a, std::string_view b) { return EqualIgnoringCase(a, b); }

// A word that a hosts line can name: no blank, tab, "#" or control
// character in it.
bool IsNameWord(std::string_view word) {
  if (word.empty()) return false;
  return std::none_of(word.begin(), word.end(), [](char ch) {
    const auto byte = static_cast<unsigned char>(ch);
    return byte < 0x20 || byte == 0x7f || ch == ' ' || ch == '#';
  });
}

std::string Quoted(std::string_view word) { return "\"" + std::string(word) + "\""; }

// A message of the window's, as one sentence of a line.
std::string Sentence(const char* message) { return std::string(TrimBlanks(message)) + "."; }

}  // namespace

std::string CheckEdit(const HostsEdit& edit) {
  const std::string unchanged = " The hosts file was not changed.";
  if (edit.kind == HostsEdit::kDelete) {
    const std::string host = edit.names.empty() ? std::string() : edit.names.front();
    if (!IsNameWord(host)) {
      return Quoted(host) +
             " is not a name that a hosts entry can hold: one word, without blanks, tabs, \"#\" "
             "or control characters." +
             unchanged;
    }
    return {};
  }
  if (edit.names.empty()) return "No host name was given." + unchanged;
  if (const char* refusal = AddressRefusal(edit.address)) {
    return Quoted(edit.address) + ": " + Sentence(refusal) + unchanged;
  }
  for (const std::string& name : edit.names) {
    if (const char* refusal = SiteRefusal(name)) {
      return Quoted(name) + ": " + Sentence(refusal) + unchanged;
    }
  }
  return {};
}

EditPlan PlanEdit(const EntryList& list, const HostsEdit& edit) {
  EditPlan plan;
  if (edit.names.empty()) return plan;
  if (edit.kind == HostsEdit::kDelete) {
    for (std::size_t i = 0; i < list.Count(); ++i) {
      if (EntryNames(list.View(i), edit.names.front())) plan.removed.push_back(i);
    }
    return plan;
  }
  // The names, each once (letter case not counting), and whether an entry
  // names each.
  std::vector<std::string> names;
  for (const std::string& name : edit.names) {
    if (std::none_of(names.begin(), names.end(),
                     [&name](const std::string& seen) { return EqualIgnoringCase(seen, name); })) {
      names.push_back(name);
    }
  }
  std::vector<bool> named(names.size(), false);
  for (std::size_t i = 0; i < list.Count(); ++i) {
    const std::string_view entry = list.View(i);
    bool names_one = false;
    for (std::size_t n = 0; n < names.size(); ++n) {
      if (EntryNames(entry, names[n])) named[n] = names_one = true;
    }
    if (!names_one) continue;
    if (SameAddress(EntryAddress(entry), edit.address)) {
      plan.listed.push_back(i);
    } else {
      plan.conflicting.push_back(i);
    }
  }
  // Another address for a name: the resolver would answer with it. Replaced
  // when asked to, else nothing is done.
  if (!plan.conflicting.empty() && !edit.replace) return plan;
  for (const std::size_t i : plan.conflicting) {
    plan.replaced.emplace_back(i, WithAddress(list.View(i), edit.address));
  }
  std::string missing;
  for (std::size_t n = 0; n < names.size(); ++n) {
    if (!named[n]) missing += (missing.empty() ? "" : " ") + names[n];
  }
  if (!missing.empty()) plan.appended = edit.address + std::string(kTwoBlanks) + missing;
  return plan;
}

EditOutcome EditHostsFile(const HostsEdit& edit, FileSystem& files, EventLoop& loop,
                          Backups* backups) {
  EditOutcome outcome;
  const auto refuse = [&outcome](std::string line) {
    outcome.status = 1;
    outcome.err.push_back(std::move(line));
    return outcome;
  };
  if (std::string refusal = CheckEdit(edit); !refusal.empty()) return refuse(std::move(refusal));

  EntryList list;
  HostsDocument document(list, files, loop);
  document.SetPath(kHostsPath);
  // What writes of it that were killed left beside it goes first.
  files.RemoveLeftovers(kHostsPath);
  const std::string native = files.NativePath(kHostsPath);
  const bool exists = !files.FindFileName(kHostsPath).empty();
  if (exists && !document.Read(nullptr)) {
    const IoResult read = files.ReadPieces(kHostsPath, [](std::string_view) { return false; });
    return refuse("The hosts file " + native + " could not be read: " +
                  (read.ok ? std::string("it changed while it was read") : read.reason) +
                  ". It was not changed.");
  }
  // A hosts file that is not there: an add makes it.
  if (!exists) document.Synced();

  const EditPlan plan = PlanEdit(list, edit);
  const std::string& host = edit.names.front();
  if (!plan.conflicting.empty() && !edit.replace) {
    for (const std::size_t i : plan.conflicting) {
      outcome.err.push_back("The hosts file lists " + host +
                            " with another address: " + list.At(i));
    }
    return refuse("Nothing was written: give --replace to replace the address with " +
                  edit.address + ".");
  }
  if (!plan.Changes()) {
    if (edit.kind == HostsEdit::kDelete) {
      outcome.out.push_back("not listed: " + host);
    } else {
      outcome.out.push_back("already listed: " + list.At(plan.listed.front()));
    }
    return outcome;
  }
  if (edit.dry_run) {
    for (const std::size_t i : plan.removed) outcome.out.push_back("- " + list.At(i));
    for (const auto& [i, text] : plan.replaced) {
      outcome.out.push_back("- " + list.At(i));
      outcome.out.push_back("+ " + text);
    }
    if (!plan.appended.empty()) outcome.out.push_back("+ " + plan.appended);
    return outcome;
  }

  // The edit, made on the list as the window's commands make theirs; what
  // is told is taken before the write, which may merge the list.
  std::vector<std::string> done;
  for (const std::size_t i : plan.removed) done.push_back("deleted: " + list.At(i));
  for (const auto& [i, text] : plan.replaced) done.push_back("replaced: " + text);
  if (!plan.appended.empty()) done.push_back("added: " + plan.appended);
  // From the last, so that the earlier indexes still hold.
  for (std::size_t k = plan.removed.size(); k-- > 0;) document.RemoveEntry(plan.removed[k]);
  for (const auto& [i, text] : plan.replaced) document.ReplaceEntry(i, text);
  if (!plan.appended.empty()) list.Append(plan.appended);

  document.KeepBackups(backups);
  HostsDocument::WriteOutcome written;
  std::string missed;
  for (int round = 0; round < kWriteRounds; ++round) {
    written = document.Write();
    if (const std::string why = document.TakeBackupMissed(); !why.empty()) missed = why;
    if (written.kind != HostsDocument::WriteOutcome::kChangedMeanwhile) break;
  }
  const std::string folder = backups != nullptr ? backups->Store().Folder() : std::string();
  switch (written.kind) {
    case HostsDocument::WriteOutcome::kDone:
    case HostsDocument::WriteOutcome::kMerged:
      outcome.out = std::move(done);
      if (!missed.empty()) {
        outcome.err.push_back("No backup of the hosts file " + native + " could be made in " +
                              folder + ": " + missed + ". It was changed without one.");
      }
      return outcome;
    case HostsDocument::WriteOutcome::kFollowed:
    case HostsDocument::WriteOutcome::kChangedMeanwhile:
      return refuse("The hosts file " + native +
                    " was not changed: another program kept changing it.");
    case HostsDocument::WriteOutcome::kBusy:
      return refuse("The hosts file " + native +
                    " was not changed: another program is saving it right now.");
    case HostsDocument::WriteOutcome::kFailed:
      break;
  }
  return refuse("The hosts file " + native + " was not changed: " + written.reason + ".");
}

}  // namespace tarvolin::core
