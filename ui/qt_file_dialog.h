// The open-file dialog of the windows (Dialog1, ComD1) on QFileDialog.
//
// The filter is given in the form "Caption (*.ext)|*.ext" (pairs of caption
// and patterns, all joined by "|"). The file name and the filter stay set from
// one use to the next; a cancelled dialog leaves the file name as it was.
//
// A pattern "*.xyz" of a three-letter extension also shows the files whose
// extension only begins with it, as a match against DOS short (8.3) names
// does: "*.htm" shows "bookmarks.html" (BOOKMA~1.HTM) too. The caption shown
// stays the one given.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/window_controls.h"

class QFileDialog;
class QWidget;

namespace tarvolin::ui {

class QtFileDialog : public core::FileDialog {
 public:
  // What a dialog would show: its name filters and the file name it starts
  // with. A chooser answers the chosen path, or nullopt for Cancel.
  struct Request {
    QStringList name_filters;
    QString file_name;
  };
  using Chooser = std::function<std::optional<QString>(const Request&)>;

  explicit QtFileDialog(QWidget* parent = nullptr, QString caption = {});

  void SetFilter(const std::string& filter) override;
  bool ShowOpen() override;
  std::string FileName() const override { return file_name_; }
  void SetFileName(const std::string& name) override { file_name_ = name; }

  // Replaces the dialog by a chooser for every instance until it is reset
  // with an empty function (for tests without a user).
  static void SetChooserForTesting(Chooser chooser);

  // "Bookmark (*.htm)|*.htm" -> {"Bookmark (*.htm)"}; a caption that does not
  // end with its patterns in parentheses gets them appended.
  static QStringList NameFilters(const std::string& filter);
  // The open-file dialog for a filter and a file name, not yet shown.
  static std::unique_ptr<QFileDialog> Build(const std::string& filter, const QString& file_name,
                                            QWidget* parent, const QString& caption);

 private:
  QWidget* parent_;
  QString caption_;
  std::string filter_;
  std::string file_name_;
};

}  // namespace tarvolin::ui
