// Where the installed program finds what was installed with it, and where it
// keeps its settings. The places follow from the program's own folder and the
// layout the build installs (the library-executables and data folders beside
// the programs folder), so that an installation under any prefix finds its
// own files; nothing here is taken from the environment but the user's
// configuration directory.
#pragma once

#include <string>

#include "platform/elevating_files.h"

namespace tarvolin::platform {

// The installed helper, normalized (pkexec matches its polkit action by the
// path exactly), whether or not it is there.
std::string InstalledHelperPath();

// pkexec and the installed helper, for the system's hosts file.
RightsHelper InstalledRights();

// The folder that holds the installed help file.
std::string InstalledDataDirectory();

// The help file to open for the one named beside the program (a native
// path): that one when it is there, else the installed one of the same name
// when that is there, else the one named.
std::string HelpFileToOpen(const std::string& beside_program);

// Whether the program runs from an installation: its helper is in place.
bool RunsInstalled();

// The user's configuration directory for the program:
// "$XDG_CONFIG_HOME/tarvolin", "$HOME/.config/tarvolin" when that variable
// is unset or not an absolute path; "" when no home directory is known.
std::string UserConfigurationDirectory();

// The folder for the settings file: the program's own when it may write there
// and does not run installed (a build folder), else the user's
// "$XDG_CONFIG_HOME/tarvolin" ("~/.config/tarvolin" by default), made here
// when missing (readable by the user alone); the settings file in it comes
// with the first save.
std::string ConfigurationDirectory();

}  // namespace tarvolin::platform
