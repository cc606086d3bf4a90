/*
 * Drives the tray icon: once SetFlashing(true) starts the timer, each timeout calls Alternate,
 * which swaps the pictures through ShowPicture. ShowPicture is the only place that changes
 * showing_flash_ and the icon. Stopping the flashing always brings back the normal picture.
 */
#include "ui/qt_tray_icon.h"

#include <QSystemTrayIcon>
#include <utility>

namespace tarvolin::ui {

QtTrayIcon::QtTrayIcon(QIcon normal, QIcon flash, QObject* parent)
    : QObject(parent),
      icon_(new QSystemTrayIcon(normal, this)),
      normal_(std::move(normal)),
      flash_(std::move(flash)) {
  icon_->setObjectName(QStringLiteral("TrayIcon1"));
  icon_->setToolTip(QStringLiteral("Tarvolin"));
  timer_.setInterval(kFlashIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &QtTrayIcon::Alternate);
  connect(icon_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger && left_click_) left_click_();
          });
  if (QSystemTrayIcon::isSystemTrayAvailable()) icon_->show();
}

QtTrayIcon::~QtTrayIcon() { icon_->hide(); }

void QtTrayIcon::SetFlashing(bool flashing) {
  if (flashing) {
    // QTimer::start restarts a running timer, so this check keeps a repeated request from
    // resetting the rhythm.
    if (!timer_.isActive()) timer_.start();
    return;
  }
  timer_.stop();
  ShowPicture(false);
}

void QtTrayIcon::Alternate() { ShowPicture(!showing_flash_); }

void QtTrayIcon::ShowPicture(bool flash) {
  if (showing_flash_ == flash) return;
  showing_flash_ = flash;
  icon_->setIcon(flash ? flash_ : normal_);
}

}  // namespace tarvolin::ui
