// The program as it runs for the user: the window and core over the real file
// system, resolver, preferences and sound, and the safeguard that puts an
// aside hosts file back however the process ends.
#pragma once

#include <string>

#include "core/entry_list.h"
#include "core/interfaces.h"
#include "net/net_session.h"
#include "platform/files.h"
#include "platform/sound.h"
#include "ui/preferences_provider.h"
#include "ui/program.h"

namespace tarvolin::ui {

// Makes every ending (a fatal failure, SIGINT, SIGTERM, SIGHUP) move a hosts
// file kept under its aside name back first. Call once, early.
void GuardAsideHostsFile();

class SystemProgram {
 public:
  SystemProgram();
  SystemProgram(const SystemProgram&) = delete;
  SystemProgram& operator=(const SystemProgram&) = delete;

  Program& Get() { return program_; }

 private:
  // The hosts file, read and split into entries while the window is being
  // built, for the start-up's read.
  class HostsAhead : public core::HostsFileAhead {
   public:
    HostsAhead();
    bool Take(const std::string& path, core::EntryList& list, bool& crlf) override;

   private:
    const std::string native_;
    core::EntryList entries_;
    bool crlf_ = false;
    bool taken_ = false;
    platform::FileReadAhead read_;  // last: its thread uses the members above
  };

  platform::PosixFileSystem files_;
  HostsAhead hosts_ahead_;
  platform::SystemSound sound_;
  Program program_;
  net::NetSession network_;
  PreferencesProvider preferences_;
};

}  // namespace tarvolin::ui
