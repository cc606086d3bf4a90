// The safe changes of the hosts file, made on descriptors, that the program's
// own writes (platform/native_files.h) and the privileged helper's
// (helper/etc_files.h) share: a name in an open folder is looked at, written
// and renamed without its path being looked up again.
//
//   - A replace writes a new file beside the old one under a name of its own
//     (".NAME.tarvolin-PID-..."), gives it the old one's owner, mode (less
//     the set-user-id, set-group-id and sticky bits) and extended
//     attributes, syncs it and renames it over the old one; a file that a
//     rename cannot replace (other hard links, a mount point, a new file
//     that may not be given the old one's owner) is rewritten where it is.
//   - A file without its owner's write permission is read-only: it stays as
//     it is, also for root.
//   - A change made from what the file held is made only while it still
//     holds that: checked before anything is written and again right before
//     the rename.
//   - One writer at a time: every change of the hosts file takes the writer
//     lock (an exclusive flock(2) on the folder that holds the hosts file's
//     name) right before its last check and holds it until the rename is
//     done. Other tools that take the same lock around their own check and
//     rename never lose a change to Tarvolin's nor make it lose one.
//   - Verify all's move aside and its return keep a hosts file at every
//     instant: the user's file is linked under the aside name, then the
//     reduced file is renamed over the hosts file; the return is one rename
//     of the aside file over the hosts file.
//
// Nothing here reads the environment or follows a symbolic link: the callers
// find the folder and name a change is made at, each in its own way.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>

#include "core/held_contents.h"

namespace tarvolin::core {
class ByteSource;
}  // namespace tarvolin::core

namespace tarvolin::platform {

// A descriptor closed with its owner.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Closes it now: 0, or the errno value of the close.
  int Close();

 private:
  void Reset();
  int fd_ = -1;
};

// Keeps handling events until ready() answers true (the event loop's
// WaitUntil); ready() is asked on the calling thread.
using Waiter = std::function<void(const std::function<bool()>& ready)>;

// How long a change waits for the writer lock that another writer holds;
// then it gives up, changing nothing.
inline constexpr int kWriterLockWaitMs = 3000;

// Takes the writer lock on the open folder, trying for at most wait_ms;
// false when another writer held it all that time. A file system that has
// no such locks lets the change go on unlocked (true). Async-signal-safe.
bool TakeWriterLockNow(int folder, int wait_ms);

// The writer lock, held while it lives.
class WriterLock {
 public:
  // Takes the lock on the open folder (none for -1), trying for at most
  // kWriterLockWaitMs; wait, when given, keeps the events flowing
  // meanwhile, otherwise the thread sleeps between the tries.
  WriterLock(int folder, const Waiter* wait);
  ~WriterLock() { Release(); }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;
  // Another writer held the lock all the time it was tried.
  bool Busy() const { return busy_; }
  void Release();

 private:
  int folder_ = -1;
  bool busy_ = false;
};

// What came of a change.
struct Change {
  enum Kind {
    kDone,
    kFailed,            // err: the system's errno value
    kChangedMeanwhile,  // the file no longer held what the change was made from
    kBusy,              // another writer held the writer lock; nothing changed
    kReadOnly,          // the file has no write permission for its owner
    kNotRegular,        // mode: what lies at the name instead of a regular file
  };
  Kind kind = kDone;
  int err = 0;
  mode_t mode = 0;
};

// A name in an open folder.
struct NameAt {
  int folder = -1;
  std::string name;
};

// How a change is made.
struct ChangeRules {
  // The folder whose writer lock the change takes: the one that holds the
  // hosts file's name (which may differ from the folder of the file that a
  // symbolic link leads to). -1: none.
  int lock_folder = -1;
  // Keeps the events flowing while the lock is waited for; null: none.
  const Waiter* wait = nullptr;
  // A device, named pipe or socket at the name is written to where it is;
  // otherwise it is refused (kNotRegular).
  bool write_special = false;
};

// Replaces the file at the name (not a link: the caller resolves those)
// with what source gives, as above, or makes it. With made_from, only while
// the name still holds what that says (no file, or these contents); the
// name must then hold the very file it held when the replace began.
Change ReplaceAt(const NameAt& at, core::ByteSource& source, const core::HeldContents* made_from,
                 const ChangeRules& rules);

// Verify all's move aside: gives the name (the file itself, or a link to
// it) the second name aside in the same folder, then renames the reduced
// file (source, given the owner, mode and attributes of the file open as
// current) over the name. Only while the name is the same entry it was and
// current still holds made_from; a taken aside name is never replaced.
Change SetAsideAt(const NameAt& hosts, const std::string& aside, int current,
                  core::ByteSource& source, const core::HeldContents& made_from,
                  const ChangeRules& rules);

// Its return: renames the aside name over the name hosts in the same folder,
// only while that holds what holds says (a regular file, not a link), or
// back to a name that is missing. The same file under both names (a move
// aside cut short between its link and its rename) loses its aside name.
Change PutBackAt(const NameAt& aside, const std::string& hosts, const core::HeldContents& holds,
                 const ChangeRules& rules);

// Renames the name to the name to in the same folder, never replacing one.
Change MoveAt(const NameAt& from, const std::string& to, const ChangeRules& rules);

// Renames from to to, failing with EEXIST when to exists: atomically where
// the file system allows (renameat2 with RENAME_NOREPLACE, else a hard link
// and an unlink), else after a check. Returns 0 or the errno value.
// Async-signal-safe: system calls only.
int RenameNoReplaceAt(int from_folder, const char* from, int to_folder, const char* to);

// Removes the new files that replaces of the name killed before their
// rename left beside it: those whose process no longer runs.
void RemoveAbandonedTemporaries(const NameAt& at);

// The stamp of a file as stat gives it.
core::FileStamp StampOf(const struct stat& st);

}  // namespace tarvolin::platform
