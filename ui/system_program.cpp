#include "ui/system_program.h"

#include <string>
#include <utility>

#include "core/content_hash.h"
#include "core/hosts_text.h"
#include "core/main_core.h"
#include "platform/dos_path.h"
#include "platform/install_layout.h"
#include "platform/program_end.h"

namespace tarvolin::ui {

void GuardAsideHostsFile() {
  platform::SetAsideRecovery(platform::ToNativePath(core::kAsidePath),
                             platform::ToNativePath(core::kHostsPath));
  platform::InstallTerminationHandlers();
}

HostsReadAhead::HostsReadAhead()
    : native_(platform::ToNativePath(core::kHostsPath)),
      read_(native_, [this](std::string&& bytes) {
        held_ = core::ContentHash::Of(bytes);
        crlf_ = core::SplitHostsFile(std::move(bytes), entries_);
      }) {}

bool HostsReadAhead::Take(const std::string& path, core::EntryList& list, bool& crlf,
                          core::HeldContents& held) {
  if (taken_ || platform::ToNativePath(path) != native_) return false;
  taken_ = true;
  if (!read_.Stands()) return false;
  list.TakeEntries(entries_);
  crlf = crlf_;
  held = held_;
  return true;
}

SystemProgram::SystemProgram(HostsReadAhead& ahead)
    : SystemProgram(ahead, platform::InstalledRights()) {}

SystemProgram::SystemProgram(HostsReadAhead& ahead, platform::RightsHelper rights)
    : files_(native_files_, std::move(rights),
             [this](const std::function<bool()>& ready) { program_.Loop().WaitUntil(ready); }),
      network_(program_.Loop(), program_.Messages()),
      preferences_([this] { return program_.Core().IniPath(); },
                   [this] { program_.Window().show(); }, program_.Messages(), program_.Loop(),
                   sound_) {
  preferences_.SetWindowIcon(program_.Window().windowIcon());
  program_.Shell().SetPreferencesShower([this] { preferences_.ShowWindow(); });
  program_.CreateCore({&files_, &network_, &preferences_, &sound_, &ahead});
}

}  // namespace tarvolin::ui
