// Placeholder: Verify all and the stop key.
#include "core/main_core.h"

namespace tarvolin::core {

bool MainCore::VerifyAll() { return false; }
void MainCore::RequestStop() {}

}  // namespace tarvolin::core
