// The command line's work on the backups of the hosts file, done without a
// window or a display.
#pragma once

#include <string>

namespace tarvolin::ui {

// Prints the backups, newest first, one a line: the file name, the local date
// and time it was made, and its number of lines. Returns the exit status.
int PrintBackups();

// Puts backup name back as the hosts file, through the administrator's
// authorisation where the user lacks the rights, after a backup of the file
// it replaces; prints what it did (status 0) or why not (status 1).
int RestoreBackup(const std::string& name);

}  // namespace tarvolin::ui
