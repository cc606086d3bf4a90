#include "core/main_core.h"

namespace tarvolin::core {

MainCore::MainCore(const MainControls& controls, const MainServices& services)
    : c_(controls), s_(services), document_(hosts_, *services.files, *services.loop) {
  document_.KeepBackups(services.backups);
}

MainCore::BusyScope::BusyScope(MainCore& core) : core_(core) { core_.end_.EnterBusy(); }

MainCore::BusyScope::~BusyScope() {
  const Ending::Then then = core_.end_.LeaveBusy();
  if (then.end != Ending::End::kNone) {
    core_.RunPendingEnd(then.end);
  } else if (then.follow) {
    // A change of the file that came while the list was busy.
    core_.HostsFileChanged();
  }
}

void MainCore::RunPendingEnd(Ending::End end) {
  if (end == Ending::End::kExit) {
    ExitProgram();
  } else if (end == Ending::End::kFrameClose) {
    EndAfterFrameClose();
  } else if (end == Ending::End::kSignal) {
    EndOnSignal();
  }
}

void MainCore::Message(const std::string& text, int flags) {
  // An ending by a signal or a lost display has nobody to tell.
  if (end_.Quiet()) return;
  c_.messages->Show(text, flags, kAppTitle);
}

}  // namespace tarvolin::core
