// The core's control interfaces over Qt widgets. They pass values through and
// decide nothing.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/window_controls.h"

class QAbstractButton;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QRadioButton;
class QWidget;

namespace tarvolin::ui {

// A text box. The core keeps bytes; the box shows them (see bytes_text.h) and
// gives back exactly the bytes last set for as long as the user leaves the
// text as it was shown.
//
// A loop that yields once a pass (Verify all, the merge) sets a text each
// pass, far more often than a screen can show them, and laying out a text in
// the box costs more than the rest of such a pass. So a text set by such a
// loop within a frame of the last one shown waits for the frame's end, and
// only the last of them is shown; Text() gives it at once. Every other text,
// and an empty one, is shown at once, and a waiting text is shown before the
// box takes any key, click or focus.
class QtTextField : public core::TextField {
 public:
  explicit QtTextField(QLineEdit* edit);
  ~QtTextField() override;
  std::string Text() const override;
  void SetText(const std::string& text) override;
  void SetLocked(bool locked) override;

  // About one frame of a screen that shows 60 a second.
  static constexpr int kFrameMs = 16;

 private:
  class InputGuard;
  // Puts the text set last into the box.
  void Show();

  QLineEdit* edit_;
  std::string set_bytes_;
  QString set_text_;
  bool waiting_ = false;             // set_text_ is not in the box yet
  QElapsedTimer shown_;              // since a text was last put into the box
  std::uint64_t yields_at_set_ = 0;  // the loop's yields when a text was last set
  QTimer frame_end_;
  std::unique_ptr<InputGuard> guard_;
};

class QtButton : public core::Button {
 public:
  explicit QtButton(QAbstractButton* button) : button_(button) {}
  void SetEnabled(bool enabled) override;
  bool IsEnabled() const override;

 private:
  QAbstractButton* button_;
};

// The four option buttons; the one checked, if any.
class QtOptionGroup : public core::OptionGroup {
 public:
  QtOptionGroup(QRadioButton* verify_all, QRadioButton* find_ip, QRadioButton* del,
                QRadioButton* manual);
  core::Option Selected() const override;

 private:
  std::array<QRadioButton*, 4> buttons_;
};

// Shown or hidden as the program sets it, whether or not its window is
// shown at the moment.
class QtVisibility : public core::Visibility {
 public:
  explicit QtVisibility(QWidget* widget) : widget_(widget) {}
  void SetVisible(bool visible) override;
  bool IsVisible() const override;

 private:
  QWidget* widget_;
};

// A frame's caption; the controls given are named by it for a screen reader,
// from the caption the frame has at the start and with every change.
class QtGroupCaption : public core::Caption {
 public:
  explicit QtGroupCaption(QGroupBox* box, std::vector<QWidget*> named = {});
  void SetCaption(const std::string& caption) override;

 private:
  QGroupBox* box_;
  std::vector<QWidget*> named_;
};

// The status bar's text: a label that shows while it holds a text, and
// hides when the text is empty.
class QtStatusText : public core::Caption {
 public:
  explicit QtStatusText(QLabel* label) : label_(label) {}
  void SetCaption(const std::string& caption) override;

 private:
  QLabel* label_;
};

// 0 to 100; a value between steps is rounded to the nearest one.
class QtProgressBar : public core::ProgressBar {
 public:
  explicit QtProgressBar(QProgressBar* bar) : bar_(bar) {}
  void SetVisible(bool visible) override;
  void SetValue(float value) override;

 private:
  QProgressBar* bar_;
};

}  // namespace tarvolin::ui
