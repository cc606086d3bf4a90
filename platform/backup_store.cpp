#include "platform/backup_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/native_files.h"
#include "platform/system_hosts.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace tarvolin::platform {

// A restore through the program's own write takes what the rights helper takes.
static_assert(core::kMaxRestoreBytes == system_hosts::kMaxBytes);

namespace {

using core::IoResult;

constexpr std::size_t kChunk = std::size_t{1} << 16;
constexpr int kGzipWindow = 15 + 16;  // the largest window, in a gzip wrapper

// Closes a descriptor when it goes.
struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  explicit Descriptor(int f) : fd(f) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Reset(-1); }
  void Reset(int f) {
    if (fd >= 0) close(fd);
    fd = f;
  }
};

IoResult WriteAll(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t done = write(fd, data, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      return ErrnoResult(errno);
    }
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return IoResult::Ok();
}

// Compresses input into fd, ending the gzip member where flush is Z_FINISH.
IoResult Compress(z_stream& z, int fd, std::string_view input, int flush,
                  std::vector<unsigned char>& out) {
  do {
    const std::size_t take = std::min(input.size(), kChunk);
    // zlib takes its input as non-const; it only reads it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = static_cast<uInt>(take);
    input.remove_prefix(take);
    const int step = input.empty() ? flush : Z_NO_FLUSH;
    // Until zlib leaves room in out: it has used all its input then.
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      if (deflate(&z, step) == Z_STREAM_ERROR) return IoResult::Fail("the compression failed");
      if (const IoResult written = WriteAll(fd, out.data(), out.size() - z.avail_out);
          !written.ok) {
        return written;
      }
    } while (z.avail_out == 0);
  } while (!input.empty());
  return IoResult::Ok();
}

// Compresses what give hands over into fd as one gzip member.
IoResult Deflate(int fd, const core::GivePieces& give) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return IoResult::Fail("the compression could not start");
  }
  std::vector<unsigned char> out(kChunk);
  IoResult written;
  IoResult result = give([&](std::string_view piece) {
    written = Compress(z, fd, piece, Z_NO_FLUSH, out);
    return written.ok;
  });
  if (!written.ok) result = written;
  if (result.ok) result = Compress(z, fd, {}, Z_FINISH, out);
  deflateEnd(&z);
  return result;
}

// Reads what is left of fd into buffer, a piece at a time: the bytes read,
// none at its end, or -1 on a failure (errno tells).
ssize_t ReadSome(int fd, std::vector<unsigned char>& buffer) {
  for (;;) {
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got >= 0 || errno != EINTR) return got;
  }
}

// The one gzip member that makes up the whole of an open file, decompressed
// a piece at a time.
class GzipReader : public core::BackupReader {
 public:
  explicit GzipReader(int fd) : file_(fd), in_(kChunk), out_(kChunk) {
    started_ = inflateInit2(&z_, kGzipWindow) == Z_OK;
    if (!started_) {
      result_ = IoResult::Fail("the backup could not be read");
      done_ = true;
    }
  }
  ~GzipReader() override {
    if (started_) inflateEnd(&z_);
  }
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  void Rewind() override {
    if (!started_) return;
    result_ = IoResult::Ok();
    z_.avail_in = 0;
    at_end_ = false;
    done_ = false;
    if (lseek(file_.fd, 0, SEEK_SET) != 0) {
      result_ = ErrnoResult(errno);
      done_ = true;
    } else if (inflateReset(&z_) != Z_OK) {
      Damaged("");
    }
  }

  bool Next(std::string_view& piece) override {
    while (!done_) {
      if (z_.avail_in == 0 && !at_end_) {
        const ssize_t got = ReadSome(file_.fd, in_);
        if (got < 0) {
          result_ = ErrnoResult(errno);
          done_ = true;
          return false;
        }
        at_end_ = got == 0;
        z_.next_in = in_.data();
        z_.avail_in = static_cast<uInt>(got);
      }
      z_.next_out = out_.data();
      z_.avail_out = static_cast<uInt>(out_.size());
      const int status = inflate(&z_, Z_NO_FLUSH);
      const std::size_t made = out_.size() - z_.avail_out;
      if (status == Z_STREAM_END) {
        done_ = true;
        // Nothing may follow the member's end.
        const bool more = z_.avail_in > 0 || (!at_end_ && ReadSome(file_.fd, in_) > 0);
        if (more) Damaged("more bytes follow its end");
      } else if (status == Z_BUF_ERROR) {
        if (z_.avail_in == 0 && at_end_) Damaged("it is cut short");
      } else if (status != Z_OK) {
        Damaged(z_.msg != nullptr ? z_.msg : "");
      }
      if (made > 0) {
        piece = {reinterpret_cast<const char*>(out_.data()), made};
        return true;
      }
    }
    return false;
  }

