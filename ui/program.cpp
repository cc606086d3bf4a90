/*
 * Wires the main window, shell, event loop, hosts watcher and core together, and tears them down
 * in a fixed order. CreateCore must run before Start, because Start uses the core and the watcher
 * that CreateCore makes. End, reached through the shell's ender, marks the window ended, hides the
 * tray icon and the window, and makes the event loop return exit_code_.
 */
#include "ui/program.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QSystemTrayIcon>

#include "ui/bytes_text.h"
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
  // The watcher goes first, since its callback calls into core_.
  watcher_.reset();
  // The window's list models follow the core's lists: they go first.
  window_.reset();
  core_.reset();
}

core::MessageBox& Program::Messages() { return window_->Messages(); }

core::MainCore& Program::CreateCore(const Services& services) {
  core::MainServices main_services;
  main_services.files = services.files;
  main_services.loop = &loop_;
  main_services.network = services.network;
  main_services.preferences = services.preferences;
  main_services.sound = services.sound;
  main_services.ahead = services.ahead;
  main_services.backups = services.backups;
  main_services.shell = shell_.get();
  files_ = services.files;
  core_ = std::make_unique<core::MainCore>(window_->Controls(), main_services);
  window_->AttachCore(core_.get());
  watcher_ = std::make_unique<HostsWatcher>([this] { core_->HostsFileChanged(); });
  return *core_;
}

void Program::Start() {
  core_->StartUp();
  if (auto* hosts_file = window_->findChild<QLineEdit*>(QStringLiteral("HostsFileT"))) {
    hosts_file->setText(BytesToText(core_->HostsPath()));
  }
  // If the start-up has already ended the program, the window stays hidden and nothing is watched.
  if (shell_->Ended()) return;
  // Other programs write the hosts file too: the list follows them.
  watcher_->Watch(QString::fromLocal8Bit(files_->NativePath(core_->HostsPath())));
  window_->CenterOnScreen();
  window_->show();
}

void Program::EndOnSignal(int sig) {
  // For example, SIGTERM, number 15, gives 143, which End later hands to QCoreApplication::exit.
  exit_code_ = 128 + sig;
  if (core_) {
    core_->EndOnSignal();
  } else {
    // Without a core, the shell ends the program directly.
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
