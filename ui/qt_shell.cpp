#include "ui/qt_shell.h"

#include <QWidget>

#include "platform/dos_path.h"
#include "platform/install_layout.h"
#include "platform/program_end.h"
#include "ui/bytes_text.h"

namespace tarvolin::ui {

QtShell::~QtShell() = default;

void QtShell::SetCaption(const std::string& caption) {
  main_window_->setWindowTitle(BytesToText(caption));
}

std::string QtShell::ProgramDirectory() { return platform::ProgramDirectory(); }

std::string QtShell::ProgramName() { return platform::ProgramName(); }

std::string QtShell::ConfigurationDirectory() { return platform::ConfigurationDirectory(); }

void QtShell::HelpContents(const std::string& help_file) {
  if (!help_) help_ = std::make_unique<HelpWindow>(main_window_);
  // An installed program's help file lies in the installed data folder.
  help_->OpenContents(
      NativePathToText(platform::HelpFileToOpen(platform::ToNativePath(help_file))));
}

void QtShell::HelpQuit() {
  if (help_) help_->close();
}

void QtShell::ShowPreferences() {
  if (show_preferences_) show_preferences_();
  main_window_->hide();
}

void QtShell::HostsFileReduced(const core::HeldContents* held) {
  // For the last resort of an ending that cannot wait for the core.
  platform::SetReducedHosts(held);
}

void QtShell::EndProgram() {
  if (ended_) return;
  ended_ = true;
  if (end_) end_();
}

}  // namespace tarvolin::ui
