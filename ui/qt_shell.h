// What the core asks of the program around it: the main window's caption,
// the program's directory and name, where its settings live, the help
// window, the Preferences window and the end of the program.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "core/held_contents.h"
#include "core/shell.h"
#include "ui/help_window.h"

class QWidget;

namespace tarvolin::ui {

class QtShell : public core::Shell {
 public:
  explicit QtShell(QWidget* main_window) : main_window_(main_window) {}
  ~QtShell() override;

  void SetCaption(const std::string& caption) override;
  std::string ProgramDirectory() override;
  std::string ProgramName() override;
  std::string ConfigurationDirectory() override;
  void HelpContents(const std::string& help_file) override;
  void HelpQuit() override;
  void ShowPreferences() override;
  void EndProgram() override;
  void HostsFileReduced(const core::HeldContents* held) override;

  // Shows the Preferences window, creating it when needed.
  void SetPreferencesShower(std::function<void()> show) { show_preferences_ = std::move(show); }
  // Ends the program; runs at most once.
  void SetEnder(std::function<void()> end) { end_ = std::move(end); }
  bool Ended() const { return ended_; }

  // The help window, once HelpContents has made it.
  HelpWindow* Help() const { return help_.get(); }

 private:
  QWidget* main_window_;
  std::unique_ptr<HelpWindow> help_;
  std::function<void()> show_preferences_;
  std::function<void()> end_;
  bool ended_ = false;
};

}  // namespace tarvolin::ui
