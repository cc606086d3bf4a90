#include "ui/system_program.h"

#include "core/main_core.h"
#include "platform/dos_path.h"
#include "platform/program_end.h"

namespace tarvolin::ui {

void GuardAsideHostsFile() {
  platform::SetAsideRecovery(platform::ToNativePath(core::kAsidePath),
                             platform::ToNativePath(core::kHostsPath));
  platform::InstallTerminationHandlers();
}

SystemProgram::Files::Files() { ReadAhead(core::kHostsPath); }

SystemProgram::SystemProgram()
    : network_(program_.Loop(), program_.Messages()),
      preferences_([this] { return program_.Core().IniPath(); },
                   [this] { program_.Window().show(); }, program_.Messages(), program_.Loop(),
                   sound_) {
  preferences_.SetWindowIcon(program_.Window().windowIcon());
  program_.Shell().SetPreferencesShower([this] { preferences_.ShowWindow(); });
  program_.CreateCore({&files_, &network_, &preferences_, &sound_});
}

}  // namespace tarvolin::ui
