#include "platform/native_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/extended_attributes.h"
#include "platform/system_hosts.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace tarvolin::platform {

using core::IoResult;

int RenameNoReplace(const char* from, const char* to) {
#ifdef SYS_renameat2
  if (syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  int err = errno;
  if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return err;
#endif
  // The file system has no no-replace rename: a hard link fails on an
  // existing name just as atomically.
  if (link(from, to) == 0) {
    if (unlink(from) == 0) return 0;
    const int unlink_err = errno;
    unlink(to);
    return unlink_err;
  }
  const int link_err = errno;
  if (link_err != EPERM && link_err != EOPNOTSUPP && link_err != ENOSYS) return link_err;
  // No hard links either: check, then rename.
  struct stat st;
  if (lstat(to, &st) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  if (rename(from, to) != 0) return errno;
  return 0;
}

IoResult ErrnoResult(int err) {
  if (err == 0) return IoResult::Ok();
  if (err == EACCES || err == EPERM) return IoResult::Refused(std::strerror(err));
  return IoResult::Fail(std::strerror(err));
}

namespace {

std::string DirName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Follows symbolic links from path to the name they finally stand for, which
// need not exist yet. A loop is left to the open that follows (ELOOP).
std::string ResolveLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    char buffer[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) break;
    const std::string target(buffer, static_cast<std::size_t>(n));
    path = target.front() == '/' ? target : DirName(path) + "/" + target;
  }
  return path;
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

// Writes every piece of source, from its first, at the file's offset 0
// onward; 0 or the errno value. Sets written to the bytes written.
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

void SyncDirectory(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// For a file that cannot be replaced by a rename (a mount point, a directory
// we may not write, other hard links): rewrite it where it is. Space for the
// new contents is claimed first, without growing the file (a kill right
// after leaves no NUL bytes at its end), so a full disk is found before
// anything is overwritten where the file system can tell.
int RewriteInPlace(const std::string& target, core::ByteSource& source) {
  const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = 0;
  struct stat st;
  if (fstat(fd, &st) != 0) err = errno;
  const std::size_t size = source.Size();
  if (!err && S_ISREG(st.st_mode) && size > static_cast<std::size_t>(st.st_size) &&
      fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS && errno != EINVAL) {
    err = errno;
  }
  std::size_t written = 0;
  if (!err) err = WriteSource(fd, source, written);
  if (!err && S_ISREG(st.st_mode) && ftruncate(fd, static_cast<off_t>(written)) != 0) err = errno;
  if (!err && S_ISREG(st.st_mode) && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && !err) err = errno;
  return err;
}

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

// Whether the file at target still holds what the new contents were made
// from: the same stamp as when it was read, else the same size and hash,
// read while the file stood still.
bool StillHolds(const std::string& target, const core::HeldContents& made_from) {
  struct stat before;
  if (stat(target.c_str(), &before) != 0) return errno == ENOENT && !made_from.exists;
  if (!made_from.exists || !S_ISREG(before.st_mode)) return false;
  if (made_from.stamp.known && StampOf(before) == made_from.stamp) return true;
  if (static_cast<uint64_t>(before.st_size) != made_from.size) return false;
  const int fd = open(target.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const core::HeldContents now = system_hosts::HeldOf(fd);
  struct stat after;
  const bool still = fstat(fd, &after) == 0 && StampOf(after) == StampOf(before);
  close(fd);
  return still && now == made_from;
}

// The start of the names that CreateTemporary gives beside target.
std::string TemporaryPrefix(const std::string& target) {
  return "." + BaseName(target) + ".tarvolin-";
}

// Removes the temporary files that a save killed before its rename left
// beside target: those whose process no longer runs. A file of a save still
// under way in another process is left alone.
void RemoveAbandonedTemporaries(const std::string& target) {
  const std::string directory = DirName(target);
  const std::string prefix = TemporaryPrefix(target);
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix)) continue;
    const std::string_view rest = name.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos) continue;
    pid_t pid = 0;
    bool digits = true;
    for (char ch : rest.substr(0, dash)) {
      if (ch < '0' || ch > '9' || pid > 100000000) {
        digits = false;
        break;
      }
      pid = pid * 10 + (ch - '0');
    }
    if (!digits || pid == getpid()) continue;
    if (kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st;
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      unlinkat(dirfd(dir), entry->d_name, 0);
    }
  }
  closedir(dir);
}

