// The program's start-up, exactly as the program runs it, ended as soon as the
// main window has been painted for the first time. The benchmark script times
// this whole process and reads its peak memory, once with an empty hosts file
// and once with a large one (the Windows directory is TARVOLIN_WINDOWS_DIR).
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include "core/main_core.h"
#include "net/net_session.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "platform/sound.h"
#include "ui/preferences_provider.h"
#include "ui/program.h"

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

  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);

  platform::SetAsideRecovery(platform::ToNativePath(core::kAsidePath),
                             platform::ToNativePath(core::kHostsPath));
  platform::InstallTerminationHandlers();

  platform::PosixFileSystem files;
  platform::SystemSound sound;
  ui::Program program;
  net::NetSession network(program.Loop(), program.Messages());
  ui::PreferencesProvider preferences([&program] { return program.Core().IniPath(); },
                                      [&program] { program.Window().show(); }, program.Messages(),
                                      program.Loop(), sound);
  preferences.SetWindowIcon(program.Window().windowIcon());
  program.Shell().SetPreferencesShower([&preferences] { preferences.ShowWindow(); });

  FirstPaint first_paint;
  program.Window().installEventFilter(&first_paint);

  program.CreateCore({&files, &network, &preferences, &sound});
  program.Start();
  if (program.Shell().Ended()) return 1;
  return QApplication::exec();
}
