/*
 * Carries out the two command-line actions on backups without a display. PrintBackups lists the
 * store in the default backup folder, takes the entries Backups::Newest returns, and prints for
 * each its name, the local time read from that name and a line count got by streaming the backup's
 * pieces through a LineCounter. RestoreBackup puts an ElevatingFileSystem over the plain POSIX one
 * and hands it, the store and the hosts path to core::RestoreBackup, printing the outcome's text.
 * Both return the process exit status, 0 on success and 1 on failure.
 */
#include "ui/backup_commands.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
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

// fputs adds no newline of its own, so one is appended and the line goes out in a single call.
void PrintLine(std::FILE* stream, const std::string& text) {
  std::fputs((text + "\n").c_str(), stream);
}

}  // namespace

int PrintBackups() {
  platform::GzipBackupStore store(platform::DefaultBackupFolder());
  std::vector<core::BackupStore::Entry> entries;
  // A listing that fails stops before anything is written to stdout, with status 1.
  if (const core::IoResult listed = store.List(entries); !listed.ok) {
    PrintLine(stderr, "tarvolin: The backups in " + store.Folder() +
                          " could not be listed: " + listed.reason + ".");
    return 1;
  }
  core::Backups backups(store);
  // The entries just listed are replaced by what Newest() returns; the first listing is used here
  // only to report a failure.
  entries = backups.Newest();
  if (entries.empty()) {
    PrintLine(stdout, "No backups of the hosts file are kept in " + store.Folder() +
                          " yet: the first change of the hosts file in a run keeps one, but a "
                          "new, empty hosts file has nothing to keep.");
    return 0;
  }
  for (const core::BackupStore::Entry& entry : entries) {
    // The names are in UTC; the local time says its offset from it.
    const std::time_t at = static_cast<std::time_t>(*core::BackupTime(entry.name));
    std::tm local{};
    char made[64] = "";
    // localtime_r converts in the process's time zone and %z prints its offset, such as +0100; if
    // either step fails, the placeholder text is printed in place of the time.
    if (localtime_r(&at, &local) == nullptr ||
        std::strftime(made, sizeof made, "%Y-%m-%d %H:%M:%S %z", &local) == 0) {
      std::snprintf(made, sizeof made, "%s", "(no local time)");
    }
    core::LineCounter counter;
    const core::IoResult read = store.ReadPieces(entry.name, [&counter](std::string_view piece) {
      counter.Add(piece);
      return true;
    });
    const std::size_t lines = counter.Lines();
    // A failed read shows its reason in place of the count; otherwise one line reads "1 line" and
    // twelve read "12 lines".
    const std::string held = !read.ok     ? read.reason
                             : lines == 1 ? "1 line"
                                          : std::to_string(lines) + " lines";
    PrintLine(stdout, entry.name + "  " + made + "  " + held);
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
    // Only an error gets the "tarvolin: " prefix and goes to stderr; a success prints the
    // outcome's text as it is.
    PrintLine(stderr, "tarvolin: " + outcome.text);
    return 1;
  }
  PrintLine(stdout, outcome.text);
  return 0;
}

}  // namespace tarvolin::ui
