#include <string>

#include "core/main_core.h"

namespace tarvolin::core {

void MainCore::StartUp() {
  help_file_path_ = s_.shell->ProgramDirectory() + "\\" + s_.shell->ProgramName() + ".hlp";
  c_.add->SetEnabled(false);
  s_.shell->SetCaption("Tarvolin V " + std::to_string(TARVOLIN_VERSION_MAJOR) + "." +
                       std::to_string(TARVOLIN_VERSION_MINOR));
  ini_path_ = s_.shell->ConfigurationDirectory() + "\\tarvolin.ini";
  s_.preferences->Load();
  RecoverAsideFile();
  LocateHostsFile();
  ReadHostsFile();
}

void MainCore::RunToolbarKey(std::string_view key) {
  if (key == "pref") {
    s_.shell->ShowPreferences();
  } else if (key == "help") {
    s_.shell->HelpContents(help_file_path_);
  } else if (key == "stop") {
    RequestStop();
  } else if (key == "exit") {
    ExitProgram();
  } else if (key == "refresh") {
    RefreshList();
  } else if (key == "save") {
    SaveList();
  } else if (key == "ie4") {
    ImportFavourites();
  } else if (key == "net") {
    ImportNetscapeBookmarks();
  } else if (key == "opera") {
    ImportOperaHotList();
  }
}

void MainCore::TrayIconClicked() { c_.tray->SetFlashing(false); }

}  // namespace tarvolin::core
