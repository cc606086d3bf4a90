// The program following a hosts file that another program appends to, as
// the program runs it: started like bench_open, then, once the main window
// has been painted and has settled, left running for the given number of
// seconds while the benchmark script appends to the file. Prints the CPU
// time the whole process spent in those seconds, the seconds themselves (both
// in ms) and how many lines the list gained meanwhile.
#include <sys/resource.h>

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "core/main_core.h"
#include "ui/system_program.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000) +
         (static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000);
}

// Calls then once the watched window has painted itself.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(std::function<void()> then) : then_(std::move(then)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !painted_) {
      painted_ = true;
      QTimer::singleShot(0, then_);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> then_;
  bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace tarvolin;
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_follow SECONDS\n");
    return 2;
  }
  const int seconds = std::atoi(argv[1]);

  ui::HostsReadAhead hosts_ahead;
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  ui::GuardAsideHostsFile();

  ui::SystemProgram tarvolin(hosts_ahead);
  double cpu_start = 0;
  Clock::time_point wall_start;
  std::size_t lines_start = 0;
  constexpr int kSettleMs = 1000;  // the window idle, the first follow done
  FirstPaint first_paint([&] {
    QTimer::singleShot(kSettleMs, [&] {
      cpu_start = CpuMs();
      wall_start = Clock::now();
      lines_start = tarvolin.Get().Core().Hosts().Count();
      QTimer::singleShot(seconds * 1000, [&] {
        const double wall =
            std::chrono::duration<double, std::milli>(Clock::now() - wall_start).count();
        std::printf("%.3f %.3f %zu\n", CpuMs() - cpu_start, wall,
                    tarvolin.Get().Core().Hosts().Count() - lines_start);
        QCoreApplication::exit(0);
      });
    });
  });
  tarvolin.Get().Window().installEventFilter(&first_paint);

  tarvolin.Get().Start();
  if (tarvolin.Get().Shell().Ended()) return 1;
  return QApplication::exec();
}
