// The edits that scripts make from the command line: an entry added (or its
// address replaced) and the entries that name a host deleted, each read from
// the hosts file as it stands and written back as a save from the window is
// (core/hosts_document.h): another program's lines merged, every other line
// byte for byte, under the writer lock, after a backup on the run's first
// change. The outcome is told in lines for the standard output and error.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/entry_list.h"
#include "core/event_loop.h"
#include "core/file_system.h"

namespace tarvolin::core {

class Backups;

struct HostsEdit {
  enum Kind { kAdd, kDelete };
  Kind kind = kAdd;
  // kAdd: the address the names are to resolve to.
  std::string address;
  // kAdd: the host, then the further names; kDelete: the host alone.
  std::vector<std::string> names;
  // kAdd: an entry that names one of the names with another address has
  // that address replaced; without it such an entry refuses the add.
  bool replace = false;
  // Tells what would change, marked "-" and "+", and writes nothing.
  bool dry_run = false;
};

// What an edit changes in a list, its lines found as the resolver reads them
// (core/entry_words.h); comments are never touched.
struct EditPlan {
  // kAdd: entries that name one of the names with the address already,
  // entries that name one with another address (or none: a bare host name).
  std::vector<std::size_t> listed;
  std::vector<std::size_t> conflicting;
  // What the edit does: entries removed, entries whose address is replaced
  // (with their new text), the entry appended (empty for none).
  std::vector<std::size_t> removed;
  std::vector<std::pair<std::size_t, std::string>> replaced;
  std::string appended;
  bool Changes() const { return !removed.empty() || !replaced.empty() || !appended.empty(); }
};

// The plan of an edit whose address and names passed CheckEdit, on list.
// An add makes every name resolve to the address: the names that no entry
// names are appended as one entry ("ADDRESS  NAME..."), and with replace
// each entry that names one with another address gets the address in place,
// its other names, blanks and comment kept; without replace, such an entry
// leaves nothing to do (conflicting says which). A delete removes every
// entry that names the host.
EditPlan PlanEdit(const EntryList& list, const HostsEdit& edit);

// Why an edit's address or names cannot be taken (Manual add's checks for an
// add, core/entry_checks.h; for a delete, a host of one word that a hosts
// line could hold), naming the refused word; empty when they can.
std::string CheckEdit(const HostsEdit& edit);

struct EditOutcome {
  int status = 0;                // 0: done or nothing to do; 1: refused or failed, nothing written
  std::vector<std::string> out;  // for the standard output
  std::vector<std::string> err;  // for the standard error
};

// Checks, plans and makes edit on the hosts file, through files (which asks
// for the rights where they are missing); a write that waits lets loop run.
// A file that another program keeps changing is waited on for a while before
// the edit gives up. Backups are kept in backups when given.
EditOutcome EditHostsFile(const HostsEdit& edit, FileSystem& files, EventLoop& loop,
                          Backups* backups);

}  // namespace tarvolin::core
