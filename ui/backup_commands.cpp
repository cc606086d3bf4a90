#include "ui/backup_commands.h"

#include <QDateTime>
#include <QString>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/backups.h"
#include "core/main_core.h"
#include "platform/backup_store.h"
#include "platform/elevating_files.h"
#include "platform/files.h"
#include "platform/install_layout.h"

namespace tarvolin::ui {

namespace {

void PrintLine(std::FILE* stream, const std::string& text) {
  std::fputs((text + "\n").c_str(), stream);
}

}  // namespace

int PrintBackups() {
  platform::GzipBackupStore store(platform::DefaultBackupFolder());
  std::vector<core::BackupStore::Entry> entries;
  if (const core::IoResult listed = store.List(entries); !listed.ok) {
    PrintLine(stderr, "tarvolin: The backups in " + store.Folder() +
                          " could not be listed: " + listed.reason + ".");
    return 1;
  }
  core::Backups backups(store);
  entries = backups.Newest();
  if (entries.empty()) {
    PrintLine(stdout, "No backups of the hosts file are kept in " + store.Folder() + " yet.");
    return 0;
  }
  for (const core::BackupStore::Entry& entry : entries) {
    const QString made = QDateTime::fromSecsSinceEpoch(*core::BackupTime(entry.name))
                             .toLocalTime()
                             .toString("yyyy-MM-dd HH:mm:ss");
    std::string bytes;
    const core::IoResult read = store.Read(entry.name, bytes);
    const std::size_t lines = core::CountLines(bytes);
    const std::string held = !read.ok     ? read.reason
                             : lines == 1 ? "1 line"
                                          : std::to_string(lines) + " lines";
    PrintLine(stdout, entry.name + "  " + made.toStdString() + "  " + held);
  }
  return 0;
}

int RestoreBackup(const std::string& name) {
  platform::PosixFileSystem native;
  // No event loop runs here: the wait for the rights just polls.
  platform::ElevatingFileSystem files(
      native, platform::InstalledRights(), [](const std::function<bool()>& ready) {
        while (!ready()) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      });
  platform::GzipBackupStore store(platform::DefaultBackupFolder());
  core::Backups backups(store);
  const core::RestoreOutcome outcome = core::RestoreBackup(backups, files, core::kHostsPath, name);
  if (!outcome.ok) {
    PrintLine(stderr, "tarvolin: " + outcome.text);
    return 1;
  }
  PrintLine(stdout, outcome.text);
  return 0;
}

}  // namespace tarvolin::ui
