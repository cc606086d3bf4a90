/*
 * Filters the events of each button in one option group. When Tab or Shift+Tab brings the focus to
 * a button, it goes on to the group's checked button instead. A button's unambiguous access key
 * clicks it at once, provided the button is enabled.
 */
#include "ui/option_keys.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFocusEvent>
#include <QShortcutEvent>
#include <algorithm>
#include <utility>

namespace tarvolin::ui {

OptionKeys::OptionKeys(std::vector<QAbstractButton*> buttons, QObject* parent)
    : QObject(parent), buttons_(std::move(buttons)) {
  for (QAbstractButton* button : buttons_) button->installEventFilter(this);
}

QAbstractButton* OptionKeys::Checked() const {
  const auto it = std::find_if(buttons_.begin(), buttons_.end(),
                               [](const QAbstractButton* b) { return b->isChecked(); });
  return it == buttons_.end() ? nullptr : *it;
}

bool OptionKeys::eventFilter(QObject* watched, QEvent* event) {
  auto* button = qobject_cast<QAbstractButton*>(watched);
  if (button == nullptr) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::FocusIn: {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      QAbstractButton* checked = Checked();
      // Focus that arrives by click or by shortcut is left alone, and so is Tab while no button is
      // checked, so the first button in the Tab order then takes it.
      if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) &&
          checked != nullptr && checked != button) {
        checked->setFocus(reason);
        // The focus has already moved to the checked button, so the focus-in of the button Tab
        // reached is swallowed.
        return true;
      }
      break;
    }
    case QEvent::Shortcut: {
      // The button's own access key is its one shortcut. An ambiguous one
      // (two controls with the same letter) only moves the focus, as before.
      if (static_cast<QShortcutEvent*>(event)->isAmbiguous() || !button->isEnabled()) break;
      // A button that takes no click focus leaves the focus where it was, as a mouse click would.
      if ((button->focusPolicy() & Qt::ClickFocus) != 0) button->setFocus(Qt::ShortcutFocusReason);
      button->click();
      // Consuming the event keeps the toolkit from running its own animated, delayed click as
      // well.
      return true;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tarvolin::ui
