// The keyboard over a group of option buttons, in either window.
#pragma once

#include <QObject>
#include <vector>

class QAbstractButton;
class QEvent;

namespace tarvolin::ui {

// Installed on every button of one option group:
// - Tab and Shift+Tab enter the group at its checked button (the group is one
//   stop in the Tab order, the first button in the order while none is
//   checked);
// - a button's access key (Alt with its underlined letter) selects it and
//   runs its command at once, as a click does, the focus going to it as a
//   click would give it. The toolkit's own handling animates the click and
//   runs it about 100 ms later, so keys typed meanwhile found the window as
//   it was before the command (an address field still read-only).
class OptionKeys : public QObject {
 public:
  OptionKeys(std::vector<QAbstractButton*> buttons, QObject* parent);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAbstractButton* Checked() const;

  std::vector<QAbstractButton*> buttons_;
};

}  // namespace tarvolin::ui
