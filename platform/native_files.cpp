/*
 * Carries out file changes on native paths by opening the folder that holds each name and handing
 * the folder and the base name to the folder-relative calls of safe_replace. Errno values and
 * Change outcomes are turned into IoResult values here. The writer lock is taken on a folder
 * descriptor that stays open for the length of the change. Renames and removals are followed by an
 * fsync of the folder that was changed.
 */
#include "platform/native_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

namespace tarvolin::platform {

using core::IoResult;

// Any errno other than EACCES or EPERM, ENOENT for example, becomes a plain failure and not a
// refusal.
IoResult ErrnoResult(int err) {
  if (err == 0) return IoResult::Ok();
  if (err == EACCES || err == EPERM) return IoResult::Refused(std::strerror(err));
  return IoResult::Fail(std::strerror(err));
}

// kNotRegular breaks out of the switch to the failure after it, and so does any value the switch
// does not list.
IoResult ChangeResult(const Change& change) {
  switch (change.kind) {
    case Change::kDone:
      return IoResult::Ok();
    case Change::kFailed:
      return ErrnoResult(change.err);
    case Change::kChangedMeanwhile:
      return IoResult::ChangedMeanwhile(kChangedMeanwhileReason);
    case Change::kBusy:
      return IoResult::Busy(kBusyReason);
    case Change::kReadOnly:
      return IoResult::Fail(kReadOnlyReason);
    case Change::kNotRegular:
      break;
  }
  return IoResult::Fail("it is not a regular file");
}

// AT_FDCWD makes relative paths resolve against the current working folder.
int RenameNoReplace(const char* from, const char* to) {
  return RenameNoReplaceAt(AT_FDCWD, from, AT_FDCWD, to);
}

namespace {

// "hosts" gives ".", "/hosts" gives "/", and "/etc/hosts" gives "/etc".
std::string DirName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

Fd OpenFolder(const std::string& path) {
  // O_DIRECTORY makes the open fail when the name is not a folder.
  return Fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Follows symbolic links from path to the name they finally stand for, which
// need not exist yet. A loop is left to the change that follows (ELOOP).
std::string ResolveLinks(std::string path) {
  std::string target(PATH_MAX, '\0');
  // The limit of 40 hops ends a loop of links, which the change that follows then reports.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    // A missing name stops the walk, so a link to a file not yet made resolves to that file's
    // name.
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    // A target as long as the buffer may have been cut, so the walk stops at the link itself.
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) break;
    const std::string to(target.data(), static_cast<std::size_t>(n));
    // A relative target is joined to the link's folder without normalizing it: "/etc/hosts"
    // pointing to "../data/hosts" gives "/etc/../data/hosts".
    path = to.front() == '/' ? to : DirName(path) + "/" + to;
  }
  return path;
}

// The fsync makes a rename or removal in the folder durable; its failure is ignored.
void SyncDirectory(const std::string& dir) {
  const Fd fd = OpenFolder(dir);
  if (fd.ok()) fsync(fd.get());
}

}  // namespace

// folder_ is declared before lock_, so it is opened before the lock uses its descriptor; swapping
// the two fields would hand the lock a descriptor that is not yet open.
FolderLock::FolderLock(const std::string& native, const Waiter* wait)
    : folder_(OpenFolder(DirName(native))), lock_(folder_.get(), wait) {}

IoResult MoveNativeFile(const std::string& from, const std::string& to, const Waiter* wait) {
  const FolderLock lock(to, wait);
  if (lock.Busy()) return IoResult::Busy(kBusyReason);
  if (const int err = RenameNoReplace(from.c_str(), to.c_str())) return ErrnoResult(err);
  // Only the destination folder is synced, not the folder the file came from.
  SyncDirectory(DirName(to));
  return IoResult::Ok();
}

IoResult RemoveNativeFile(const std::string& native) {
  struct stat st;
  // lstat makes a link itself be removed, not the file it names.
  if (lstat(native.c_str(), &st) != 0) return ErrnoResult(errno);
  if (S_ISDIR(st.st_mode)) return ErrnoResult(EISDIR);
  if (unlink(native.c_str()) != 0) return ErrnoResult(errno);
  SyncDirectory(DirName(native));
  return IoResult::Ok();
}

core::FileStamp StampNativeFile(const std::string& native) {
  struct stat st;
  // When stat fails, the stamp is default-constructed, which means not known.
  if (stat(native.c_str(), &st) != 0) return {};
  return StampOf(st);
}

IoResult ReplaceNativeFile(const std::string& native, core::ByteSource& source,
                           const Waiter* wait) {
  // The lock is on the folder of the name as given, while the change below happens in the folder
  // of the resolved file, which may be another folder.
  const Fd lock_folder = OpenFolder(DirName(native));
  if (!lock_folder.ok()) return ErrnoResult(errno);
  // A symbolic link stays; the file it names is replaced.
  const std::string target = ResolveLinks(native);
  const Fd folder = OpenFolder(DirName(target));
  if (!folder.ok()) return ErrnoResult(errno);
  return ChangeResult(ReplaceAt({folder.get(), BaseName(target)}, source, source.MadeFrom(),
                                {lock_folder.get(), wait, true}));
}

IoResult SetAsideNativeFile(const std::string& native, const std::string& aside,
                            core::ByteSource& source, const Waiter* wait) {
  const core::HeldContents* made_from = source.MadeFrom();
  // SetAsideAt works within one folder descriptor, so the aside name must share native's folder.
  if (made_from == nullptr || DirName(aside) != DirName(native)) return ErrnoResult(EINVAL);
  const Fd folder = OpenFolder(DirName(native));
  if (!folder.ok()) return ErrnoResult(errno);
  // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO.
  const Fd current(open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!current.ok()) return ErrnoResult(errno);
  return ChangeResult(SetAsideAt({folder.get(), BaseName(native)}, BaseName(aside), current.get(),
                                 source, *made_from, {folder.get(), wait, false}));
}

IoResult PutBackNativeFile(const std::string& aside, const std::string& native,
                           const core::HeldContents& holds, const Waiter* wait) {
  if (DirName(aside) != DirName(native)) return ErrnoResult(EINVAL);
  const Fd folder = OpenFolder(DirName(native));
  if (!folder.ok()) return ErrnoResult(errno);
  return ChangeResult(PutBackAt({folder.get(), BaseName(aside)}, BaseName(native), holds,
                                {folder.get(), wait, false}));
}

void RemoveAbandonedNativeTemporaries(const std::string& native) {
  // When native is not a link, both entries are the same name, and that folder is cleaned twice.
  for (const std::string& name : {native, ResolveLinks(native)}) {
    const Fd folder = OpenFolder(DirName(name));
    if (folder.ok()) RemoveAbandonedTemporaries({folder.get(), BaseName(name)});
  }
}

}  // namespace tarvolin::platform
