#include "helper/etc_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/extended_attributes.h"
#include "platform/system_hosts.h"

namespace tarvolin::helper {

namespace hosts = platform::system_hosts;

namespace {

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

 private:
  void Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

Outcome Done() { return {}; }
Outcome Refuse(std::string why) { return {hosts::kRequestRefused, std::move(why)}; }
Outcome Failed(int err) { return {hosts::kChangeFailed, std::strerror(err)}; }
Outcome ChangedMeanwhile() {
  return {hosts::kChangedMeanwhile, "the hosts file was changed by another program meanwhile"};
}

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    if (slash > at) parts.emplace_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string Parent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Where a path finally leads: the folder that holds its last name, opened,
// and that name in it.
struct Place {
  Fd folder;
  std::string name;
  std::string shown;  // its path, for messages
  std::string link;   // the first symbolic link on the way; "" when none
  bool exists = false;
  struct stat st {};
};

// Why a folder or link may not be trusted; "" when root alone controls it.
// A folder with an access control list shows the list's mask as its group
// bits, so that no named user or group may write where those do not.
std::string Untrusted(const struct stat& st) {
  if (st.st_uid != 0) return "belongs to a user other than root";
  if (S_ISDIR(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return "may be changed by users other than root";
  return {};
}

std::string NotFollowed(const Place& place, const std::string& at, const std::string& why) {
  if (place.link.empty()) return at + " " + why + ": nothing was changed";
  return "the symbolic link " + place.link +
         " is not followed: " + (at == place.link ? std::string("it") : at + " on its way") + " " +
         why;
}

Outcome OpenRoot(Place& place) {
  place.folder = Fd(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st;
  if (!place.folder.ok() || fstat(place.folder.get(), &st) != 0) return Failed(errno);
  if (std::string why = Untrusted(st); !why.empty()) return Refuse(NotFollowed(place, "/", why));
  return Done();
}

// Walks the absolute path a name at a time from the root, each folder
// opened without following a link and checked, each link checked and read
// in its folder. The last name need not exist.
Outcome Resolve(const std::string& path, Place& place) {
  place = Place{};
  std::vector<std::string> todo = Components(path);
  std::reverse(todo.begin(), todo.end());
  std::string shown = "/";
  if (Outcome o = OpenRoot(place); o.status != 0) return o;
  int hops = 0;
  while (!todo.empty()) {
    const std::string name = std::move(todo.back());
    todo.pop_back();
    if (name == ".") continue;
    const bool last = todo.empty();
    const std::string here = name == ".." ? Parent(shown) : Join(shown, name);
    struct stat st;
    if (fstatat(place.folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      const int err = errno;
      if (err != ENOENT || !last) return Failed(err);
      place.name = name;
      place.shown = here;
      return Done();
    }
    if (S_ISLNK(st.st_mode)) {
      if (place.link.empty()) place.link = here;
      if (std::string why = Untrusted(st); !why.empty())
        return Refuse(NotFollowed(place, here, why));
      if (++hops > 40) return Failed(ELOOP);
      char target[PATH_MAX];
      const ssize_t n = readlinkat(place.folder.get(), name.c_str(), target, sizeof target);
      if (n < 0) return Failed(errno);
      if (n == 0 || static_cast<std::size_t>(n) >= sizeof target) return Failed(ENAMETOOLONG);
      const std::string_view to(target, static_cast<std::size_t>(n));
      std::vector<std::string> parts = Components(to);
      todo.insert(todo.end(), parts.rbegin(), parts.rend());
      if (to.front() == '/') {
        if (Outcome o = OpenRoot(place); o.status != 0) return o;
        shown = "/";
      }
      if (todo.empty()) return Failed(EISDIR);  // a link to "/"
      continue;
    }
    if (last) {
      place.name = name;
      place.shown = here;
      place.exists = true;
      place.st = st;
      return Done();
    }
    if (!S_ISDIR(st.st_mode)) return Failed(ENOTDIR);
    Fd child(
        openat(place.folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!child.ok() || fstat(child.get(), &st) != 0) return Failed(errno);
    if (std::string why = Untrusted(st); !why.empty()) return Refuse(NotFollowed(place, here, why));
    place.folder = std::move(child);
    shown = here;
  }
  return Failed(EISDIR);
}

std::string NotRegular(const Place& place, mode_t mode) {
  const std::string kind = std::string(KindOf(mode)) + ", not a regular file";
  if (place.link.empty()) return place.shown + " is " + kind + ": nothing was changed";
  return "the symbolic link " + place.link + " is not followed: it leads to " + place.shown + ", " +
         kind;
}

// The place is nothing yet or a regular file.
Outcome RegularOrAbsent(const Place& place) {
  if (!place.exists || S_ISREG(place.st.st_mode)) return Done();
  return Refuse(NotRegular(place, place.st.st_mode));
}

// Opens the regular file at the place without following a link and without
// waiting (a named pipe or device put there meanwhile is refused).
Outcome OpenRegular(const Place& place, int flags, Fd& fd, struct stat& st) {
  fd = Fd(
      openat(place.folder.get(), place.name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.ok() || fstat(fd.get(), &st) != 0) return Failed(errno);
  if (!S_ISREG(st.st_mode)) return Refuse(NotRegular(place, st.st_mode));
  return Done();
}

// Whether the place still holds what was expected: no file, or the same
// file (device and inode) as old, with the expected size and hash.
bool StillHolds(const Place& place, const Fd& old, const struct stat& old_st,
                const core::HeldContents& expected) {
  struct stat now;
  const bool there =
      fstatat(place.folder.get(), place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
  if (!expected.exists) return !there && errno == ENOENT;
  if (!there || !old.ok() || now.st_dev != old_st.st_dev || now.st_ino != old_st.st_ino)
    return false;
  return hosts::HeldOf(old.get()) == expected;
}

int WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int RenameNoReplaceAt(int folder, const char* from, const char* to) {
  if (renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return 0;
  int err = errno;
  if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return err;
  // No no-replace rename here: a hard link fails on a taken name as atomically.
  if (linkat(folder, from, folder, to, 0) == 0) {
    if (unlinkat(folder, from, 0) == 0) return 0;
    err = errno;
    unlinkat(folder, to, 0);
    return err;
  }
  err = errno;
  if (err != EPERM && err != EOPNOTSUPP && err != ENOSYS) return err;
  struct stat st;
  if (fstatat(folder, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return renameat(folder, from, folder, to) == 0 ? 0 : errno;
}

// For a file that a rename cannot replace: rewritten where it is, after the
// last check. Space for the new contents is claimed without growing the file
// (a kill after it leaves no NUL bytes at its end), so a full disk is found
// before anything is overwritten where the file system can tell.
Outcome RewriteInPlace(const Place& place, const Fd& old, const struct stat& old_st,
                       std::string_view bytes, const core::HeldContents* expected) {
  Fd fd;
  struct stat st;
  if (Outcome o = OpenRegular(place, O_WRONLY, fd, st); o.status != 0) return o;
  if (expected != nullptr && (st.st_dev != old_st.st_dev || st.st_ino != old_st.st_ino ||
                              !StillHolds(place, old, old_st, *expected))) {
    return ChangedMeanwhile();
  }
  int err = 0;
  if (bytes.size() > static_cast<std::size_t>(st.st_size) &&
      fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) {
    err = errno;
  }
  if (err == 0) err = WriteAll(fd.get(), bytes);
  if (err == 0 && ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0) err = errno;
  if (err == 0 && fsync(fd.get()) != 0) err = errno;
  return err == 0 ? Done() : Failed(err);
}

// The start of the new files' names beside the file: the program's own
// writes use the same, so that either removes what the other left.
std::string TemporaryPrefix(const Place& place) { return "." + place.name + ".tarvolin-"; }

// Removes the new files that a replace killed before its rename left beside
// the file: those whose process no longer runs.
void RemoveAbandonedTemporaries(const Place& place) {
  const int copy = fcntl(place.folder.get(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return;
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    close(copy);
    return;
  }
  const std::string prefix = TemporaryPrefix(place);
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
    if (!digits || pid == getpid()) continue;
    if (kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st;
    if (fstatat(place.folder.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode)) {
      unlinkat(place.folder.get(), entry->d_name, 0);
    }
  }
  closedir(dir);
}

Fd CreateTemporary(const Place& place, mode_t mode, std::string& temp) {
  const std::string stem = TemporaryPrefix(place) + std::to_string(getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    temp = stem + std::to_string(attempt) + "-" +
           std::to_string(static_cast<unsigned long long>(now) % 1000000007ULL);
    Fd fd(openat(place.folder.get(), temp.c_str(),
                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.ok() || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return Fd();
}

// The name in the folder as a command may use it: nothing, a regular file,
// or a link that root alone controls to a regular file. target is what it
// finally names.
Outcome CheckName(const std::string& path, bool& exists, struct stat& target) {
  Place place;
  if (Outcome o = Resolve(path, place); o.status != 0) return o;
  if (!place.exists && !place.link.empty()) {
    return Refuse("the symbolic link " + place.link + " is not followed: it leads to " +
                  place.shown + ", which does not exist");
  }
  if (Outcome o = RegularOrAbsent(place); o.status != 0) return o;
  exists = place.exists;
  target = place.st;
  return Done();
}

// The folder of a path's last name, walked to as Resolve walks, and the name.
Outcome OpenFolderOf(const std::string& path, Fd& folder, std::string& name) {
  Place place;
  if (Outcome o = Resolve(Parent(path), place); o.status != 0) return o;
  if (!place.exists) return Failed(ENOENT);
  if (!S_ISDIR(place.st.st_mode)) return Failed(ENOTDIR);
  folder = Fd(openat(place.folder.get(), place.name.c_str(),
                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (!folder.ok() || fstat(folder.get(), &st) != 0) return Failed(errno);
  if (std::string why = Untrusted(st); !why.empty())
    return Refuse(NotFollowed(place, Parent(path), why));
  name = path.substr(path.rfind('/') + 1);
  return Done();
}

}  // namespace

Outcome ReplaceFile(const std::string& path, std::string_view bytes,
                    const core::HeldContents* expected) {
  Place place;
  if (Outcome o = Resolve(path, place); o.status != 0) return o;
  if (Outcome o = RegularOrAbsent(place); o.status != 0) return o;
  Fd old;
  struct stat old_st {};
  if (place.exists) {
    if (Outcome o = OpenRegular(place, O_RDONLY, old, old_st); o.status != 0) return o;
  }
  if (expected != nullptr && !StillHolds(place, old, old_st, *expected)) return ChangedMeanwhile();
  // A file with other hard links keeps its identity.
  if (place.exists && old_st.st_nlink > 1) {
    return RewriteInPlace(place, old, old_st, bytes, expected);
  }

  RemoveAbandonedTemporaries(place);
  std::string temp;
  Fd fd = CreateTemporary(place, place.exists ? 0600 : 0666, temp);
  if (!fd.ok()) return Failed(errno);
  int err = WriteAll(fd.get(), bytes);
  bool in_place = false;
  if (err == 0 && place.exists) {
    // The owner first: a change of owner may clear the set-id bits.
    if (fchown(fd.get(), old_st.st_uid, old_st.st_gid) != 0) {
      if (errno == EPERM) {
        in_place = true;  // the new file may not be given the old one's owner
      } else {
        err = errno;
      }
    }
    if (err == 0 && !in_place) platform::CopyExtendedAttributes(old.get(), fd.get());
    if (err == 0 && !in_place && fchmod(fd.get(), old_st.st_mode & 07777) != 0) err = errno;
  }
  if (err == 0 && !in_place && fsync(fd.get()) != 0) err = errno;
  fd = Fd();
  bool meanwhile = false;
  if (err == 0 && !in_place) {
    // Checked again after the slow part, right before the rename; a file
    // made from none must still be none, which the rename checks itself.
    if (expected != nullptr && !StillHolds(place, old, old_st, *expected)) {
      meanwhile = true;
    } else if (expected != nullptr && !expected->exists) {
      err = RenameNoReplaceAt(place.folder.get(), temp.c_str(), place.name.c_str());
      meanwhile = err == EEXIST;
    } else if (renameat(place.folder.get(), temp.c_str(), place.folder.get(), place.name.c_str()) !=
               0) {
      err = errno;
    }
    // A mount point (a bind-mounted hosts file) cannot be renamed over.
    if (place.exists && (err == EBUSY || err == EXDEV)) {
      in_place = true;
      err = 0;
    }
  }
  if (err != 0 || in_place || meanwhile) {
    unlinkat(place.folder.get(), temp.c_str(), 0);
    if (meanwhile) return ChangedMeanwhile();
    if (err != 0) return Failed(err);
    return RewriteInPlace(place, old, old_st, bytes, expected);
  }
  fsync(place.folder.get());
  return Done();
}

Outcome MoveFile(const std::string& from, const std::string& to) {
  Fd folder;
  std::string from_name, to_name;
  if (Outcome o = OpenFolderOf(from, folder, from_name); o.status != 0) return o;
  if (Parent(to) != Parent(from)) return Failed(EXDEV);
  to_name = to.substr(to.rfind('/') + 1);
  bool exists = false;
  struct stat target;
  if (Outcome o = CheckName(from, exists, target); o.status != 0) return o;
  if (!exists) return Failed(ENOENT);
  if (Outcome o = CheckName(to, exists, target); o.status != 0) return o;
  if (exists) return Failed(EEXIST);
  if (const int err = RenameNoReplaceAt(folder.get(), from_name.c_str(), to_name.c_str()))
    return Failed(err);
  fsync(folder.get());
  return Done();
}

Outcome RemoveAside(const std::string& aside, const std::string& hosts_path) {
  Fd folder;
  std::string name;
  if (Outcome o = OpenFolderOf(aside, folder, name); o.status != 0) return o;
  bool exists = false;
  struct stat aside_st, hosts_st;
  if (Outcome o = CheckName(aside, exists, aside_st); o.status != 0) return o;
  if (!exists) return Failed(ENOENT);
  if (Outcome o = CheckName(hosts_path, exists, hosts_st); o.status != 0) return o;
  // Without a hosts file of its own, the aside file is the only copy.
  if (!exists || (hosts_st.st_dev == aside_st.st_dev && hosts_st.st_ino == aside_st.st_ino)) {
    return Refuse("there is no hosts file " + hosts_path + " besides " + aside +
                  ", which may be its only copy: it is kept");
  }
  if (unlinkat(folder.get(), name.c_str(), 0) != 0) return Failed(errno);
  fsync(folder.get());
  return Done();
}

}  // namespace tarvolin::helper
