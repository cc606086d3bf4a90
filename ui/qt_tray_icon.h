// TrayIcon1: the notification-area icon with its tooltip, its two pictures
// and its flashing, which alternates them every second while it is on.
#pragma once

#include <QIcon>
#include <QObject>
#include <QTimer>
#include <functional>

#include "core/window_controls.h"

class QSystemTrayIcon;

namespace tarvolin::ui {

class QtTrayIcon : public QObject, public core::TrayIcon {
  Q_OBJECT

 public:
  static constexpr int kFlashIntervalMs = 1000;

  QtTrayIcon(QIcon normal, QIcon flash, QObject* parent = nullptr);
  ~QtTrayIcon() override;

  void SetFlashing(bool flashing) override;
  bool IsFlashing() const { return timer_.isActive(); }
  // True while the flash picture is the one shown.
  bool ShowsFlashPicture() const { return showing_flash_; }

  // Runs on a left click (QSystemTrayIcon::Trigger) on the icon.
  void OnLeftClick(std::function<void()> handler) { left_click_ = std::move(handler); }

  QSystemTrayIcon* Icon() const { return icon_; }

 private:
  void Alternate();
  void ShowPicture(bool flash);

  QSystemTrayIcon* icon_;
  QIcon normal_;
  QIcon flash_;
  QTimer timer_;
  bool showing_flash_ = false;
  std::function<void()> left_click_;
};

}  // namespace tarvolin::ui
