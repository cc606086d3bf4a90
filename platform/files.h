// The core's file system over the native one, through the DOS path mapping.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "core/file_system.h"
#include "platform/native_files.h"

namespace tarvolin::platform {

class PosixFileSystem : public core::FileSystem {
 public:
  std::string WindowsDirectory() override;
  std::string FindFileName(const std::string& path) override;
  core::IoResult MoveFile(const std::string& from, const std::string& to) override;
  core::IoResult RemoveFile(const std::string& path) override;
  core::IoResult ExchangeFiles(const std::string& a, const std::string& b) override;
  core::IoResult CreateIfMissing(const std::string& path) override;
  core::IoResult ReadFile(const std::string& path, std::string& bytes) override;
  core::IoResult ReadPieces(const std::string& path,
                            const std::function<bool(std::string_view)>& take) override;
  core::IoResult ReplaceFileFrom(const std::string& path, core::ByteSource& source) override;
  std::string NativePath(const std::string& path) override;
  core::FileStamp Stamp(const std::string& path) override;
  int64_t ClockNs() override;
};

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
