#include "ui/help_window.h"

#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace tarvolin::ui {

HelpWindow::HelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), text_(new QTextBrowser(this)) {
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(QStringLiteral("Tarvolin Help"));
  text_->setObjectName(QStringLiteral("HelpText"));
  text_->setOpenExternalLinks(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(text_);
  resize(520, 460);
}

void HelpWindow::OpenContents(const QString& path) {
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) {
    text_->setSearchPaths({QFileInfo(path).absolutePath()});
    text_->setHtml(QString::fromUtf8(file.readAll()));
  } else {
    text_->setHtml(QStringLiteral("<h3>Help is not available</h3>"
                                  "<p>The help file <b>%1</b> could not be opened: %2.</p>")
                       .arg(path.toHtmlEscaped(), file.errorString().toHtmlEscaped()));
  }
  text_->moveCursor(QTextCursor::Start);
  show();
  raise();
  activateWindow();
}

QString HelpWindow::PlainText() const { return text_->toPlainText(); }

}  // namespace tarvolin::ui
