// The program as it runs for the user: the window and core over the real file
// system (asking the system for rights to change its hosts file), resolver,
// preferences and sound, and the safeguard that puts an aside hosts file back
// however the process ends.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/backups.h"
#include "core/entry_list.h"
#include "core/file_system.h"
#include "core/held_contents.h"
#include "core/hosts_document.h"
#include "net/net_session.h"
#include "platform/backup_store.h"
#include "platform/elevating_files.h"
#include "platform/files.h"
#include "platform/sound.h"
#include "ui/preferences_provider.h"
#include "ui/program.h"

class QSocketNotifier;

namespace tarvolin::ui {

// Makes every ending (a fatal failure, SIGINT, SIGTERM, SIGHUP, SIGABRT) move
// a hosts file kept under its aside name back first, at the least by the
// last resort of platform/program_end.h. Call once, early.
void GuardAsideHostsFile();

// While it lives, the program ends the orderly way however its process ends:
// a termination signal reaches the event loop and ends the program without
// the save question; an exit() that the program did not ask for (Qt's, when
// the display connection is lost) first puts the aside file back through the
// core, without waiting for any event. At most one at a time.
class EndGuard {
 public:
  explicit EndGuard(Program& program);
  ~EndGuard();
  EndGuard(const EndGuard&) = delete;
  EndGuard& operator=(const EndGuard&) = delete;

  // Set while the process ends by exit(): a wait for the rights helper then
  // handles no events (the display may be gone).
  static bool EventsStopped();

 private:
  static void AtProcessExit();

  Program& program_;
  std::unique_ptr<QSocketNotifier> signals_;
};

// The hosts file, read and split into entries on a thread of its own while
// the program starts, for the start-up's read. Made first thing, before the
// application object, so that the reading starts as early as it can.
class HostsReadAhead : public core::HostsFileAhead {
 public:
  HostsReadAhead();
  bool Take(const std::string& path, core::EntryList& list, core::HeldContents& held) override;

 private:
  // First: the lists' large blocks are offered large pages before the read.
  const bool large_pages_offered_;
  const std::string native_;
  core::EntryList entries_;
  core::HeldContents held_;
  bool taken_ = false;
  platform::FileReadAhead read_;  // last: its thread uses the members above
};

class SystemProgram {
 public:
  explicit SystemProgram(HostsReadAhead& ahead);
  // The same, asking for rights with these (the benchmarks' stand-ins).
  SystemProgram(HostsReadAhead& ahead, platform::RightsHelper rights);
  SystemProgram(const SystemProgram&) = delete;
  SystemProgram& operator=(const SystemProgram&) = delete;

  Program& Get() { return program_; }

 private:
  // Keeps the events flowing while ready() is false; once the process ends
  // by exit(), the display may be gone, and it sleeps instead.
  void WaitForEvents(const std::function<bool()>& ready);

  // A change of the hosts file that waits for another writer's lets the
  // events flow meanwhile.
  platform::PosixFileSystem native_files_{
      [this](const std::function<bool()>& ready) { WaitForEvents(ready); }};
  // Asks the system for rights when a change to its hosts file is refused.
  platform::ElevatingFileSystem files_;
  platform::SystemSound sound_;
  // Copies of the hosts file kept before the program changes it.
  platform::GzipBackupStore backup_store_{platform::DefaultBackupFolder()};
  core::Backups backups_{backup_store_};
  Program program_;
  net::NetSession network_;
  PreferencesProvider preferences_;
  EndGuard end_guard_{program_};
};

}  // namespace tarvolin::ui
