// The help window: shows the program's help file, an HTML page, and says so
// in its own page when the file cannot be read. It carries the icon of the
// window it helps with, and opens beside that window.
#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

namespace tarvolin::ui {

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  // The window it helps with (the main window) gives its icon and place; it
  // is not the help window's parent, so each can be minimized on its own.
  explicit HelpWindow(const QWidget* owner = nullptr);

  // Shows the file at a native path at its contents (its beginning), and
  // brings the window to the front. A window not yet shown opens beside its
  // owner.
  void OpenContents(const QString& path);
  // The text shown, for tests.
  QString PlainText() const;

 private:
  // To the right of the owner when the screen has room there, else to its
  // left, else centred on it; inside the screen's free area.
  void PlaceBesideOwner();

  const QWidget* owner_;
  QTextBrowser* text_;
};

}  // namespace tarvolin::ui
