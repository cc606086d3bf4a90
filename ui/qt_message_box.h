// The core's message boxes as QMessageBox: buttons and icon by the value
// (0, 16, 4, 36, 48, 64), answers OK (1), Yes (6) and No (7). A Yes/No box
// is answered only by its buttons: Escape and the frame's close do nothing.
//
// For tests without a user, answers can be queued: a box that finds an
// answer waiting is recorded and answered without being shown. In the
// recording mode every box is recorded and none is shown; one with no answer
// waiting gets OK, or No when it asks Yes or No.
#pragma once

#include <QString>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/message_box.h"

class QMessageBox;
class QWidget;

namespace tarvolin::ui {

class QtMessageBox : public core::MessageBox {
 public:
  struct Shown {
    QString text;
    int flags = 0;
    QString title;
  };

  explicit QtMessageBox(QWidget* parent = nullptr) : parent_(parent) {}

  int Show(const std::string& text, int flags, const std::string& title) override;

  // The box for a text, a buttons-and-icon value and a title, not yet shown.
  // Its lines are broken at blanks alone, never inside a word or a path.
  static std::unique_ptr<QMessageBox> Build(const std::string& text, int flags,
                                            const std::string& title, QWidget* parent);
  // A lone carriage return starts a new line, as CR LF and LF do.
  static QString BoxText(const std::string& text);

  // ---- For tests ----
  static void SetRecordingForTesting(bool on);
  static void AnswerNextForTesting(int answer);
  static std::vector<Shown> TakeShownForTesting();

 private:
  QWidget* parent_;
};

}  // namespace tarvolin::ui
