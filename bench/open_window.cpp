// The program's start-up, exactly as the program runs it, ended as soon as the
// main window has been painted for the first time. The benchmark script times
// this whole process and reads its peak memory, once with an empty hosts file
// and once with a large one (the Windows directory is TARVOLIN_WINDOWS_DIR).
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include "ui/system_program.h"

namespace {

// Quits the event loop once the watched window has painted itself.
class FirstPaint : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !painted_) {
      painted_ = true;
      QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace tarvolin;

  ui::HostsReadAhead hosts_ahead;
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  ui::GuardAsideHostsFile();

  ui::SystemProgram tarvolin(hosts_ahead);
  FirstPaint first_paint;
  tarvolin.Get().Window().installEventFilter(&first_paint);

  tarvolin.Get().Start();
  if (tarvolin.Get().Shell().Ended()) return 1;
  return QApplication::exec();
}