// Creates a new file beside target under a name of its own; the descriptor,
// or -1 with errno set.
int CreateTemporary(const std::string& target, mode_t mode, std::string& temp) {
  static std::atomic<unsigned> counter{0};
  const std::string stem =
      DirName(target) + "/" + TemporaryPrefix(target) + std::to_string(getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    temp = stem + std::to_string(counter.fetch_add(1)) + "-" +
           std::to_string(static_cast<unsigned long long>(now) % 1000000007ULL);
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

IoResult MoveNativeFile(const std::string& from, const std::string& to) {
  return ErrnoResult(RenameNoReplace(from.c_str(), to.c_str()));
}

IoResult RemoveNativeFile(const std::string& native) {
  struct stat st;
  if (lstat(native.c_str(), &st) != 0) return ErrnoResult(errno);
  if (S_ISDIR(st.st_mode)) return ErrnoResult(EISDIR);
  if (unlink(native.c_str()) != 0) return ErrnoResult(errno);
  SyncDirectory(DirName(native));
  return IoResult::Ok();
}

core::FileStamp StampNativeFile(const std::string& native) {
  struct stat st;
  if (stat(native.c_str(), &st) != 0) return {};
  return StampOf(st);
}

IoResult ReplaceNativeFile(const std::string& native, core::ByteSource& source) {
  // A symbolic link stays; the file it names is replaced.
  const std::string target = ResolveLinks(native);
  // The last look before the file is replaced: what another program wrote
  // since the new contents were made must not be lost.
  const auto changed_meanwhile = [&source, &target] {
    const core::HeldContents* made_from = source.MadeFrom();
    return made_from != nullptr && !StillHolds(target, *made_from);
  };
  const IoResult kChanged =
      IoResult::ChangedMeanwhile("the hosts file was changed by another program meanwhile");

  struct stat old;
  const bool exists = stat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return ErrnoResult(errno);
  if (exists) {
    if (S_ISDIR(old.st_mode)) return ErrnoResult(EISDIR);
    // A file made read-only stays as it is, although its directory would let
    // a rename replace it.
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return ErrnoResult(errno);
    // A device, a pipe, or a file with other hard links keeps its identity.
    if (!S_ISREG(old.st_mode) || old.st_nlink > 1) {
      if (changed_meanwhile()) return kChanged;
      return ErrnoResult(RewriteInPlace(target, source));
    }
  }

  RemoveAbandonedTemporaries(target);
  std::string temp;
  const int fd = CreateTemporary(target, exists ? 0600 : 0666, temp);
  if (fd < 0) {
    const int err = errno;
    // No new file can be made beside it, but the file itself may be writable.
    if (exists && (err == EACCES || err == EPERM)) {
      if (changed_meanwhile()) return kChanged;
      return ErrnoResult(RewriteInPlace(target, source));
    }
    return ErrnoResult(err);
  }

  std::size_t written = 0;
  int err = WriteSource(fd, source, written);
  bool in_place = false;
  if (!err && exists) {
    // The owner first: a change of owner may clear the set-id bits.
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
      if (errno == EPERM) {
        in_place = true;  // we may not give the new file the old one's owner
      } else {
        err = errno;
      }
    }
    if (!err && !in_place) CopyExtendedAttributes(target, fd);
    if (!err && !in_place && fchmod(fd, old.st_mode & 07777) != 0) err = errno;
  }
  if (!err && !in_place && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && !err) err = errno;
  if (!err && changed_meanwhile()) {
    unlink(temp.c_str());
    return kChanged;
  }
  if (!err && !in_place && rename(temp.c_str(), target.c_str()) != 0) {
    err = errno;
    // A mount point (a bind-mounted /etc/hosts) cannot be renamed over.
    if (exists && (err == EBUSY || err == EXDEV)) {
      in_place = true;
      err = 0;
    }
  }
  if (err || in_place) {
    unlink(temp.c_str());
    if (err) return ErrnoResult(err);
    return ErrnoResult(RewriteInPlace(target, source));
  }
  SyncDirectory(DirName(target));
  return IoResult::Ok();
}

}  // namespace tarvolin::platform
