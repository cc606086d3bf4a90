// The program's command line and the graphical session it needs, both
// checked before any window or display is opened.
#pragma once

#include <optional>

namespace tarvolin::ui {

// Names the program for the window system (its desktop entry, so that the
// Wayland app_id and the X11 class tie the window to its launcher and icon)
// and reads the command line: --help and --version print the usage or
// "Tarvolin 4.0" on standard output (status 0); --backups and --restore NAME
// list the backups of the hosts file or put one back (ui/backup_commands.h),
// without a display, and end with their status; an unknown option, an
// argument, or more than one of --version, --backups and --restore (--help
// shows the usage whatever else is given) is refused with the usage on
// standard error (status 2). Returns
// the status the program ends with there; nothing when it goes on to open
// its window. Options join in one place (command_line.cpp).
std::optional<int> ReadCommandLine(int argc, char** argv);

// Whether a display the window can open on is reachable: one of the
// platforms that QT_QPA_PLATFORM names (a platform without a display, such
// as offscreen, counts), or without it a Wayland display (with Qt's Wayland
// plugin installed) or an X11 display. When none is, prints that a graphical
// session is needed.
bool GraphicalSessionReachable();

}  // namespace tarvolin::ui
