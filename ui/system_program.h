// The program as it runs for the user: the window and core over the real file
// system (asking the system for rights to change its hosts file), resolver,
// preferences and sound, and the safeguard that puts an aside hosts file back
// however the process ends.
#pragma once

#include <string>

#include "core/entry_list.h"
#include "core/interfaces.h"
#include "net/net_session.h"
#include "platform/elevating_files.h"
#include "platform/files.h"
#include "platform/sound.h"
#include "ui/preferences_provider.h"
#include "ui/program.h"

namespace tarvolin::ui {

// Makes every ending (a fatal failure, SIGINT, SIGTERM, SIGHUP) move a hosts
// file kept under its aside name back first. Call once, early.
void GuardAsideHostsFile();

// The hosts file, read and split into entries on a thread of its own while
// the program starts, for the start-up's read. Made first thing, before the
// application object, so that the reading starts as early as it can.
class HostsReadAhead : public core::HostsFileAhead {
 public:
  HostsReadAhead();
  bool Take(const std::string& path, core::EntryList& list, bool& crlf,
            core::HeldContents& held) override;

 private:
  const std::string native_;
  core::EntryList entries_;
  bool crlf_ = false;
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
  platform::PosixFileSystem native_files_;
  // Asks the system for rights when a change to its hosts file is refused.
  platform::ElevatingFileSystem files_;
  platform::SystemSound sound_;
  Program program_;
  net::NetSession network_;
  PreferencesProvider preferences_;
};

}  // namespace tarvolin::ui
