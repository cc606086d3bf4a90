// Placeholder: the bookmark imports and the merge.
#include "core/main_core.h"

namespace tarvolin::core {

std::string ExtractHost(std::string_view) { return {}; }
bool IsValidHostName(std::string_view) { return false; }
void MainCore::ImportNetscapeBookmarks() {}
void MainCore::ImportOperaHotList() {}
void MainCore::ImportFavourites() {}
void MainCore::MergeStagedHosts() {}
void MainCore::StageHost(const std::string&) {}
bool MainCore::ReadBookmarkFile(const std::string&, std::string&) { return false; }

}  // namespace tarvolin::core
