// The core's file system over the native one, through the DOS path mapping.
#pragma once

#include <string>

#include "core/interfaces.h"

namespace tarvolin::platform {

class PosixFileSystem : public core::FileSystem {
 public:
  std::string WindowsDirectory() override;
  std::string FindFileName(const std::string& path) override;
  bool MoveFile(const std::string& from, const std::string& to) override;
  core::IoResult CreateIfMissing(const std::string& path) override;
  core::IoResult ReadFile(const std::string& path, std::string& bytes) override;
  core::IoResult ReplaceFile(const std::string& path, const std::string& bytes) override;
  std::string NativePath(const std::string& path) override;
};

// Renames native path from to native path to, failing with EEXIST when to
// exists: atomically where the file system allows (renameat2 with
// RENAME_NOREPLACE, else a hard link and an unlink), else after a check.
// Returns 0 or the errno value. Async-signal-safe: system calls only.
int RenameNoReplace(const char* from, const char* to);

}  // namespace tarvolin::platform
