#include "ui/controls.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <cmath>

#include "ui/bytes_text.h"

namespace tarvolin::ui {

QtTextField::QtTextField(QLineEdit* edit) : edit_(edit) {
  frame_end_.setSingleShot(true);
  QObject::connect(&frame_end_, &QTimer::timeout, &frame_end_, [this] {
    // Draws the text set last.
    edit_->setUpdatesEnabled(true);
    drawn_.start();
  });
}

std::string QtTextField::Text() const {
  const QString shown = edit_->text();
  if (shown == set_text_) return set_bytes_;
  return TextToBytes(shown);
}

void QtTextField::SetText(const std::string& text) {
  set_bytes_ = text;
  set_text_ = BytesToText(text);
  if (!frame_end_.isActive() && drawn_.isValid() && drawn_.elapsed() < kFrameMs) {
    edit_->setUpdatesEnabled(false);
    frame_end_.start(static_cast<int>(kFrameMs - drawn_.elapsed()));
  }
  edit_->setText(set_text_);
  if (!frame_end_.isActive()) drawn_.start();
}

void QtTextField::SetLocked(bool locked) { edit_->setReadOnly(locked); }

void QtButton::SetEnabled(bool enabled) { button_->setEnabled(enabled); }

bool QtButton::IsEnabled() const { return button_->isEnabledTo(button_->window()); }

QtOptionGroup::QtOptionGroup(QRadioButton* verify_all, QRadioButton* find_ip, QRadioButton* del,
                             QRadioButton* manual)
    : buttons_{verify_all, find_ip, del, manual} {}

core::Option QtOptionGroup::Selected() const {
  static constexpr std::array<core::Option, 4> kOptions = {
      core::Option::kVerifyAll, core::Option::kFindIp, core::Option::kDelete,
      core::Option::kManual};
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    if (buttons_[i]->isChecked()) return kOptions[i];
  }
  return core::Option::kNone;
}

void QtVisibility::SetVisible(bool visible) { widget_->setVisible(visible); }

bool QtVisibility::IsVisible() const { return !widget_->isHidden(); }

void QtGroupCaption::SetCaption(const std::string& caption) {
  box_->setTitle(BytesToText(caption));
}

void QtProgressBar::SetVisible(bool visible) { bar_->setVisible(visible); }

void QtProgressBar::SetValue(float value) {
  if (!std::isfinite(value)) value = 0;
  const long rounded = std::lround(value);
  bar_->setValue(static_cast<int>(rounded < 0 ? 0 : (rounded > 100 ? 100 : rounded)));
}

}  // namespace tarvolin::ui
