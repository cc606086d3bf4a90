// The help window: shows the program's help file, an HTML page, and says so
// in its own page when the file cannot be read.
#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

namespace tarvolin::ui {

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  explicit HelpWindow(QWidget* parent = nullptr);

  // Shows the file at a native path at its contents (its beginning), and
  // brings the window to the front.
  void OpenContents(const QString& path);
  // The text shown, for tests.
  QString PlainText() const;

 private:
  QTextBrowser* text_;
};

}  // namespace tarvolin::ui
