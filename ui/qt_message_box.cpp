#include "ui/qt_message_box.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>

#include "ui/bytes_text.h"

namespace tarvolin::ui {

namespace {

struct TestHook {
  bool recording = false;
  std::deque<int> answers;
  std::vector<QtMessageBox::Shown> shown;
};

TestHook& Hook() {
  static TestHook hook;
  return hook;
}

bool AsksYesNo(int flags) { return flags == core::kMbYesNo || flags == core::kMbYesNoQuestion; }

// A box that asks Yes or No ends only through one of its two buttons: the
// user must choose. Escape and the frame's close button do nothing there,
// where Qt would take them as No. A box with one OK button closes on either.
class AnswerBox : public QMessageBox {
 public:
  AnswerBox(QWidget* parent, bool needs_answer) : QMessageBox(parent), needs_answer_(needs_answer) {
    if (needs_answer_) {
      // No close button on the frame, where the window manager honours it.
      setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                     Qt::WindowTitleHint);
    }
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (needs_answer_ && event->matches(QKeySequence::Cancel)) {
      event->accept();
      return;
    }
    QMessageBox::keyPressEvent(event);
  }

  void closeEvent(QCloseEvent* event) override {
    if (needs_answer_ && clickedButton() == nullptr) {
      event->ignore();
      return;
    }
    QMessageBox::closeEvent(event);
  }

 private:
  bool needs_answer_;
};

}  // namespace

QString QtMessageBox::BoxText(const std::string& text) {
  QString shown = BytesToText(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

std::unique_ptr<QMessageBox> QtMessageBox::Build(const std::string& text, int flags,
                                                 const std::string& title, QWidget* parent) {
  auto box = std::make_unique<AnswerBox>(parent, AsksYesNo(flags));
  box->setWindowTitle(BytesToText(title));
  box->setText(BoxText(text));
  box->setTextFormat(Qt::PlainText);
  switch (flags) {
    case core::kMbOkCritical:
      box->setIcon(QMessageBox::Critical);
      break;
    case core::kMbYesNoQuestion:
      box->setIcon(QMessageBox::Question);
      break;
    case core::kMbOkExclamation:
      box->setIcon(QMessageBox::Warning);
      break;
    case core::kMbOkInformation:
      box->setIcon(QMessageBox::Information);
      break;
    default:
      box->setIcon(QMessageBox::NoIcon);
      break;
  }
  if (AsksYesNo(flags)) {
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::Yes);
  } else {
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
  }
  return box;
}

int QtMessageBox::Show(const std::string& text, int flags, const std::string& title) {
  TestHook& hook = Hook();
  if (hook.recording || !hook.answers.empty()) {
    hook.shown.push_back({BoxText(text), flags, BytesToText(title)});
    if (!hook.answers.empty()) {
      const int answer = hook.answers.front();
      hook.answers.pop_front();
      return answer;
    }
    return AsksYesNo(flags) ? core::kIdNo : core::kIdOk;
  }
  QWidget* parent = parent_ != nullptr && parent_->isVisible() ? parent_ : nullptr;
  const auto box = Build(text, flags, title, parent);
  const int pressed = box->exec();
  if (AsksYesNo(flags)) return pressed == QMessageBox::Yes ? core::kIdYes : core::kIdNo;
  return core::kIdOk;
}

void QtMessageBox::SetRecordingForTesting(bool on) { Hook().recording = on; }

void QtMessageBox::AnswerNextForTesting(int answer) { Hook().answers.push_back(answer); }

std::vector<QtMessageBox::Shown> QtMessageBox::TakeShownForTesting() {
  std::vector<Shown> shown;
  shown.swap(Hook().shown);
  return shown;
}

}  // namespace tarvolin::ui
