#include "platform/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/dos_path.h"
#include "platform/native_files.h"

namespace tarvolin::platform {

using core::IoResult;

std::string PosixFileSystem::WindowsDirectory() { return platform::WindowsDirectory(); }

std::string PosixFileSystem::FindFileName(const std::string& path) {
  const std::string native = ToNativePath(path);
  struct stat st;
  if (native.empty() || stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  return native.substr(native.rfind('/') + 1);
}

IoResult PosixFileSystem::MoveFile(const std::string& from, const std::string& to) {
  return MoveNativeFile(ToNativePath(from), ToNativePath(to), Wait());
}

IoResult PosixFileSystem::SetAside(const std::string& path, const std::string& aside,
                                   core::ByteSource& source) {
  return SetAsideNativeFile(ToNativePath(path), ToNativePath(aside), source, Wait());
}

IoResult PosixFileSystem::PutBack(const std::string& aside, const std::string& path,
                                  const core::HeldContents& holds) {
  return PutBackNativeFile(ToNativePath(aside), ToNativePath(path), holds, Wait());
}

void PosixFileSystem::RemoveLeftovers(const std::string& path) {
  RemoveAbandonedNativeTemporaries(ToNativePath(path));
}

IoResult PosixFileSystem::RemoveFile(const std::string& path) {
  const std::string native = ToNativePath(path);
  const FolderLock lock(native, Wait());
  if (lock.Busy()) return IoResult::Busy(kBusyReason);
  return RemoveNativeFile(native);
}

IoResult PosixFileSystem::CreateIfMissing(const std::string& path) {
  const int fd = open(ToNativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    close(fd);
    return IoResult::Ok();
  }
  return errno == EEXIST ? IoResult::Ok() : ErrnoResult(errno);
}

void OfferLargePages(void* block, std::size_t size) {
#ifdef MADV_HUGEPAGE
  // The usual size of a large page; the kernel uses what it has.
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  const auto at = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (at + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t end = (at + size) & ~(kLargePage - 1);
  // The aligned address is made from the block's own.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)block;
  (void)size;
#endif
}

namespace {

// Maps the pages of a large new buffer in one call: a file of some megabytes
// read into memory touched page by page spends much of its time on the
// faults. Without the call (older kernels) the pages come as they are touched.
void Prefault(char* buffer, std::size_t size) {
  constexpr std::size_t kWorthIt = std::size_t{1} << 20;
  if (size < kWorthIt) return;
  OfferLargePages(buffer, size);
#ifdef MADV_POPULATE_WRITE
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto at = reinterpret_cast<std::uintptr_t>(buffer);
  const std::uintptr_t first = (at + page - 1) & ~(page - 1);
  const std::uintptr_t end = (at + size) & ~(page - 1);
  // The page-aligned address is made from the buffer's own.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#endif
}

// Whether two looks at a file found the same file with the same contents as
// far as its size and times tell.
bool SameFileState(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Opens the file at a native path to read it, and fills st with what it is:
// -1, errno set, when it cannot be opened or is a directory.
int OpenToRead(const std::string& native, struct stat& st) {
  const int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int err = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (err != 0) {
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

// A read that an interrupting signal does not end: the count read, 0 at the
// end, -1 with errno set.
ssize_t ReadSome(int fd, char* into, std::size_t size) {
  for (;;) {
    const ssize_t n = read(fd, into, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Closes the descriptor of a read that failed with err.
IoResult ClosedAfter(int fd, int err) {
  close(fd);
  return ErrnoResult(err);
}

// Reads the whole file at a native path. Fills seen, when given, with what
// the file was when it was opened; the read fails with EAGAIN when the file
// changed meanwhile (then only the read-ahead asks).
IoResult ReadNative(const std::string& native, std::string& bytes, struct stat* seen) {
  struct stat st;
  const int fd = OpenToRead(native, st);
  if (fd < 0) return ErrnoResult(errno);
  // Straight into the string, sized from the file; a file that grows while
  // it is read is still read to its end.
  std::string data;
  std::size_t size = 0;
  const std::size_t expected =
      S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) + 1 : 65536;
  data.reserve(expected);
  Prefault(data.data(), expected);
  data.resize(expected);
  for (;;) {
    if (size == data.size()) data.resize(data.size() * 2);
    const ssize_t n = ReadSome(fd, data.data() + size, data.size() - size);
    if (n == 0) break;
    if (n < 0) return ClosedAfter(fd, errno);
    size += static_cast<std::size_t>(n);
  }
  data.resize(size);
  if (seen != nullptr) {
    struct stat after;
    if (fstat(fd, &after) != 0 || !SameFileState(st, after)) return ClosedAfter(fd, EAGAIN);
    *seen = st;
  }
  close(fd);
  bytes = std::move(data);
  return IoResult::Ok();
}

}  // namespace

FileReadAhead::FileReadAhead(std::string native_path, std::function<void(std::string&&)> use)
    : native_(std::move(native_path)), use_(std::move(use)) {
  try {
    thread_ = std::thread([this] {
      std::string bytes;
      if (!ReadNative(native_, bytes, &seen_).ok) return;
      try {
        use_(std::move(bytes));
        read_ = true;
      } catch (...) {
        // Then the file is read as usual when it is needed.
      }
    });
  } catch (const std::system_error&) {
    // No thread: nothing is read ahead.
  }
}

FileReadAhead::~FileReadAhead() {
  if (thread_.joinable()) thread_.join();
}

bool FileReadAhead::Stands() {
  if (thread_.joinable()) thread_.join();
  struct stat now;
  return read_ && stat(native_.c_str(), &now) == 0 && SameFileState(seen_, now);
}

IoResult PosixFileSystem::ReadFile(const std::string& path, std::string& bytes) {
  return ReadNative(ToNativePath(path), bytes, nullptr);
}

IoResult PosixFileSystem::ReadPieces(const std::string& path,
                                     const std::function<bool(std::string_view)>& take) {
  struct stat st;
  const int fd = OpenToRead(ToNativePath(path), st);
  if (fd < 0) return ErrnoResult(errno);
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::string buffer(kPiece, '\0');
  for (;;) {
    const ssize_t n = ReadSome(fd, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) return ClosedAfter(fd, errno);
    if (!take(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) break;
  }
  close(fd);
  return IoResult::Ok();
}

IoResult PosixFileSystem::ReplaceFileFrom(const std::string& path, core::ByteSource& source) {
  return ReplaceNativeFile(ToNativePath(path), source, Wait());
}

std::string PosixFileSystem::NativePath(const std::string& path) { return ToNativePath(path); }

core::FileStamp PosixFileSystem::Stamp(const std::string& path) {
  return StampNativeFile(ToNativePath(path));
}

int64_t PosixFileSystem::ClockNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

}  // namespace tarvolin::platform