  IoResult Result() const override { return result_; }

 private:
  void Damaged(const std::string& why) {
    done_ = true;
    result_ =
        IoResult::Fail("the backup is damaged: " + (why.empty() ? "it is not a gzip file" : why));
  }

  Descriptor file_;
  z_stream z_{};
  bool started_ = false;
  std::vector<unsigned char> in_;
  std::vector<unsigned char> out_;
  bool at_end_ = false;  // the file has no more bytes
  bool done_ = false;
  IoResult result_;
};

// Renames from to to within the folder dir, never over an existing name;
// 0 or the errno value.
int RenameNoReplaceAt(int dir, const char* from, const char* to) {
#ifdef SYS_renameat2
  if (syscall(SYS_renameat2, dir, from, dir, to, RENAME_NOREPLACE) == 0) return 0;
  const int err = errno;
  if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return err;
#endif
  // A hard link fails on an existing name just as atomically.
  if (linkat(dir, from, dir, to, 0) == 0) {
    unlinkat(dir, from, 0);
    return 0;
  }
  const int link_err = errno;
  if (link_err != EPERM && link_err != EOPNOTSUPP && link_err != ENOSYS) return link_err;
  struct stat st {};
  if (fstatat(dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return renameat(dir, from, dir, to) == 0 ? 0 : errno;
}

// Opens the folder at path component by component through descriptors,
// following no symbolic link but the system's own (root's, as /home may be):
// one that another user could plant would send the backups, and the
// tightening of the folder, elsewhere. make: the folders missing are made
// (mode 0700), and the folder is checked to be the user's own and made
// readable by the user alone. fd stays -1 for a folder that is not there
// when nothing is made.
IoResult OpenFolder(const std::string& path, bool make, Descriptor& folder) {
  if (path.empty() || path.front() != '/') return IoResult::Fail("it is not an absolute path");
  Descriptor at(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (at.fd < 0) return ErrnoResult(errno);
  std::string walked;
  for (std::size_t begin = 1; begin <= path.size();) {
    std::size_t end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(begin, end - begin);
    begin = end + 1;
    if (part.empty() || part == ".") continue;
    walked += "/" + part;
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = openat(at.fd, part.c_str(), kFlags);
    if (next < 0 && errno == ENOENT && make) {
      if (mkdirat(at.fd, part.c_str(), 0700) != 0 && errno != EEXIST) return ErrnoResult(errno);
      next = openat(at.fd, part.c_str(), kFlags);
    }
    if (next < 0 && (errno == ELOOP || errno == ENOTDIR)) {
      const int err = errno;
      struct stat link {};
      if (fstatat(at.fd, part.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode)) {
        if (link.st_uid != 0) {
          return IoResult::Fail("the way to it passes the symbolic link " + walked +
                                ", which is not the system's own");
        }
        next = openat(at.fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      } else {
        errno = err;
      }
    }
    if (next < 0) {
      if (errno == ENOENT && !make) {
        folder.Reset(-1);
        return IoResult::Ok();
      }
      return ErrnoResult(errno);
    }
    at.Reset(next);
  }
  if (make) {
    struct stat info {};
    if (fstat(at.fd, &info) != 0) return ErrnoResult(errno);
    if (info.st_uid != geteuid()) return IoResult::Fail("it belongs to another user");
    // Backups hold what the hosts file held: for the user's eyes alone.
    if ((info.st_mode & 077) != 0 && fchmod(at.fd, 0700) != 0) return ErrnoResult(errno);
  }
  folder.Reset(std::exchange(at.fd, -1));
  return IoResult::Ok();
}

// Makes a new file of the user's alone in the folder, under a name that
// begins with stem and that nothing has; its descriptor, or -1 with errno.
int CreateTemporaryIn(int folder, const std::string& stem, std::string& name) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    name = stem + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1)) + "-" +
           std::to_string(static_cast<unsigned long long>(now) % 1000000007ULL);
    const int fd =
        openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

std::string DefaultBackupFolder() {
  std::string base;
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
      const passwd* user = getpwuid(getuid());
      home = user != nullptr ? user->pw_dir : "";
    }
    base = std::string(home) + "/.local/state";
  }
  return base + "/tarvolin/backups";
}

