#include "helper/etc_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "core/file_system.h"
#include "platform/safe_replace.h"
#include "platform/system_hosts.h"

namespace tarvolin::helper {

namespace hosts = platform::system_hosts;
using platform::Change;
using platform::ChangeRules;
using platform::Fd;

namespace {

Outcome Done() { return {}; }
Outcome Refuse(std::string why) { return {hosts::kRequestRefused, std::move(why)}; }
Outcome Failed(int err) { return {hosts::kChangeFailed, std::strerror(err)}; }
Outcome ChangedMeanwhile() {
  return {hosts::kChangedMeanwhile, "the hosts file was changed by another program meanwhile"};
}
Outcome Busy() {
  return {hosts::kBusy, "another program is saving the hosts file: nothing was changed"};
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
      // Off the stack: the helper needs no more stack than a small fixed amount.
      std::string target(PATH_MAX, '\0');
      const ssize_t n = readlinkat(place.folder.get(), name.c_str(), target.data(), target.size());
      if (n < 0) return Failed(errno);
      if (n == 0 || static_cast<std::size_t>(n) >= target.size()) return Failed(ENAMETOOLONG);
      target.resize(static_cast<std::size_t>(n));
      const std::string_view to(target);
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

// What came of a change at the place, as the helper tells it.
Outcome OutcomeOf(const Change& change, const Place& place) {
  switch (change.kind) {
    case Change::kDone:
      return Done();
    case Change::kFailed:
      return Failed(change.err);
    case Change::kChangedMeanwhile:
      return ChangedMeanwhile();
    case Change::kBusy:
      return Busy();
    case Change::kReadOnly:
      return Refuse(place.shown +
                    " is read-only (its owner may not write it): nothing was changed");
    case Change::kNotRegular:
      break;
  }
  return Refuse(NotRegular(place, change.mode));
}

// The folder of a path's last name with its writer lock's rules.
struct Folder {
  Fd fd;
  std::string name;
  ChangeRules Rules() const { return {fd.get(), nullptr, false}; }
};

Outcome OpenFolder(const std::string& path, Folder& folder) {
  return OpenFolderOf(path, folder.fd, folder.name);
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

Outcome ReplaceFile(const std::string& path, std::string_view bytes,
                    const core::HeldContents* expected) {
  Place place;
  if (Outcome o = Resolve(path, place); o.status != 0) return o;
  if (Outcome o = RegularOrAbsent(place); o.status != 0) return o;
  Folder lock;
  if (Outcome o = OpenFolder(path, lock); o.status != 0) return o;
  core::StringSource source(bytes);
  return OutcomeOf(
      platform::ReplaceAt({place.folder.get(), place.name}, source, expected, lock.Rules()), place);
}

Outcome SetAside(const std::string& hosts_path, const std::string& aside, std::string_view bytes,
                 const core::HeldContents& held) {
  Folder folder;
  if (Outcome o = OpenFolder(hosts_path, folder); o.status != 0) return o;
  if (Parent(aside) != Parent(hosts_path)) return Failed(EXDEV);
  bool exists = false;
  struct stat target;
  if (Outcome o = CheckName(aside, exists, target); o.status != 0) return o;
  if (exists) return Failed(EEXIST);
  Place place;
  if (Outcome o = Resolve(hosts_path, place); o.status != 0) return o;
  if (Outcome o = RegularOrAbsent(place); o.status != 0) return o;
  if (!place.exists) return Failed(ENOENT);
  Fd current;
  struct stat current_st;
  if (Outcome o = OpenRegular(place, O_RDONLY, current, current_st); o.status != 0) return o;
  core::StringSource source(bytes);
  return OutcomeOf(platform::SetAsideAt({folder.fd.get(), folder.name}, NameOf(aside),
                                        current.get(), source, held, folder.Rules()),
                   place);
}

Outcome PutBack(const std::string& aside, const std::string& hosts_path,
                const core::HeldContents& held) {
  Folder folder;
  if (Outcome o = OpenFolder(aside, folder); o.status != 0) return o;
  if (Parent(aside) != Parent(hosts_path)) return Failed(EXDEV);
  bool exists = false;
  struct stat target;
  if (Outcome o = CheckName(aside, exists, target); o.status != 0) return o;
  if (!exists) return Failed(ENOENT);
  if (Outcome o = CheckName(hosts_path, exists, target); o.status != 0) return o;
  Place place;
  place.shown = hosts_path;
  return OutcomeOf(
      platform::PutBackAt({folder.fd.get(), folder.name}, NameOf(hosts_path), held, folder.Rules()),
      place);
}

Outcome MoveFile(const std::string& from, const std::string& to) {
  Folder folder;
  if (Outcome o = OpenFolder(from, folder); o.status != 0) return o;
  if (Parent(to) != Parent(from)) return Failed(EXDEV);
  bool exists = false;
  struct stat target;
  if (Outcome o = CheckName(from, exists, target); o.status != 0) return o;
  if (!exists) return Failed(ENOENT);
  if (Outcome o = CheckName(to, exists, target); o.status != 0) return o;
  if (exists) return Failed(EEXIST);
  Place place;
  place.shown = to;
  return OutcomeOf(platform::MoveAt({folder.fd.get(), folder.name}, NameOf(to), folder.Rules()),
                   place);
}

Outcome RemoveAside(const std::string& aside, const std::string& hosts_path) {
  Folder folder;
  if (Outcome o = OpenFolder(aside, folder); o.status != 0) return o;
  const platform::WriterLock lock(folder.fd.get(), nullptr);
  if (lock.Busy()) return Busy();
  bool exists = false;
  struct stat aside_st, hosts_st;
  if (Outcome o = CheckName(aside, exists, aside_st); o.status != 0) return o;
  if (!exists) return Failed(ENOENT);
  if (Outcome o = CheckName(hosts_path, exists, hosts_st); o.status != 0) return o;
  // Without a hosts file of its own, the aside file is the only copy. Two
  // names of one entry (hard links) keep it under the other name.
  struct stat aside_entry, hosts_entry;
  const bool same_entry =
      exists &&
      fstatat(folder.fd.get(), folder.name.c_str(), &aside_entry, AT_SYMLINK_NOFOLLOW) == 0 &&
      fstatat(folder.fd.get(), NameOf(hosts_path).c_str(), &hosts_entry, AT_SYMLINK_NOFOLLOW) ==
          0 &&
      aside_entry.st_dev == hosts_entry.st_dev && aside_entry.st_ino == hosts_entry.st_ino;
  const bool same_file = hosts_st.st_dev == aside_st.st_dev && hosts_st.st_ino == aside_st.st_ino;
  if (!exists || (same_file && !same_entry)) {
    return Refuse("there is no hosts file " + hosts_path + " besides " + aside +
                  ", which may be its only copy: it is kept");
  }
  if (unlinkat(folder.fd.get(), folder.name.c_str(), 0) != 0) return Failed(errno);
  fsync(folder.fd.get());
  return Done();
}

}  // namespace tarvolin::helper
