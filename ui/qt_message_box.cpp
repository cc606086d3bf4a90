#include "ui/qt_message_box.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>
#include <algorithm>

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

// The widest line of a box's text: well within what the box takes before
// it wraps its text itself (half the screen, at most 500 pixels, with room
// for the icon and the margins).
int TextWidth(QWidget* parent) {
  const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
  const int half = screen != nullptr ? screen->availableGeometry().width() / 2 : 500;
  return std::max(120, std::min(400, half - 100));
}

// Lays each line of text out in lines no wider than width, each broken only
// after a run of blanks, which stay at the end of the line: no word is ever
// broken, and no path, whose "/" the box would otherwise break after.
QString WrapAtBlanks(const QString& text, const QFontMetrics& metrics, int width) {
  QString out;
  const QStringList paragraphs = text.split(QLatin1Char('\n'));
  for (qsizetype p = 0; p < paragraphs.size(); ++p) {
    if (p > 0) out += QLatin1Char('\n');
    const QString& paragraph = paragraphs[p];
    QString line;
    bool has_word = false;
    for (qsizetype at = 0; at < paragraph.size();) {
      qsizetype end = at;
      while (end < paragraph.size() && paragraph[end] != QLatin1Char(' ')) ++end;
      qsizetype blanks = end;
      while (blanks < paragraph.size() && paragraph[blanks] == QLatin1Char(' ')) ++blanks;
      const QString word = paragraph.mid(at, end - at);
      if (has_word && !word.isEmpty() && metrics.horizontalAdvance(line + word) > width) {
        out += line + QLatin1Char('\n');
        line.clear();
      }
      line += paragraph.mid(at, blanks - at);
      has_word = has_word || !word.isEmpty();
      at = blanks;
    }
    out += line;
  }
  return out;
}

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
  box->setTextFormat(Qt::PlainText);
  // Broken into lines here, so that the box need not break them itself.
  const QLabel* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  const QFontMetrics metrics = label != nullptr ? label->fontMetrics() : box->fontMetrics();
  box->setText(WrapAtBlanks(BoxText(text), metrics, TextWidth(parent)));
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
