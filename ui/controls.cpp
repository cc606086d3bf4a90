/*
 * Adapts Qt widgets to the core's control interfaces: each class holds its widgets and forwards
 * values to them. Only the text box keeps state. SetText stores the bytes and their shown form,
 * and may put off showing them. The frame timer and the input filter both call Show to put a
 * waiting text into the box. Text hands back the stored bytes while the box still shows what was
 * set, and converts the box's text only after the user has changed it.
 */
#include "ui/controls.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <cmath>
#include <utility>

#include "ui/bytes_text.h"
#include "ui/qt_event_loop.h"

namespace tarvolin::ui {

// Shows a waiting text before the box handles the user's input.
class QtTextField::InputGuard : public QObject {
 public:
  explicit InputGuard(QtTextField& field) : field_(field) {}
  // Each event kind listed can read or change the box's text, so a waiting text goes in first. The
  // event still reaches the box, since the base filter passes it on.
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::ShortcutOverride:
      case QEvent::InputMethod:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::FocusIn:
      case QEvent::ContextMenu:
      case QEvent::DragEnter:
      case QEvent::Drop:
        if (field_.waiting_) field_.Show();
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QtTextField& field_;
};

QtTextField::QtTextField(QLineEdit* edit)
    : edit_(edit), guard_(std::make_unique<InputGuard>(*this)) {
  frame_end_.setSingleShot(true);
  // Fires once at the frame's end; if input already showed the text, nothing is waiting and it
  // does nothing.
  QObject::connect(&frame_end_, &QTimer::timeout, &frame_end_, [this] {
    if (waiting_) Show();
  });
  edit_->installEventFilter(guard_.get());
}

QtTextField::~QtTextField() = default;

std::string QtTextField::Text() const {
  // While a text waits, the box still holds an older one, so the bytes last set are the answer.
  if (waiting_) return set_bytes_;
  const QString shown = edit_->text();
  // Returning the stored bytes, not converting the shown text back, gives them exactly as they
  // were set.
  if (shown == set_text_) return set_bytes_;
  return TextToBytes(shown);
}

void QtTextField::SetText(const std::string& text) {
  set_bytes_ = text;
  set_text_ = BytesToText(text);
  // A change in the event loop's yield count since the last SetText marks a call from a loop that
  // yields each pass; two sets with no yield between them are shown at once.
  const bool from_a_loop = QtEventLoop::Yields() != yields_at_set_;
  yields_at_set_ = QtEventLoop::Yields();
  if (from_a_loop && !text.empty() && shown_.isValid() && shown_.elapsed() < kFrameMs) {
    waiting_ = true;
    // Example: a text shown 5 ms ago starts the timer for 16 − 5 = 11 ms. Further sets in that
    // frame leave the running timer alone and only replace set_text_.
    if (!frame_end_.isActive()) frame_end_.start(static_cast<int>(kFrameMs - shown_.elapsed()));
    return;
  }
  Show();
}

void QtTextField::Show() {
  waiting_ = false;
  frame_end_.stop();
  edit_->setText(set_text_);
  // Restarting the clock here begins a new frame from this display.
  shown_.start();
}

void QtTextField::SetLocked(bool locked) { edit_->setReadOnly(locked); }

void QtButton::SetEnabled(bool enabled) { button_->setEnabled(enabled); }

// Asks about the button and its parents up to its window, so a disabled window does not make the
// button read as disabled.
bool QtButton::IsEnabled() const { return button_->isEnabledTo(button_->window()); }

QtOptionGroup::QtOptionGroup(QRadioButton* verify_all, QRadioButton* find_ip, QRadioButton* del,
                             QRadioButton* manual)
    : buttons_{verify_all, find_ip, del, manual} {}

core::Option QtOptionGroup::Selected() const {
  static constexpr std::array<core::Option, 4> kOptions = {
      core::Option::kVerifyAll, core::Option::kFindIp, core::Option::kDelete,
      core::Option::kManual};
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    // The first checked button maps to the option at the same index; if none is checked, the
    // result is kNone.
    if (buttons_[i]->isChecked()) return kOptions[i];
  }
  return core::Option::kNone;
}

void QtVisibility::SetVisible(bool visible) { widget_->setVisible(visible); }

// Uses isHidden rather than isVisible, which would read false while the window itself is not
// shown.
bool QtVisibility::IsVisible() const { return !widget_->isHidden(); }

QtGroupCaption::QtGroupCaption(QGroupBox* box, std::vector<QWidget*> named)
    : box_(box), named_(std::move(named)) {
  for (QWidget* widget : named_) widget->setAccessibleName(box_->title());
}

void QtGroupCaption::SetCaption(const std::string& caption) {
  box_->setTitle(BytesToText(caption));
  // Names are read back from the box's title, so they match the converted caption exactly.
  for (QWidget* widget : named_) widget->setAccessibleName(box_->title());
}

void QtStatusText::SetCaption(const std::string& caption) {
  label_->setText(BytesToText(caption));
  label_->setVisible(!caption.empty());
}

void QtProgressBar::SetVisible(bool visible) { bar_->setVisible(visible); }

void QtProgressBar::SetValue(float value) {
  if (!std::isfinite(value)) value = 0;
  const long rounded = std::lround(value);
  // NaN or infinity becomes 0. Examples: 42.5 gives 43, −3 gives 0, 250 gives 100. Clamping
  // happens on the long, before the cast to int.
  bar_->setValue(static_cast<int>(rounded < 0 ? 0 : (rounded > 100 ? 100 : rounded)));
}

}  // namespace tarvolin::ui
