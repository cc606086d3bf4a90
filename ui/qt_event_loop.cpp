#include "ui/qt_event_loop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace tarvolin::ui {

void QtEventLoop::Yield() {
  ++yields_;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtEventLoop::WaitUntil(const std::function<bool()>& ready) {
  if (ready()) return;
  // The timer wakes the wait below when nothing else does.
  QTimer poll;
  poll.start(kPollMs);
  while (!ready()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace tarvolin::ui
