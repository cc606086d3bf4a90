// The backups of the hosts file on disk: gzip files in a folder that only
// the user may read, $XDG_STATE_HOME/tarvolin/backups (~/.local/state when
// XDG_STATE_HOME is unset or not an absolute path).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/backups.h"

namespace tarvolin::platform {

// The folder backups are kept in, from the environment.
std::string DefaultBackupFolder();

class GzipBackupStore : public core::BackupStore {
 public:
  explicit GzipBackupStore(std::string folder);

  core::IoResult List(std::vector<Entry>& entries) override;
  // Decompressed a piece at a time. A damaged backup (not gzip, cut short,
  // a wrong check sum) fails.
  core::IoResult ReadPieces(const std::string& name, const core::TakePiece& take) override;
  // Made with the folders it needs (mode 0700), compressed a piece at a time
  // to a temporary name beside it, synced, and renamed to its name only
  // where nothing has it.
  core::IoResult WritePieces(const std::string& name, const core::GivePieces& give) override;
  core::IoResult Remove(const std::string& name) override;
  std::string Folder() override { return folder_; }

 private:
  core::IoResult MakeFolder();
  std::string PathOf(const std::string& name) const { return folder_ + "/" + name; }

  const std::string folder_;
};

}  // namespace tarvolin::platform
