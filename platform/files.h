// The core's file system over the native one, through the DOS path mapping.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "core/file_system.h"
#include "platform/native_files.h"

namespace tarvolin::platform {

class PosixFileSystem : public core::FileSystem {
 public:
  // wait, when given, keeps the events flowing while a change of the hosts
  // file waits for another writer's to end; otherwise the thread sleeps.
  explicit PosixFileSystem(Waiter wait = {}) : wait_(std::move(wait)) {}
  std::string WindowsDirectory() override;
  std::string FindFileName(const std::string& path) override;
  core::IoResult MoveFile(const std::string& from, const std::string& to) override;
  core::IoResult RemoveFile(const std::string& path) override;
  core::IoResult SetAside(const std::string& path, const std::string& aside,
                          core::ByteSource& source) override;
  core::IoResult PutBack(const std::string& aside, const std::string& path,
                         const core::HeldContents& holds) override;
  void RemoveLeftovers(const std::string& path) override;
  core::IoResult CreateIfMissing(const std::string& path) override;
  core::IoResult ReadFile(const std::string& path, std::string& bytes) override;
  core::IoResult ReadPieces(const std::string& path,
                            const std::function<bool(std::string_view)>& take) override;
  core::IoResult ReplaceFileFrom(const std::string& path, core::ByteSource& source) override;
  std::string NativePath(const std::string& path) override;
  core::FileStamp Stamp(const std::string& path) override;
  int64_t ClockNs() override;

 private:
  const Waiter* Wait() const { return wait_ ? &wait_ : nullptr; }
  const Waiter wait_;
};

// Offers the whole large pages within a block of memory not yet touched to the
// kernel's large pages: a block of many megabytes is then mapped in a few
// faults instead of thousands. Advice only; nothing happens where large pages
// are turned off.
void OfferLargePages(void* block, std::size_t size);

// Reads a file on a thread of its own, and hands its bytes, on that thread,
// to use: the program's start-up reads and splits the hosts file while its
// window is being built. Destroying the object waits for the thread.
class FileReadAhead {
 public:
  FileReadAhead(std::string native_path, std::function<void(std::string&&)> use);
  ~FileReadAhead();
  FileReadAhead(const FileReadAhead&) = delete;
  FileReadAhead& operator=(const FileReadAhead&) = delete;

  // Waits for the read. True when the file was read and use took its bytes,
  // and the file at the path is still the file they were read from,
  // unchanged (same file, size and times): then what use made of them stands
  // for the file.
  bool Stands();

 private:
  const std::string native_;
  const std::function<void(std::string&&)> use_;
  bool read_ = false;
  struct stat seen_ {};
  std::thread thread_;  // last: it starts once the rest is in place
};

}  // namespace tarvolin::platform
