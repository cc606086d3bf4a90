// The file system's changes on native paths, made safely: a replace that a
// reader never sees half done, renames that never replace, and Verify all's
// move aside and return with a hosts file at every instant, each change of
// the hosts file under the writer lock of its folder (all of it
// platform/safe_replace.h). The program's file system maps its DOS paths
// onto these and follows symbolic links as a user's program would. Nothing
// here reads the environment.
#pragma once

#include <string>

#include "core/file_system.h"
#include "platform/safe_replace.h"

namespace tarvolin::platform {

// The reasons of the outcomes that have no errno value.
inline constexpr const char* kChangedMeanwhileReason =
    "the hosts file was changed by another program meanwhile";
inline constexpr const char* kBusyReason = "another program is saving the hosts file";
inline constexpr const char* kReadOnlyReason = "it is read-only (its owner may not write it)";

// Ok for 0; a refusal for want of rights for EACCES and EPERM; else a
// failure, each with the system's text for the value.
core::IoResult ErrnoResult(int err);

// What came of a change, as a result.
core::IoResult ChangeResult(const Change& change);

// Renames native path from to native path to, failing with EEXIST when to
// exists (RenameNoReplaceAt). Returns 0 or the errno value.
// Async-signal-safe: system calls only.
int RenameNoReplace(const char* from, const char* to);

// The writer lock of the folder that holds the native path's name, held
// while it lives (not held when Busy).
class FolderLock {
 public:
  FolderLock(const std::string& native, const Waiter* wait);
  bool Busy() const { return lock_.Busy(); }

 private:
  Fd folder_;
  WriterLock lock_;
};

// RenameNoReplace as a result, under the writer lock of to's folder.
core::IoResult MoveNativeFile(const std::string& from, const std::string& to,
                              const Waiter* wait = nullptr);

// Removes the file (never a directory) and makes the removal durable.
core::IoResult RemoveNativeFile(const std::string& native);

// Replaces the file's contents with what source gives (ReplaceAt). A symbolic
// link stays and the file it names is replaced; a device or a pipe is
// written to where it is. When source tells what it was made from, only
// while the file still holds that. The writer lock is that of the folder of
// the native path; wait, when given, keeps the events flowing while another
// writer holds it.
core::IoResult ReplaceNativeFile(const std::string& native, core::ByteSource& source,
                                 const Waiter* wait = nullptr);

// Verify all's move aside (SetAsideAt): the file at native (a link as the
// link) gets the name aside too, then what source gives, which must tell
// what it was made from, takes its place.
core::IoResult SetAsideNativeFile(const std::string& native, const std::string& aside,
                                  core::ByteSource& source, const Waiter* wait = nullptr);

// Its return (PutBackAt): aside renamed over native while that holds holds.
core::IoResult PutBackNativeFile(const std::string& aside, const std::string& native,
                                 const core::HeldContents& holds, const Waiter* wait = nullptr);

// Removes the new files that writes of the file at native, killed before
// their rename, left beside its name and beside the file a link names.
void RemoveAbandonedNativeTemporaries(const std::string& native);

// The stamp of the file at the native path (links followed); not known when
// it cannot be looked at.
core::FileStamp StampNativeFile(const std::string& native);

}  // namespace tarvolin::platform
