// The core's file system over the native one, through the DOS path mapping.
#pragma once

#include <memory>
#include <string>

#include "core/interfaces.h"

namespace tarvolin::platform {

class PosixFileSystem : public core::FileSystem {
 public:
  PosixFileSystem();
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  // Starts reading the file at path on a thread of its own, for a ReadFile
  // of the same path to come: the program's start-up reads the hosts file
  // while its window is being built. ReadFile gives the bytes read ahead
  // only if the file is still the one they were read from, unchanged (same
  // file, size and times); otherwise, and after a failure, it reads anew.
  // One read ahead at a time.
  void ReadAhead(const std::string& path);

  std::string WindowsDirectory() override;
  std::string FindFileName(const std::string& path) override;
  bool MoveFile(const std::string& from, const std::string& to) override;
  core::IoResult CreateIfMissing(const std::string& path) override;
  core::IoResult ReadFile(const std::string& path, std::string& bytes) override;
  core::IoResult ReplaceFile(const std::string& path, const std::string& bytes) override;
  std::string NativePath(const std::string& path) override;

 private:
  struct ReadAheadState;
  std::unique_ptr<ReadAheadState> ahead_;
};

// Renames native path from to native path to, failing with EEXIST when to
// exists: atomically where the file system allows (renameat2 with
// RENAME_NOREPLACE, else a hard link and an unlink), else after a check.
// Returns 0 or the errno value. Async-signal-safe: system calls only.
int RenameNoReplace(const char* from, const char* to);

}  // namespace tarvolin::platform
