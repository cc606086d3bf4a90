/*
 * Prepares the main window's state once at start-up, then turns each toolbar command and tray
 * click into the matching core action. StartUp builds the help and INI paths from the shell, shows
 * the version in the caption and loads preferences before the hosts file is read.
 */
#include <string>

#include "core/main_core.h"

namespace tarvolin::core {

void MainCore::StartUp() {
  help_file_path_ = s_.shell->ProgramDirectory() + "\\" + s_.shell->ProgramName() + ".hlp";
  c_.add->SetEnabled(false);
  s_.shell->SetCaption("Tarvolin V " + std::to_string(TARVOLIN_VERSION_MAJOR) + "." +
                       std::to_string(TARVOLIN_VERSION_MINOR));
  // The INI file sits in ConfigurationDirectory, which is the program's own directory unless a
  // shell overrides it.
  ini_path_ = s_.shell->ConfigurationDirectory() + "\\tarvolin.ini";
  s_.preferences->Load();
  RecoverAsideFile();
  LocateHostsFile();
  ReadHostsFile();
}

void MainCore::RunToolbarCommand(ToolbarCommand command) {
  // No default case, so a value outside the listed commands does nothing.
  switch (command) {
    case ToolbarCommand::kPreferences:
      s_.shell->ShowPreferences();
      return;
    case ToolbarCommand::kHelp:
      s_.shell->HelpContents(help_file_path_);
      return;
    case ToolbarCommand::kStop:
      RequestStop();
      return;
    case ToolbarCommand::kExit:
      ExitProgram();
      return;
    case ToolbarCommand::kRefresh:
      RefreshList();
      return;
    case ToolbarCommand::kSave:
      SaveList();
      return;
    case ToolbarCommand::kImportFavourites:
      ImportFavourites();
      return;
    case ToolbarCommand::kImportNetscape:
      ImportNetscapeBookmarks();
      return;
    case ToolbarCommand::kImportOpera:
      ImportOperaHotList();
      return;
  }
}

// A tray click only stops the flashing.
void MainCore::TrayIconClicked() { c_.tray->SetFlashing(false); }

}  // namespace tarvolin::core
