// Placeholder: reading, writing and locating the hosts file.
#include "core/main_core.h"

namespace tarvolin::core {

std::string FieldReader::ReadField() { return {}; }
std::vector<std::string> ParseHostsFile(std::string_view, bool& crlf) { crlf = false; return {}; }
SplitResult SplitEntry(std::string_view) { return {}; }
void MainCore::RecoverAsideFile() {}
void MainCore::LocateHostsFile() {}
void MainCore::ReadHostsFile() {}
bool MainCore::WriteListToFile() { return false; }
void MainCore::RefreshList() {}
void MainCore::SaveList() {}
void MainCore::ConfirmSaveOnExit() {}
void MainCore::ExitProgram() {}
bool MainCore::FormUnload() { return true; }
void MainCore::EndAfterFrameClose() {}

}  // namespace tarvolin::core
