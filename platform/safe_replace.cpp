#include "platform/safe_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/file_system.h"
#include "platform/extended_attributes.h"
#include "platform/system_hosts.h"

namespace tarvolin::platform {

void Fd::Reset() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

int Fd::Close() {
  if (fd_ < 0) return 0;
  const int err = close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
  return err == EINTR ? 0 : err;
}

// ---------------------------------------------------------------------------
// The writer lock.

namespace {

// One try: 1 taken, 0 held by another writer, -1 no such locks here.
int TryWriterLock(int folder) {
  for (;;) {
    if (flock(folder, LOCK_EX | LOCK_NB) == 0) return 1;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? 0 : -1;
  }
}

}  // namespace

bool TakeWriterLockNow(int folder, int wait_ms) {
  constexpr int kStepMs = 10;
  for (int waited = 0;; waited += kStepMs) {
    if (TryWriterLock(folder) != 0) return true;
    if (waited >= wait_ms) return false;
    timespec pause{0, kStepMs * 1000000L};
    nanosleep(&pause, nullptr);
  }
}

WriterLock::WriterLock(int folder, const Waiter* wait) : folder_(folder) {
  if (folder < 0) return;
  if (wait == nullptr || !*wait) {
    busy_ = !TakeWriterLockNow(folder, kWriterLockWaitMs);
    return;
  }
  if (TryWriterLock(folder) != 0) return;
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriterLockWaitMs);
  bool taken = false;
  (*wait)([&] {
    taken = TryWriterLock(folder) != 0;
    return taken || std::chrono::steady_clock::now() >= until;
  });
  busy_ = !taken;
}

void WriterLock::Release() {
  if (folder_ >= 0 && !busy_) flock(folder_, LOCK_UN);
  folder_ = -1;
}

// ---------------------------------------------------------------------------
// Looking at files.

