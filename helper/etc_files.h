// The helper's changes to the system's hosts file and its aside name: the
// walk to each name that trusts a symbolic link only where root alone
// controls it and every folder on its way, on top of the safe changes the
// program's own writes make too (platform/safe_replace.h), on the folders
// and files the walk opened. No name is looked up again by its path between
// a check and a change, and only regular files are read, written, moved or
// removed. Every change takes the writer lock of the hosts file's folder.
#pragma once

#include <string>
#include <string_view>

#include "core/held_contents.h"

namespace tarvolin::helper {

// What came of a change: status 0 when done, else one of the helper's exit
// statuses (platform/system_hosts.h) and the reason.
struct Outcome {
  int status = 0;
  std::string message;
};

// Replaces the file at the absolute path with bytes, safely: a new file
// beside the one the path finally names, given its owner, mode (less the
// set-id and sticky bits) and extended attributes, synced and renamed over
// it; a file that a rename cannot replace (other hard links, a mount point)
// is rewritten where it is; a read-only file is refused. With expected,
// only while the file holds that (checked before anything is written and
// again right before the rename).
Outcome ReplaceFile(const std::string& path, std::string_view bytes,
                    const core::HeldContents* expected);

// Verify all's move aside: while the hosts file holds held, it gets the name
// aside too (a link as the link it is), then bytes, the reduced file, are
// renamed over it: there is a hosts file at every instant.
Outcome SetAside(const std::string& hosts_path, const std::string& aside, std::string_view bytes,
                 const core::HeldContents& held);

// Its return: the aside file renamed over the hosts file while that holds
// held, or back to a name that is missing; the same file under both names
// loses its aside name.
Outcome PutBack(const std::string& aside, const std::string& hosts_path,
                const core::HeldContents& held);

// Renames from to to (both in the same folder), never replacing; a link is
// moved as the link it is.
Outcome MoveFile(const std::string& from, const std::string& to);

// Removes the aside file, only while the hosts file is there: another file,
// or another name of the same entry.
Outcome RemoveAside(const std::string& aside, const std::string& hosts);

}  // namespace tarvolin::helper
