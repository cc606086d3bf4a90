#include "ui/qt_file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <utility>

#include "ui/bytes_text.h"

namespace tarvolin::ui {

namespace {

QtFileDialog::Chooser& TestChooser() {
  static QtFileDialog::Chooser chooser;
  return chooser;
}

}  // namespace

QtFileDialog::QtFileDialog(QWidget* parent, QString caption)
    : parent_(parent), caption_(std::move(caption)) {}

void QtFileDialog::SetFilter(const std::string& filter) { filter_ = filter; }

void QtFileDialog::SetChooserForTesting(Chooser chooser) { TestChooser() = std::move(chooser); }

QStringList QtFileDialog::NameFilters(const std::string& filter) {
  const QStringList parts = BytesToText(filter).split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString caption = parts[i].trimmed();
    QString patterns = parts[i + 1].trimmed();
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    const QString suffix = QStringLiteral("(%1)").arg(patterns);
    filters << (caption.endsWith(suffix) ? caption : QStringLiteral("%1 %2").arg(caption, suffix));
  }
  return filters;
}

bool QtFileDialog::ShowOpen() {
  Request request{NameFilters(filter_), NativePathToText(file_name_)};
  std::optional<QString> chosen;
  if (TestChooser()) {
    chosen = TestChooser()(request);
  } else {
    QFileDialog dialog(parent_, caption_);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!request.name_filters.isEmpty()) dialog.setNameFilters(request.name_filters);
    if (!request.file_name.isEmpty()) {
      const QFileInfo info(request.file_name);
      dialog.setDirectory(info.absolutePath());
      dialog.selectFile(info.fileName());
    }
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
      chosen = dialog.selectedFiles().constFirst();
    }
  }
  if (!chosen || chosen->isEmpty()) return false;
  file_name_ = TextToNativePath(*chosen);
  return true;
}

}  // namespace tarvolin::ui
