// The program as it runs, through a start-up, a Manual add of one entry and a
// save, ended once the save is done. The benchmark script reads the peak
// memory of the whole process, once with an empty hosts file and once with a
// large blocklist (the Windows directory is TARVOLIN_WINDOWS_DIR).
//
//   bench_edit_save [merge | --through-helper PKEXEC HELPER]
//
// With "merge", another program appends a line of its own to the hosts file
// before the save, so that the save merges the two. With --through-helper, a
// save that the file system refuses for want of rights goes through PKEXEC
// and HELPER (stand-ins) as the installed program's goes through pkexec and
// its helper.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>
#include <string>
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

  const bool merge = argc == 2 && std::string_view(argv[1]) == "merge";
  QTimer::singleShot(0, [&program, merge] {
    Control<QRadioButton>(program, "ManualOpt")->click();
    Control<QLineEdit>(program, "SiteAddressT")->setText(QStringLiteral("added.bench.test"));
    Control<QLineEdit>(program, "IpNumberT")->setText(QStringLiteral("10.200.0.1"));
    Control<QPushButton>(program, "AddB")->click();
    if (merge) {
      const char* dir = std::getenv("TARVOLIN_WINDOWS_DIR");
      const std::string hosts = std::string(dir != nullptr ? dir : "/nonexistent") + "/hosts";
      std::FILE* file = std::fopen(hosts.c_str(), "a");
      if (file == nullptr || std::fputs("10.201.0.1 other.bench.test\n", file) < 0 ||
          std::fclose(file) != 0) {
        std::_Exit(4);
      }
    }
    Control<QToolButton>(program, "Toolbar1_save")->click();
    const auto shown = ui::QtMessageBox::TakeShownForTesting();
    // The add's own message and, after a merge, the merge's; nothing else.
    const std::size_t expected = merge ? 2 : 1;
    QCoreApplication::exit(shown.size() == expected && program.Core().Saved() == 0 ? 0 : 3);
  });
  return QApplication::exec();
}
