// The program: the main window, its controls' adapters, the event loop, the
// shell and the core behind them, put together.
#pragma once

#include <memory>

#include "core/interfaces.h"
#include "core/main_core.h"
#include "ui/hosts_watcher.h"
#include "ui/main_window.h"
#include "ui/qt_event_loop.h"
#include "ui/qt_shell.h"

namespace tarvolin::ui {

class Program {
 public:
  // What the core uses besides the window.
  struct Services {
    core::FileSystem* files = nullptr;
    core::Network* network = nullptr;
    core::Preferences* preferences = nullptr;
    core::Sound* sound = nullptr;
    core::HostsFileAhead* ahead = nullptr;  // optional
    core::Backups* backups = nullptr;       // optional
  };

  // Builds the window (not shown yet) with its taskbar button only when the
  // desktop has no system tray.
  Program();
  explicit Program(bool tray_available);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Main& Window() { return *window_; }
  QtShell& Shell() { return *shell_; }
  core::EventLoop& Loop() { return loop_; }
  core::MessageBox& Messages();

  // Makes the core over the window's controls and the services.
  core::MainCore& CreateCore(const Services& services);
  core::MainCore& Core() { return *core_; }
  bool HasCore() const { return core_ != nullptr; }

  // The start-up (LoadWindow), then the window, centred.
  void Start();

  // A termination signal: the core's orderly end without the save question;
  // the event loop then returns 128 + the signal's number.
  void EndOnSignal(int sig);

 private:
  // Ends the program: the windows go and the event loop returns.
  void End();

  int exit_code_ = 0;
  QtEventLoop loop_;
  core::FileSystem* files_ = nullptr;
  std::unique_ptr<Main> window_;
  std::unique_ptr<HostsWatcher> watcher_;
  std::unique_ptr<QtShell> shell_;
  std::unique_ptr<core::MainCore> core_;
};

}  // namespace tarvolin::ui
