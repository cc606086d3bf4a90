#include "ui/preferences_provider.h"

#include <utility>

namespace tarvolin::ui {

PreferencesProvider::PreferencesProvider(std::function<std::string()> ini_path,
                                         std::function<void()> show_main,
                                         core::MessageBox& messages, core::EventLoop& loop,
                                         core::Sound& sound, PrefWindow::DialogFactory make_dialog)
    : ini_path_(std::move(ini_path)),
      show_main_(std::move(show_main)),
      messages_(messages),
      loop_(loop),
      sound_(sound),
      make_dialog_(std::move(make_dialog)) {}

PreferencesProvider::~PreferencesProvider() {
  for (auto& dropped : dropped_) delete dropped.data();
  delete window_.data();
}

void PreferencesProvider::Load() {
  settings::LoadPreferences(ini_path_(),
                            [this]() -> settings::PrefControls& { return EnsureWindow(); });
}

bool PreferencesProvider::SoundEnabled() { return EnsureWindow().SoundEnSelected(); }

std::string PreferencesProvider::SoundFile() { return EnsureWindow().SoundFileText(); }

bool PreferencesProvider::FlashEnabled() { return EnsureWindow().FlashChecked(); }

void PreferencesProvider::ShowWindow() {
  PrefWindow& window = EnsureWindow();
  if (&window != window_) return;  // unloaded during its own load
  window.show();
  window.raise();
  window.activateWindow();
}

PrefWindow& PreferencesProvider::EnsureWindow() {
  if (window_) return *window_;
  settings::PrefServices services;
  services.ini_path = ini_path_;
  services.messages = &messages_;
  services.loop = &loop_;
  services.sound = &sound_;
  services.unload = [this] { Unload(); };
  services.show_main = show_main_;
  auto* window = new PrefWindow(make_dialog_, std::move(services));
  if (!icon_.isNull()) window->setWindowIcon(icon_);
  // Known before the load runs, so that a use during the load's yield finds
  // this window instead of making a second one.
  window_ = window;

  PrefWindow* outer_loading = std::exchange(loading_, window);
  const bool outer_unloaded = std::exchange(unloaded_while_loading_, false);
  window->Load();
  const bool unloaded = unloaded_while_loading_;
  loading_ = outer_loading;
  unloaded_while_loading_ = outer_unloaded;

  if (unloaded) {
    // Exit ran during the load's yield: the window goes once its load is over.
    window->deleteLater();
    dropped_.emplace_back(window);
  }
  return *window;
}

void PreferencesProvider::Unload() {
  PrefWindow* window = window_;
  window_ = nullptr;
  if (window == nullptr) return;
  window->hide();
  if (window == loading_) {
    unloaded_while_loading_ = true;
    return;
  }
  // Exit runs inside one of the window's own events: delete it afterwards.
  window->deleteLater();
  std::erase_if(dropped_, [](const QPointer<PrefWindow>& p) { return p.isNull(); });
  dropped_.emplace_back(window);
}

}  // namespace tarvolin::ui
