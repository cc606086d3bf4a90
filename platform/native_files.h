// The file system's changes on native paths, made safely: a replace that a
// reader never sees half done, and renames that never replace. The program's
// file system maps its DOS paths onto these; the privileged helper, which
// knows only its own fixed paths, uses them as they stand. Nothing here reads
// the environment.
#pragma once

#include <string>

#include "core/file_system.h"

namespace tarvolin::platform {

// Ok for 0; a refusal for want of rights for EACCES and EPERM; else a
// failure, each with the system's text for the value.
core::IoResult ErrnoResult(int err);

// Renames native path from to native path to, failing with EEXIST when to
// exists: atomically where the file system allows (renameat2 with
// RENAME_NOREPLACE, else a hard link and an unlink), else after a check.
// Returns 0 or the errno value. Async-signal-safe: system calls only.
int RenameNoReplace(const char* from, const char* to);

// RenameNoReplace as a result.
core::IoResult MoveNativeFile(const std::string& from, const std::string& to);

// Removes the file (never a directory) and makes the removal durable.
core::IoResult RemoveNativeFile(const std::string& native);

// Replaces the file's contents with what source gives: a new file beside it,
// written, synced, given the old one's owner, mode and extended attributes,
// and renamed over it. A symbolic link stays and the file it names is
// replaced; a file that a rename cannot replace (a mount point, other hard
// links, a directory that may not be written) is rewritten where it is.
// When source tells what it was made from, the file must still hold that
// right before the rename (or the rewrite in place): the same stamp, else
// the same size and content hash; otherwise the new file is removed and the
// result is changed_meanwhile.
core::IoResult ReplaceNativeFile(const std::string& native, core::ByteSource& source);

// The stamp of the file at the native path (links followed); not known when
// it cannot be looked at.
core::FileStamp StampNativeFile(const std::string& native);

}  // namespace tarvolin::platform