namespace {

Change Failed(int err) { return {Change::kFailed, err, 0}; }
Change Meanwhile() { return {Change::kChangedMeanwhile, 0, 0}; }
Change NotRegular(mode_t mode) { return {Change::kNotRegular, 0, mode}; }

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool Lookup(const NameAt& at, struct stat& st) {
  return fstatat(at.folder, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Whether the open file holds what made_from says: its stamp unchanged since
// made_from's spares the reading; else the same size and hash, read while
// the file stood still.
bool OpenHolds(int fd, const core::HeldContents& made_from) {
  struct stat before;
  if (!made_from.exists || fstat(fd, &before) != 0 || !S_ISREG(before.st_mode)) return false;
  if (made_from.stamp.known && StampOf(before) == made_from.stamp) return true;
  if (static_cast<uint64_t>(before.st_size) != made_from.size) return false;
  const core::HeldContents now = system_hosts::HeldOf(fd);
  struct stat after;
  return fstat(fd, &after) == 0 && StampOf(after) == StampOf(before) && now == made_from;
}

// Whether the name still holds what made_from says: no file, or the very file
// open as old, with those contents.
bool StillHolds(const NameAt& at, int old, const core::HeldContents& made_from) {
  struct stat now;
  if (!Lookup(at, now)) return errno == ENOENT && !made_from.exists;
  struct stat old_st;
  return made_from.exists && old >= 0 && fstat(old, &old_st) == 0 && SameFile(now, old_st) &&
         OpenHolds(old, made_from);
}

// Writes all of bytes at the offset onward; 0 or the errno value.
int WriteAllAt(int fd, std::string_view bytes, off_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Writes every piece of source, from its first, at offset 0 onward; 0 or the
// errno value. Sets written to the bytes written.
int WriteSource(int fd, core::ByteSource& source, std::size_t& written) {
  source.Rewind();
  written = 0;
  std::string_view piece;
  while (source.Next(piece)) {
    if (const int err = WriteAllAt(fd, piece, static_cast<off_t>(written))) return err;
    written += piece.size();
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The new file beside the old one.

// The start of the names of the new files beside the name.
std::string TemporaryPrefix(const NameAt& at) { return "." + at.name + ".tarvolin-"; }

Fd CreateTemporary(const NameAt& at, mode_t mode, std::string& temp) {
  static std::atomic<unsigned> counter{0};
  const std::string stem = TemporaryPrefix(at) + std::to_string(getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    temp = stem + std::to_string(counter.fetch_add(1)) + "-" +
           std::to_string(static_cast<unsigned long long>(now) % 1000000007ULL);
    Fd fd(openat(at.folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 mode));
    if (fd.ok() || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return Fd();
}

// Gives the new file the owner, attributes and mode of the file open as from,
// without the set-id and sticky bits. Where the owner may not be given,
// owner_refused is set and the rest is given all the same.
int TakeOverAttributes(int from, const struct stat& from_st, int to, bool& owner_refused) {
  owner_refused = false;
  // The owner first: a change of owner may clear the set-id bits.
  if (fchown(to, from_st.st_uid, from_st.st_gid) != 0) {
    if (errno != EPERM) return errno;
    owner_refused = true;
  }
  CopyExtendedAttributes(from, to);
  // A new hosts file never carries the set-user-id, set-group-id or sticky bits.
  return fchmod(to, from_st.st_mode & 0777) == 0 ? 0 : errno;
}

// Writes source into a new file beside the name, synced; fills temp with its
// name. from: the file whose owner, attributes and mode it takes (-1: none).
// When the owner may not be given, owner_refused is set, and with
// owner_needed the new file is left unfinished.
int WriteTemporary(const NameAt& at, core::ByteSource& source, int from, bool owner_needed,
                   std::string& temp, bool& owner_refused) {
  owner_refused = false;
  Fd fd = CreateTemporary(at, from >= 0 ? 0600 : 0666, temp);
  if (!fd.ok()) {
    temp.clear();
    return errno;
  }
  std::size_t written = 0;
  int err = WriteSource(fd.get(), source, written);
  struct stat from_st;
  if (err == 0 && from >= 0) {
    err = fstat(from, &from_st) == 0 ? TakeOverAttributes(from, from_st, fd.get(), owner_refused)
                                     : errno;
  }
  if (owner_refused && owner_needed) return err;
  if (err == 0 && fsync(fd.get()) != 0) err = errno;
  const int closed = fd.Close();
  return err != 0 ? err : closed;
}

void RemoveTemporary(const NameAt& at, std::string& temp) {
  if (!temp.empty()) unlinkat(at.folder, temp.c_str(), 0);
  temp.clear();
}

// For a file that a rename cannot replace: rewritten where it is, after the
// last check (under the lock, which locked says is held already). Space for
// the new contents is claimed without growing the file (a kill after it
// leaves no NUL bytes at its end), so a full disk is found before anything
// is overwritten where the file system can tell.
Change RewriteInPlace(const NameAt& at, int old, core::ByteSource& source,
                      const core::HeldContents* made_from, const ChangeRules& rules, bool locked) {
  // Without waiting on a named pipe that nobody reads.
  Fd fd(openat(at.folder, at.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (!fd.ok() || fstat(fd.get(), &st) != 0) return Failed(errno);
  const bool regular = S_ISREG(st.st_mode);
  if (!regular && !rules.write_special) return NotRegular(st.st_mode);
  const int flags = fcntl(fd.get(), F_GETFL);
  if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return Failed(errno);

  WriterLock lock(locked ? -1 : rules.lock_folder, rules.wait);
  if (lock.Busy()) return {Change::kBusy, 0, 0};
  if (made_from != nullptr) {
    struct stat old_st;
    if (!regular || old < 0 || fstat(old, &old_st) != 0 || !SameFile(st, old_st) ||
        !StillHolds(at, old, *made_from)) {
      return Meanwhile();
    }
  }
  int err = 0;
  const std::size_t size = source.Size();
  if (regular && size > static_cast<std::size_t>(st.st_size) &&
      fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) {
    err = errno;
  }
  std::size_t written = 0;
  if (err == 0) err = WriteSource(fd.get(), source, written);
  if (err == 0 && regular && ftruncate(fd.get(), static_cast<off_t>(written)) != 0) err = errno;
  if (err == 0 && regular && fsync(fd.get()) != 0) err = errno;
  const int closed = fd.Close();
  if (err == 0) err = closed;
  return err == 0 ? Change{} : Failed(err);
}

}  // namespace

core::FileStamp StampOf(const struct stat& st) {
  core::FileStamp stamp;
  stamp.known = true;
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.inode = static_cast<uint64_t>(st.st_ino);
  stamp.size = static_cast<uint64_t>(st.st_size);
  stamp.modified_ns = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  stamp.changed_ns = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
  return stamp;
}

int RenameNoReplaceAt(int from_folder, const char* from, int to_folder, const char* to) {
  if (renameat2(from_folder, from, to_folder, to, RENAME_NOREPLACE) == 0) return 0;
  int err = errno;
  if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return err;
  // No no-replace rename here: a hard link fails on a taken name as atomically.
  if (linkat(from_folder, from, to_folder, to, 0) == 0) {
    if (unlinkat(from_folder, from, 0) == 0) return 0;
    err = errno;
    unlinkat(to_folder, to, 0);
    return err;
  }
  err = errno;
  if (err != EPERM && err != EOPNOTSUPP && err != ENOSYS) return err;
  // No hard links either: check, then rename.
  struct stat st;
  if (fstatat(to_folder, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return renameat(from_folder, from, to_folder, to) == 0 ? 0 : errno;
}

void RemoveAbandonedTemporaries(const NameAt& at) {
  const int copy = fcntl(at.folder, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return;
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    close(copy);
    return;
  }
  const std::string prefix = TemporaryPrefix(at);
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix)) continue;
    const std::string_view rest = name.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9) continue;
    pid_t pid = 0;
    bool digits = true;
    for (const char ch : rest.substr(0, dash)) {
      digits = digits && ch >= '0' && ch <= '9';
      pid = pid * 10 + (ch - '0');
    }
    // A file of a write still under way in another process is left alone.
    if (!digits || pid == getpid()) continue;
    if (kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st;
    if (fstatat(at.folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      unlinkat(at.folder, entry->d_name, 0);
    }
  }
  closedir(dir);
}

// ---------------------------------------------------------------------------
// The changes.

Change ReplaceAt(const NameAt& at, core::ByteSource& source, const core::HeldContents* made_from,
                 const ChangeRules& rules) {
  struct stat old_st {};
  const bool exists = Lookup(at, old_st);
  if (!exists && errno != ENOENT) return Failed(errno);
  Fd old;
  if (exists) {
    if (S_ISDIR(old_st.st_mode)) return Failed(EISDIR);
    if (S_ISLNK(old_st.st_mode)) return Failed(ELOOP);
    // A file made read-only stays as it is, whoever asks.
    if ((old_st.st_mode & S_IWUSR) == 0) return {Change::kReadOnly, 0, 0};
    if (faccessat(at.folder, at.name.c_str(), W_OK, AT_EACCESS) != 0) return Failed(errno);
    // A device, a pipe or a socket keeps its identity.
    if (!S_ISREG(old_st.st_mode)) {
      if (!rules.write_special) return NotRegular(old_st.st_mode);
      return RewriteInPlace(at, -1, source, made_from, rules, false);
    }
    old = Fd(openat(at.folder, at.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!old.ok() || fstat(old.get(), &old_st) != 0) return Failed(errno);
    if (!S_ISREG(old_st.st_mode) && !rules.write_special) return NotRegular(old_st.st_mode);
  }
  // Checked before anything is written, and again right before the rename.
  if (made_from != nullptr && !StillHolds(at, old.get(), *made_from)) return Meanwhile();
  // A file with other hard links keeps its identity.
  if (exists && (old_st.st_nlink > 1 || !S_ISREG(old_st.st_mode))) {
    return RewriteInPlace(at, old.get(), source, made_from, rules, false);
  }

  RemoveAbandonedTemporaries(at);
  std::string temp;
  bool owner_refused = false;
  int err = WriteTemporary(at, source, old.get(), true, temp, owner_refused);
  if (err != 0 || owner_refused) {
    RemoveTemporary(at, temp);
    // No new file may be made beside it, or be given its owner; but the
    // file itself may be written.
    if (exists && (owner_refused || err == EACCES || err == EPERM)) {
      return RewriteInPlace(at, old.get(), source, made_from, rules, false);
    }
    return Failed(err);
  }

  WriterLock lock(rules.lock_folder, rules.wait);
  if (lock.Busy()) {
    RemoveTemporary(at, temp);
    return {Change::kBusy, 0, 0};
  }
  if (made_from != nullptr && !StillHolds(at, old.get(), *made_from)) {
    RemoveTemporary(at, temp);
    return Meanwhile();
  }
  // A file made from none must still be none, which the rename checks itself.
  if (made_from != nullptr && !made_from->exists) {
    err = RenameNoReplaceAt(at.folder, temp.c_str(), at.folder, at.name.c_str());
    if (err == EEXIST) {
      RemoveTemporary(at, temp);
      return Meanwhile();
    }
  } else if (renameat(at.folder, temp.c_str(), at.folder, at.name.c_str()) != 0) {
    err = errno;
  }
  if (err != 0) {
    RemoveTemporary(at, temp);
    // A mount point (a bind-mounted hosts file) cannot be renamed over.
    if (exists && (err == EBUSY || err == EXDEV)) {
      return RewriteInPlace(at, old.get(), source, made_from, rules, true);
    }
    return Failed(err);
  }
  lock.Release();
  fsync(at.folder);
  return {};
}

Change SetAsideAt(const NameAt& hosts, const std::string& aside, int current,
                  core::ByteSource& source, const core::HeldContents& made_from,
                  const ChangeRules& rules) {
  struct stat name_st;
  if (!Lookup(hosts, name_st)) return Failed(errno);
  if (S_ISDIR(name_st.st_mode)) return Failed(EISDIR);
  struct stat aside_st;
  if (Lookup({hosts.folder, aside}, aside_st)) return Failed(EEXIST);
  if (errno != ENOENT) return Failed(errno);
  if (!OpenHolds(current, made_from)) return Meanwhile();

  RemoveAbandonedTemporaries(hosts);
  std::string temp;
  bool owner_refused = false;
  // The reduced file lives only for the run: where it may not be given the
  // owner of the user's file, it keeps the program's.
  if (const int err = WriteTemporary(hosts, source, current, false, temp, owner_refused);
      err != 0) {
    RemoveTemporary(hosts, temp);
    return Failed(err);
  }

  WriterLock lock(rules.lock_folder, rules.wait);
  if (lock.Busy()) {
    RemoveTemporary(hosts, temp);
    return {Change::kBusy, 0, 0};
  }
  struct stat now;
  if (!Lookup(hosts, now) || !SameFile(now, name_st) || !OpenHolds(current, made_from)) {
    RemoveTemporary(hosts, temp);
    return Meanwhile();
  }
  // The user's file under both names, then the reduced file in its place:
  // there is a hosts file at every instant.
  if (linkat(hosts.folder, hosts.name.c_str(), hosts.folder, aside.c_str(), 0) != 0) {
    const int err = errno;
    RemoveTemporary(hosts, temp);
    return Failed(err);
  }
  if (renameat(hosts.folder, temp.c_str(), hosts.folder, hosts.name.c_str()) != 0) {
    const int err = errno;
    unlinkat(hosts.folder, aside.c_str(), 0);
    RemoveTemporary(hosts, temp);
    return Failed(err);
  }
  lock.Release();
  fsync(hosts.folder);
  return {};
}

Change PutBackAt(const NameAt& aside, const std::string& hosts, const core::HeldContents& holds,
                 const ChangeRules& rules) {
  WriterLock lock(rules.lock_folder, rules.wait);
  if (lock.Busy()) return {Change::kBusy, 0, 0};
  struct stat aside_st;
  if (!Lookup(aside, aside_st)) return Failed(errno);
  const NameAt at{aside.folder, hosts};
  struct stat hosts_st;
  if (!Lookup(at, hosts_st)) {
    if (errno != ENOENT) return Failed(errno);
    if (const int err =
            RenameNoReplaceAt(aside.folder, aside.name.c_str(), aside.folder, hosts.c_str())) {
      return Failed(err);
    }
  } else if (SameFile(aside_st, hosts_st)) {
    // Both names are the user's file: the aside one goes.
    if (unlinkat(aside.folder, aside.name.c_str(), 0) != 0) return Failed(errno);
  } else {
    Fd now(openat(at.folder, hosts.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!now.ok() && errno != ELOOP) return Failed(errno);
    struct stat now_st;
    if (!now.ok() || fstat(now.get(), &now_st) != 0 || !SameFile(now_st, hosts_st) ||
        !OpenHolds(now.get(), holds)) {
      return Meanwhile();
    }
    if (renameat(aside.folder, aside.name.c_str(), aside.folder, hosts.c_str()) != 0) {
      return Failed(errno);
    }
  }
  lock.Release();
  fsync(aside.folder);
  return {};
}

Change MoveAt(const NameAt& from, const std::string& to, const ChangeRules& rules) {
  WriterLock lock(rules.lock_folder, rules.wait);
  if (lock.Busy()) return {Change::kBusy, 0, 0};
  if (const int err = RenameNoReplaceAt(from.folder, from.name.c_str(), from.folder, to.c_str()))
    return Failed(err);
  lock.Release();
  fsync(from.folder);
  return {};
}

}  // namespace tarvolin::platform
