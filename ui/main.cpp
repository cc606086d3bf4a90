// Tarvolin: keeps favourite sites in the system's hosts file.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "ui/command_line.h"
#include "ui/system_program.h"

int main(int argc, char** argv) {
  using namespace tarvolin;

  // --help, --version and a wrong option end here, before anything is read.
  if (const auto status = ui::ReadCommandLine(argc, argv)) return *status;
  // The hosts file is read while the program starts.
  ui::HostsReadAhead hosts_ahead;
  if (!ui::GraphicalSessionReachable()) return 1;
  QApplication app(argc, argv);
  // The program ends through its exit, its frame close or a fatal failure,
  // never because its last visible window went (the main window hides while
  // the Preferences window is shown).
  QApplication::setQuitOnLastWindowClosed(false);
  // However the program ends, a hosts file moved aside goes back first.
  ui::GuardAsideHostsFile();

  ui::SystemProgram tarvolin(hosts_ahead);
  tarvolin.Get().Start();
  if (tarvolin.Get().Shell().Ended()) return 0;
  const int code = QApplication::exec();
  // The hosts file is whole and the settings are written: the process ends
  // at once, without freeing what the system frees anyway (a large list
  // takes a while) and without waiting for look-ups still on their way.
  std::fflush(nullptr);
  std::_Exit(code);
}
