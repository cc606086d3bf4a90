/*
 * Wires the running program together. GuardAsideHostsFile sets up the process-wide recovery of an
 * aside hosts file. HostsReadAhead reads the hosts file ahead for one Take. EndGuard turns
 * termination signals and unrequested exit() calls into an orderly end. SystemProgram builds the
 * file system, network, preferences and sound and hands them to CreateCore. The atexit handler has
 * no object, so it reaches the program through g_guard.
 */
#include "ui/system_program.h"

#include <QSocketNotifier>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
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

namespace {

EndGuard* g_guard = nullptr;
bool g_events_stopped = false;

}  // namespace

EndGuard::EndGuard(Program& program) : program_(program) {
  g_guard = this;
  // The static runs the atexit registration once per process, however many guards are made; the
  // handler then finds the current guard through g_guard.
  static const bool registered = std::atexit(&EndGuard::AtProcessExit) == 0;
  (void)registered;
  const int fd = platform::TakeTerminationSignals();
  if (fd < 0) return;
  signals_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  QObject::connect(signals_.get(), &QSocketNotifier::activated, [this, fd] {
    if (const int sig = platform::ReadTerminationSignal(fd)) program_.EndOnSignal(sig);
  });
}

EndGuard::~EndGuard() {
  if (g_guard == this) g_guard = nullptr;
}

bool EndGuard::EventsStopped() { return g_events_stopped; }

void EndGuard::AtProcessExit() {
  // Without a guard or a core nothing is recovered here, not even by platform::RecoverAsideNow.
  if (g_guard == nullptr || !g_guard->program_.HasCore()) return;
  // Whatever called exit() is still on the stack, the core among it; the
  // display may be gone, so nothing may wait for events or show a box.
  g_events_stopped = true;
  g_guard->program_.Core().RecoverAtProcessEnd();
  platform::RecoverAsideNow();
}

HostsReadAhead::HostsReadAhead()
    : large_pages_offered_((core::SetLargeBlockAdvice(&platform::OfferLargePages), true)),
      native_(platform::ToNativePath(core::kHostsPath)),
      read_(native_, [this](std::string&& bytes) {
        held_ = core::ContentHash::Of(bytes);
        core::SplitHostsFile(std::move(bytes), entries_);
      }) {}

bool HostsReadAhead::Take(const std::string& path, core::EntryList& list,
                          core::HeldContents& held) {
  // A path other than the hosts file does not use up the read-ahead, while a failed read does:
  // taken_ is set before Stands is checked.
  if (taken_ || platform::ToNativePath(path) != native_) return false;
  taken_ = true;
  if (!read_.Stands()) return false;
  list.TakeEntries(entries_);
  held = held_;
  return true;
}

SystemProgram::SystemProgram(HostsReadAhead& ahead)
    : SystemProgram(ahead, platform::InstalledRights()) {}

void SystemProgram::WaitForEvents(const std::function<bool()>& ready) {
  if (!EndGuard::EventsStopped()) {
    program_.Loop().WaitUntil(ready);
    return;
  }
  while (!ready()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

SystemProgram::SystemProgram(HostsReadAhead& ahead, platform::RightsHelper rights)
    : files_(native_files_, std::move(rights),
             [this](const std::function<bool()>& ready) { WaitForEvents(ready); }),
      network_(program_.Loop(), program_.Messages()),
      preferences_([this] { return program_.Core().IniPath(); },
                   [this] { program_.Window().show(); }, program_.Messages(), program_.Loop(),
                   sound_) {
  preferences_.SetWindowIcon(program_.Window().windowIcon());
  program_.Shell().SetPreferencesShower([this] { preferences_.ShowWindow(); });
  program_.CreateCore({.files = &files_,
                       .network = &network_,
                       .preferences = &preferences_,
                       .sound = &sound_,
                       .ahead = &ahead,
                       .backups = &backups_});
}

}  // namespace tarvolin::ui
