#include "platform/backup_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/native_files.h"

namespace tarvolin::platform {

namespace {

using core::IoResult;

constexpr std::size_t kChunk = std::size_t{1} << 16;
constexpr int kGzipWindow = 15 + 16;  // the largest window, in a gzip wrapper

// Closes a descriptor when it goes.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) close(fd);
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

// Hands the bytes of the one gzip member that makes up the whole of fd to
// take, a piece at a time.
IoResult Inflate(int fd, const core::TakePiece& take) {
  z_stream z{};
  if (inflateInit2(&z, kGzipWindow) != Z_OK) return IoResult::Fail("the backup could not be read");
  std::vector<unsigned char> in(kChunk);
  std::vector<unsigned char> out(kChunk);
  bool at_end = false;  // fd has no more bytes
  bool taking = true;
  int status = Z_OK;
  while (status == Z_OK && taking) {
    if (z.avail_in == 0 && !at_end) {
      const ssize_t got = ReadSome(fd, in);
      if (got < 0) {
        const int err = errno;
        inflateEnd(&z);
        return ErrnoResult(err);
      }
      at_end = got == 0;
      z.next_in = in.data();
      z.avail_in = static_cast<uInt>(got);
    }
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    status = inflate(&z, Z_NO_FLUSH);
    const std::size_t made = out.size() - z.avail_out;
    if (made > 0) taking = take({reinterpret_cast<const char*>(out.data()), made});
    if (status == Z_BUF_ERROR && (z.avail_in > 0 || !at_end)) status = Z_OK;
  }
  // Nothing may follow the member's end.
  bool more = z.avail_in > 0;
  if (status == Z_STREAM_END && !more && !at_end) more = ReadSome(fd, in) > 0;
  const bool whole = !taking || (status == Z_STREAM_END && !more);
  std::string why = z.msg != nullptr ? z.msg : "";
  inflateEnd(&z);
  if (whole) return IoResult::Ok();
  if (status == Z_STREAM_END) why = "more bytes follow its end";
  if (status == Z_BUF_ERROR) why = "it is cut short";
  if (why.empty()) why = "it is not a gzip file";
  return IoResult::Fail("the backup is damaged: " + why);
}

// Makes the folder and those it lies in, as the user's alone.
IoResult MakeFolders(const std::string& folder) {
  std::size_t at = 0;
  while (at != std::string::npos) {
    at = folder.find('/', at + 1);
    const std::string part = folder.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return ErrnoResult(errno);
  }
  return IoResult::Ok();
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
  DIR* dir = opendir(folder_.c_str());
  if (dir == nullptr) return errno == ENOENT ? IoResult::Ok() : ErrnoResult(errno);
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    struct stat info {};
    if (!core::IsBackupName(name) || fstatat(dirfd(dir), name.c_str(), &info, 0) != 0 ||
        !S_ISREG(info.st_mode)) {
      continue;
    }
    entries.push_back({name, static_cast<uint64_t>(info.st_size)});
  }
  closedir(dir);
  return IoResult::Ok();
}

IoResult GzipBackupStore::ReadPieces(const std::string& name, const core::TakePiece& take) {
  if (!core::IsBackupName(name)) return IoResult::Fail("not the name of a backup");
  const Descriptor file{open(PathOf(name).c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return ErrnoResult(errno);
  return Inflate(file.fd, take);
}

IoResult GzipBackupStore::MakeFolder() {
  if (const IoResult made = MakeFolders(folder_); !made.ok) return made;
  struct stat info {};
  if (stat(folder_.c_str(), &info) != 0) return ErrnoResult(errno);
  if (!S_ISDIR(info.st_mode)) return IoResult::Fail("it is not a folder");
  // Backups hold what the hosts file held: for the user's eyes alone.
  if ((info.st_mode & 077) != 0 && chmod(folder_.c_str(), 0700) != 0) return ErrnoResult(errno);
  return IoResult::Ok();
}

IoResult GzipBackupStore::WritePieces(const std::string& name, const core::GivePieces& give) {
  if (!core::IsBackupName(name)) return IoResult::Fail("not the name of a backup");
  if (const IoResult made = MakeFolder(); !made.ok) return made;
  std::string temporary = PathOf("." + name + ".XXXXXX");
  const Descriptor file{mkostemp(temporary.data(), O_CLOEXEC)};
  if (file.fd < 0) return ErrnoResult(errno);
  IoResult result = Deflate(file.fd, give);
  if (result.ok && fsync(file.fd) != 0) result = ErrnoResult(errno);
  if (result.ok) {
    if (const int err = RenameNoReplace(temporary.c_str(), PathOf(name).c_str()); err != 0) {
      result = ErrnoResult(err);
    }
  }
  if (!result.ok) {
    unlink(temporary.c_str());
    return result;
  }
  // The new name lasts too.
  const Descriptor folder{open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.fd >= 0) fsync(folder.fd);
  return IoResult::Ok();
}

IoResult GzipBackupStore::Remove(const std::string& name) {
  if (!core::IsBackupName(name)) return IoResult::Fail("not the name of a backup");
  return RemoveNativeFile(PathOf(name));
}

}  // namespace tarvolin::platform
