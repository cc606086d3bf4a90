// The backups of the hosts file on disk: gzip files in a folder that only
// the user may read, $XDG_STATE_HOME/tarvolin/backups (~/.local/state when
// XDG_STATE_HOME is unset or not an absolute path).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/backups.h"

namespace tarvolin::platform {

// The folder backups are kept in, from the environment.
std::string DefaultBackupFolder();

// The folder is reached through descriptors, following no symbolic link but
// the system's own (root's); before a write it is made where missing (mode
// 0700), checked to be the user's own and made readable by the user alone.
class GzipBackupStore : public core::BackupStore {
 public:
  explicit GzipBackupStore(std::string folder);

  core::IoResult List(std::vector<Entry>& entries) override;
  // Decompressed a piece at a time, from the file as it was opened. A
  // damaged backup (not gzip, cut short, a wrong check sum, more after its
  // end) fails.
  core::IoResult Open(const std::string& name,
                      std::unique_ptr<core::BackupReader>& reader) override;
  // Compressed a piece at a time to a temporary name beside it, synced, and
  // renamed to its name only where nothing has it.
  core::IoResult WritePieces(const std::string& name, const core::GivePieces& give) override;
  core::IoResult Remove(const std::string& name) override;
  std::string Folder() override { return folder_; }

 private:
  const std::string folder_;
};

}  // namespace tarvolin::platform