GzipBackupStore::GzipBackupStore(std::string folder) : folder_(std::move(folder)) {}

IoResult GzipBackupStore::List(std::vector<Entry>& entries) {
  entries.clear();
  Descriptor folder;
  if (const IoResult opened = OpenFolder(folder_, false, folder); !opened.ok) return opened;
  if (folder.fd < 0) return IoResult::Ok();  // none yet
  DIR* dir = fdopendir(folder.fd);
  if (dir == nullptr) return ErrnoResult(errno);
  folder.fd = -1;  // the listing owns it now
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    struct stat info {};
    if (!core::IsBackupName(name) ||
        fstatat(dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
      continue;
    }
    entries.push_back({name, static_cast<uint64_t>(info.st_size)});
  }
  closedir(dir);
  return IoResult::Ok();
}

IoResult GzipBackupStore::Open(const std::string& name,
                               std::unique_ptr<core::BackupReader>& reader) {
  reader.reset();
  if (!core::IsBackupName(name)) return IoResult::Fail("not the name of a backup");
  Descriptor folder;
  if (const IoResult opened = OpenFolder(folder_, false, folder); !opened.ok) return opened;
  if (folder.fd < 0) return ErrnoResult(ENOENT);
  // Not blocking on a named pipe planted under the name; only a file is read.
  const int fd = openat(folder.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return ErrnoResult(errno);
  Descriptor file(fd);
  struct stat info {};
  if (fstat(file.fd, &info) != 0) return ErrnoResult(errno);
  if (!S_ISREG(info.st_mode)) return IoResult::Fail("it is not a regular file");
  reader = std::make_unique<GzipReader>(std::exchange(file.fd, -1));
  return IoResult::Ok();
}

IoResult GzipBackupStore::WritePieces(const std::string& name, const core::GivePieces& give) {
  if (!core::IsBackupName(name)) return IoResult::Fail("not the name of a backup");
  Descriptor folder;
  if (const IoResult opened = OpenFolder(folder_, true, folder); !opened.ok) return opened;
  std::string temporary;
  const Descriptor file(CreateTemporaryIn(folder.fd, "." + name + ".", temporary));
  if (file.fd < 0) return ErrnoResult(errno);
  IoResult result = Deflate(file.fd, give);
  if (result.ok && fsync(file.fd) != 0) result = ErrnoResult(errno);
  if (result.ok) {
    if (const int err = RenameNoReplaceAt(folder.fd, temporary.c_str(), name.c_str()); err != 0) {
      result = ErrnoResult(err);
    }
  }
  if (!result.ok) {
    unlinkat(folder.fd, temporary.c_str(), 0);
    return result;
  }
  // The new name lasts too.
  fsync(folder.fd);
  return IoResult::Ok();
}

IoResult GzipBackupStore::Remove(const std::string& name) {
  if (!core::IsBackupName(name)) return IoResult::Fail("not the name of a backup");
  Descriptor folder;
  if (const IoResult opened = OpenFolder(folder_, false, folder); !opened.ok) return opened;
  if (folder.fd < 0) return ErrnoResult(ENOENT);
  struct stat info {};
  if (fstatat(folder.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return ErrnoResult(errno);
  if (!S_ISREG(info.st_mode)) return IoResult::Fail("it is not a regular file");
  if (unlinkat(folder.fd, name.c_str(), 0) != 0) return ErrnoResult(errno);
  fsync(folder.fd);
  return IoResult::Ok();
}

}  // namespace tarvolin::platform
