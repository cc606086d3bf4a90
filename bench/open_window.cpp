// The program's start-up, exactly as the program runs it, ended as soon as the
// main window has been painted for the first time. The benchmark script times
// this whole process and reads its peak memory, once with an empty hosts file
// and once with a large one (the Windows directory is TARVOLIN_WINDOWS_DIR).
//
//   bench_open [SETTLE_MS]   with SETTLE_MS, ends that long after the first
//                            paint instead, so that the process's CPU time
//                            holds the start-up's whole work: the window is
//                            idle by then
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <cstdlib>

#include "ui/system_program.h"

namespace {

// Quits the event loop once the watched window has painted itself, or
// settle_ms after.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(int settle_ms) : settle_ms_(settle_ms) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !painted_) {
      painted_ = true;
      QTimer::singleShot(settle_ms_, [] { QCoreApplication::exit(0); });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  int settle_ms_;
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
  FirstPaint first_paint(argc > 1 ? std::atoi(argv[1]) : 0);
  tarvolin.Get().Window().installEventFilter(&first_paint);

  tarvolin.Get().Start();
  if (tarvolin.Get().Shell().Ended()) return 1;
  return QApplication::exec();
}
