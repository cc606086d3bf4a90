// The current preferences for the main window: the single Preferences window,
// created on first use and dropped by its Exit, and read through its controls.
#pragma once

#include <QIcon>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "core/event_loop.h"
#include "core/message_box.h"
#include "core/preferences.h"
#include "core/sound.h"
#include "ui/pref_window.h"

namespace tarvolin::ui {

class PreferencesProvider : public core::Preferences {
 public:
  // ini_path gives the main window's IniPath when asked; show_main shows the
  // main window again after the Preferences window's Exit. make_dialog makes
  // each window's open-file dialog (a QtFileDialog when empty).
  PreferencesProvider(std::function<std::string()> ini_path, std::function<void()> show_main,
                      core::MessageBox& messages, core::EventLoop& loop, core::Sound& sound,
                      PrefWindow::DialogFactory make_dialog = {});
  ~PreferencesProvider() override;
  PreferencesProvider(const PreferencesProvider&) = delete;
  PreferencesProvider& operator=(const PreferencesProvider&) = delete;

  // LoadPreferences at start-up: its first use of the window creates it,
  // hidden, and the window's own load fills it before this fill goes on.
  void Load() override;
  // The window's controls; a window that does not exist is created hidden.
  bool SoundEnabled() override;
  std::string SoundFile() override;
  bool FlashEnabled() override;

  // The "pref" key: shows the window, creating it first when needed.
  void ShowWindow();

  // The window when it exists, else null.
  PrefWindow* Window() const { return window_; }

  // The icon of every window created from now on.
  void SetWindowIcon(const QIcon& icon) { icon_ = icon; }

 private:
  PrefWindow& EnsureWindow();
  void Unload();

  std::function<std::string()> ini_path_;
  std::function<void()> show_main_;
  core::MessageBox& messages_;
  core::EventLoop& loop_;
  core::Sound& sound_;
  PrefWindow::DialogFactory make_dialog_;
  QIcon icon_;

  QPointer<PrefWindow> window_;
  // The window whose load is running, and whether it was unloaded meanwhile.
  PrefWindow* loading_ = nullptr;
  bool unloaded_while_loading_ = false;
  // Unloaded windows waiting for their deferred deletion.
  std::vector<QPointer<PrefWindow>> dropped_;
};

}  // namespace tarvolin::ui
