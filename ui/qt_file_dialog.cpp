#include "ui/qt_file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <utility>
#include <vector>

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

namespace {

struct Filter {
  QString caption;   // as shown
  QString patterns;  // as given, blank-separated
};

std::vector<Filter> Filters(const std::string& filter) {
  const QStringList parts = BytesToText(filter).split(QLatin1Char('|'));
  std::vector<Filter> filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString caption = parts[i].trimmed();
    QString patterns = parts[i + 1].trimmed();
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    const QString suffix = QStringLiteral("(%1)").arg(patterns);
    filters.push_back(
        {caption.endsWith(suffix) ? caption : QStringLiteral("%1 %2").arg(caption, suffix),
         patterns});
  }
  return filters;
}

// The patterns a filter matches with: each one given, and after "*.xyz" of a
// three-letter extension "*.xyz?*" for the longer extensions that begin so.
QString MatchedPatterns(const QString& patterns) {
  static const QRegularExpression kShortExtension(QStringLiteral("^\\*\\.[^*?.\\[\\]]{3}$"));
  QStringList matched;
  for (const QString& pattern : patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    matched << pattern;
    if (kShortExtension.match(pattern).hasMatch()) matched << pattern + QStringLiteral("?*");
  }
  return matched.join(QLatin1Char(' '));
}

}  // namespace

QStringList QtFileDialog::NameFilters(const std::string& filter) {
  QStringList captions;
  for (const Filter& f : Filters(filter)) captions << f.caption;
  return captions;
}

std::unique_ptr<QFileDialog> QtFileDialog::Build(const std::string& filter,
                                                 const QString& file_name, QWidget* parent,
                                                 const QString& caption) {
  auto dialog = std::make_unique<QFileDialog>(parent, caption);
  // Qt's own dialog, which shows a filter's caption apart from the patterns
  // it matches with.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setOption(QFileDialog::HideNameFilterDetails);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  // With the details hidden the dialog shows what stands before the last
  // parentheses, and matches with what stands inside them.
  QStringList name_filters;
  for (const Filter& f : Filters(filter)) {
    name_filters << QStringLiteral("%1 (%2)").arg(f.caption, MatchedPatterns(f.patterns));
  }
  if (!name_filters.isEmpty()) dialog->setNameFilters(name_filters);
  if (!file_name.isEmpty()) {
    const QFileInfo info(file_name);
    dialog->setDirectory(info.absolutePath());
    dialog->selectFile(info.fileName());
  }
  return dialog;
}

bool QtFileDialog::ShowOpen() {
  Request request{NameFilters(filter_), NativePathToText(file_name_)};
  std::optional<QString> chosen;
  if (TestChooser()) {
    chosen = TestChooser()(request);
  } else {
    const auto dialog = Build(filter_, request.file_name, parent_, caption_);
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
      chosen = dialog->selectedFiles().constFirst();
    }
  }
  if (!chosen || chosen->isEmpty()) return false;
  file_name_ = TextToNativePath(*chosen);
  return true;
}

}  // namespace tarvolin::ui
