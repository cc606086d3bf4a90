#include "ui/program.h"

#include <QCoreApplication>
#include <QSystemTrayIcon>

#include "ui/qt_message_box.h"
#include "ui/qt_tray_icon.h"

namespace tarvolin::ui {

Program::Program() : Program(QSystemTrayIcon::isSystemTrayAvailable()) {}

Program::Program(bool tray_available)
    : window_(std::make_unique<Main>(tray_available)),
      shell_(std::make_unique<QtShell>(window_.get())) {
  shell_->SetEnder([this] { End(); });
  window_->Tray().OnLeftClick([this] {
    if (core_) core_->TrayIconClicked();
    window_->RestoreWindow();
  });
}

Program::~Program() {
  watcher_.reset();
  // The window's list models follow the core's lists: they go first.
  window_.reset();
  core_.reset();
}

core::MessageBox& Program::Messages() { return window_->Messages(); }

core::MainCore& Program::CreateCore(core::MainServices services) {
  services.loop = &loop_;
  services.shell = shell_.get();
  files_ = services.files;
  core_ = std::make_unique<core::MainCore>(window_->Controls(), services);
  window_->AttachCore(core_.get());
  watcher_ = std::make_unique<HostsWatcher>([this] { core_->HostsFileChanged(); });
  return *core_;
}

void Program::Start() {
  core_->StartUp();
  window_->ShowHostsPath(core_->HostsPath());
  if (shell_->Ended()) return;
  // Other programs write the hosts file too: the list follows them.
  watcher_->Watch(QString::fromLocal8Bit(files_->NativePath(core_->HostsPath())));
  window_->CenterOnScreen();
  window_->show();
}

void Program::EndOnSignal(int sig) {
  exit_code_ = 128 + sig;
  if (core_) {
    core_->EndOnSignal();
  } else {
    shell_->EndProgram();
  }
}

void Program::End() {
  window_->SetEnded();
  shell_->HelpQuit();
  window_->Tray().Icon()->hide();
  window_->hide();
  QCoreApplication::exit(exit_code_);
}

}  // namespace tarvolin::ui
