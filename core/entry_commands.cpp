// Placeholder: the entry commands.
#include "core/main_core.h"

namespace tarvolin::core {

void MainCore::VerifyAllOpt_Click() {}
void MainCore::FindIpOpt_Click() {}
void MainCore::DeleteOpt_Click() {}
void MainCore::ManualOpt_Click() {}
void MainCore::List1_Click(std::size_t) {}
void MainCore::GoB_Click() {}
void MainCore::AddB_Click() {}
void MainCore::EnAll() {}
void MainCore::DisAll() {}
void MainCore::FindIp() {}
void MainCore::Delete() {}
void MainCore::ManualAdd() {}
void MainCore::AddAfterLookup() {}

}  // namespace tarvolin::core
