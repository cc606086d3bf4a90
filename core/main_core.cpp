#include "core/main_core.h"

namespace tarvolin::core {

MainCore::MainCore(const MainControls& controls, const MainServices& services)
    : c_(controls), s_(services), document_(hosts_, *services.files, *services.loop) {
  document_.KeepBackups(services.backups);
}

MainCore::BusyScope::BusyScope(MainCore& core) : core_(core) { ++core_.busy_depth_; }

MainCore::BusyScope::~BusyScope() {
  if (--core_.busy_depth_ != 0) return;
  if (core_.pending_end_ != PendingEnd::kNone) {
    core_.RunPendingEnd();
  } else if (core_.follow_pending_) {
    // A change of the file that came while the list was busy.
    core_.follow_pending_ = false;
    core_.HostsFileChanged();
  }
}

void MainCore::RunPendingEnd() {
  const PendingEnd end = pending_end_;
  pending_end_ = PendingEnd::kNone;
  if (end == PendingEnd::kExit) {
    ExitProgram();
  } else if (end == PendingEnd::kFrameClose) {
    EndAfterFrameClose();
  } else if (end == PendingEnd::kSignal) {
    EndOnSignal();
  }
}

void MainCore::Message(const std::string& text, int flags) {
  // An ending by a signal or a lost display has nobody to tell.
  if (quiet_) return;
  c_.messages->Show(text, flags, kAppTitle);
}

}  // namespace tarvolin::core
