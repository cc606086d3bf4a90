// The program as it runs, through a start-up, a Manual add of one entry and a
// save, ended once the save is done. The benchmark script reads the peak
// memory of the whole process, once with an empty hosts file and once with a
// large blocklist (the Windows directory is TARVOLIN_WINDOWS_DIR).
//
//   bench_edit_save [--through-helper PKEXEC HELPER]
//
// With --through-helper, a save that the file system refuses for want of
// rights goes through PKEXEC and HELPER (stand-ins) as the installed
// program's goes through pkexec and its helper.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <string_view>

#include "core/main_core.h"
#include "platform/dos_path.h"
#include "platform/install_layout.h"
#include "ui/qt_message_box.h"
#include "ui/system_program.h"

namespace {

template <typename W>
W* Control(tarvolin::ui::Program& program, const char* name) {
  W* widget = program.Window().findChild<W*>(QLatin1String(name));
  if (widget == nullptr) {
    std::fprintf(stderr, "edit_save: no control %s\n", name);
    std::_Exit(2);
  }
  return widget;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tarvolin;

  ui::HostsReadAhead hosts_ahead;
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  ui::GuardAsideHostsFile();
  // The add's message box is answered at once.
  ui::QtMessageBox::SetRecordingForTesting(true);

  const bool through_helper = argc == 4 && std::string_view(argv[1]) == "--through-helper";
  const platform::RightsHelper rights =
      through_helper
          ? platform::RightsHelper{argv[2], argv[3], platform::ToNativePath(core::kHostsPath),
                                   platform::ToNativePath(core::kAsidePath)}
          : platform::InstalledRights();
  ui::SystemProgram tarvolin(hosts_ahead, rights);
  ui::Program& program = tarvolin.Get();
  program.Start();
  if (program.Shell().Ended()) return 1;

  QTimer::singleShot(0, [&program] {
    Control<QRadioButton>(program, "ManualOpt")->click();
    Control<QLineEdit>(program, "SiteAddressT")->setText(QStringLiteral("added.bench.test"));
    Control<QLineEdit>(program, "IpNumberT")->setText(QStringLiteral("10.200.0.1"));
    Control<QPushButton>(program, "AddB")->click();
    Control<QToolButton>(program, "Toolbar1_save")->click();
    const auto shown = ui::QtMessageBox::TakeShownForTesting();
    // The add's own message, and nothing else.
    QCoreApplication::exit(shown.size() == 1 && program.Core().Saved() == 0 ? 0 : 3);
  });
  return QApplication::exec();
}
