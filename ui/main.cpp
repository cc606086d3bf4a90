// Tarvolin: keeps favourite sites in the system's hosts file.
#include <QApplication>

#include "core/main_core.h"
#include "net/net_session.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "platform/sound.h"
#include "ui/preferences_provider.h"
#include "ui/program.h"

int main(int argc, char** argv) {
  using namespace tarvolin;

  QApplication app(argc, argv);
  // The program ends through its exit, its frame close or a fatal failure,
  // never because its last visible window went (the main window hides while
  // the Preferences window is shown).
  QApplication::setQuitOnLastWindowClosed(false);

  // However the program ends, a hosts file moved aside goes back first.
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

  program.CreateCore({&files, &network, &preferences, &sound});
  program.Start();
  if (program.Shell().Ended()) return 0;
  return QApplication::exec();
}
