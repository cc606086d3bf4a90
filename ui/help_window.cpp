/*
 * Shows an HTML help file in a top-level window of its own and places it beside an owner window.
 * OpenContents loads the file into the text browser, or builds an error page that names the path
 * and the reason. It then scrolls to the top, places the window if it is not yet shown, and brings
 * it to the front. PlaceBesideOwner works from the owner's frame, the free area of the owner's
 * screen and an estimated frame for this window.
 */
#include "ui/help_window.h"

#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/accessible_role.h"

namespace tarvolin::ui {

HelpWindow::HelpWindow(const QWidget* owner)
    : QWidget(nullptr, Qt::Window), owner_(owner), text_(new QTextBrowser(this)) {
  ExposeWithRole(this, QAccessible::Window);
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(QStringLiteral("Tarvolin Help"));
  if (owner_ != nullptr) setWindowIcon(owner_->windowIcon());
  text_->setObjectName(QStringLiteral("HelpText"));
  text_->setAccessibleName(QStringLiteral("Help"));
  text_->verticalScrollBar()->setAccessibleName(QStringLiteral("Vertical"));
  text_->horizontalScrollBar()->setAccessibleName(QStringLiteral("Horizontal"));
  text_->setOpenExternalLinks(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(text_);
  resize(520, 460);
}

void HelpWindow::OpenContents(const QString& path) {
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) {
    // Relative image and link references in the page resolve against the help file's own
    // directory.
    text_->setSearchPaths({QFileInfo(path).absolutePath()});
    text_->setHtml(QString::fromUtf8(file.readAll()));
  } else {
    // The path and the error text go into HTML, so both are escaped.
    text_->setHtml(QStringLiteral("<h3>Help is not available</h3>"
                                  "<p>The help file <b>%1</b> could not be opened: %2.</p>")
                       .arg(path.toHtmlEscaped(), file.errorString().toHtmlEscaped()));
  }
  text_->moveCursor(QTextCursor::Start);
  // Only a hidden window is placed, so a window already open keeps the place it has.
  if (!isVisible()) PlaceBesideOwner();
  show();
  raise();
  activateWindow();
}

void HelpWindow::PlaceBesideOwner() {
  if (owner_ == nullptr || !owner_->isVisible()) return;
  const QScreen* screen = owner_->screen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QRect owner = owner_->frameGeometry();
  // The frame the window manager adds is not known before the first show:
  // allow for one as wide as the owner's.
  const QSize frame = owner.size() - owner_->size();
  const QSize size = this->size() + frame;
  QPoint at(owner.right() + 1, owner.top());
  // For example, an owner frame spanning x 100 to 499 and a width of 530 give x 500. If the area
  // ends at 899, 500+529 passes it, so x becomes 100-530 = -430, and the next step centres the
  // window instead.
  if (at.x() + size.width() - 1 > area.right()) at.setX(owner.left() - size.width());
  if (at.x() < area.left()) at = owner.center() - QPoint(size.width() / 2, size.height() / 2);
  // The upper bound never falls below the area's left edge, so std::clamp keeps a valid range; a
  // window wider than the area is set against that edge.
  at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
  at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
  move(at);
}

QString HelpWindow::PlainText() const { return text_->toPlainText(); }

}  // namespace tarvolin::ui
