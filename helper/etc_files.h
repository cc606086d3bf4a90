// The helper's changes to the system's hosts file and its aside name, made
// through directory descriptors: no name is ever looked up again by its
// path between a check and a change, no symbolic link is followed unless
// root alone controls it and every folder on its way, and only regular
// files are read, written, moved or removed. The program's own writes
// (platform/native_files.h) follow links as a user's would; these are for
// the one process that runs as root.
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
// beside the one the path finally names, given its owner, mode and extended
// attributes, synced and renamed over it; a file that a rename cannot
// replace (other hard links, a mount point) is rewritten where it is. With
// expected, only while the file holds that (checked before anything is
// written and again right before the rename).
Outcome ReplaceFile(const std::string& path, std::string_view bytes,
                    const core::HeldContents* expected);

// Renames from to to (both in the same folder), never replacing; a link is
// moved as the link it is.
Outcome MoveFile(const std::string& from, const std::string& to);

// Removes the aside file, only while the hosts file (another file) is there.
Outcome RemoveAside(const std::string& aside, const std::string& hosts);

}  // namespace tarvolin::helper
