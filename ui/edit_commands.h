// The command line's add and delete of hosts entries, for scripts, done
// without a window or a display (the logic is core/hosts_edits.h).
#pragma once

#include "core/hosts_edits.h"

namespace tarvolin::ui {

// Makes edit on the system's hosts file through the program's safe write,
// asking for the administrator's rights where the user lacks them (pkexec
// asks in the terminal when no graphical agent runs); prints what was done
// on the standard output, why not on the standard error. Returns the exit
// status: 0 done or nothing to do, 1 refused or failed (nothing written).
int EditHostsFile(const core::HostsEdit& edit);

}  // namespace tarvolin::ui
