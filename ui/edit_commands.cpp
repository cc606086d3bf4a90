/*
 * Runs a hosts-file edit from the command line with no window. It builds native files wrapped by a
 * file system that asks for rights, a gzip backup store and a polling loop. It hands them to
 * core::EditHostsFile, then prints the outcome's lines and returns its status.
 */
#include "ui/edit_commands.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "core/backups.h"
#include "core/event_loop.h"
#include "platform/backup_store.h"
#include "platform/elevating_files.h"
#include "platform/files.h"
#include "platform/install_layout.h"

namespace tarvolin::ui {

namespace {

// No window runs: a wait just polls.
class PollingLoop : public core::EventLoop {
 public:
  // No window events need handling between passes.
  void Yield() override {}
  // Checks every 10 ms until ready holds, with no time limit.
  void WaitUntil(const std::function<bool()>& ready) override {
    while (!ready()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
};

void PrintLine(std::FILE* stream, const std::string& text) {
  // A line of the file may hold any byte.
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
}

}  // namespace

int EditHostsFile(const core::HostsEdit& edit) {
  PollingLoop loop;
  platform::PosixFileSystem native;
  platform::ElevatingFileSystem files(
      native, platform::InstalledRights(),
      [&loop](const std::function<bool()>& ready) { loop.WaitUntil(ready); });
  platform::GzipBackupStore store(platform::DefaultBackupFolder());
  core::Backups backups(store);
  const core::EditOutcome outcome = core::EditHostsFile(edit, files, loop, &backups);
  for (const std::string& line : outcome.out) PrintLine(stdout, line);
  // Flushing first keeps standard output ahead of the error lines when both go to one terminal.
  std::fflush(stdout);
  for (const std::string& line : outcome.err) PrintLine(stderr, "tarvolin: " + line);
  return outcome.status;
}

}  // namespace tarvolin::ui
