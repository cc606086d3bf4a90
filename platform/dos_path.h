// The program speaks DOS paths; this stand-in maps them onto the native file
// system, as a drive mapping would.
//
// A leading "c:\windows" (any letter case) stands for the directory named by
// the environment variable TARVOLIN_WINDOWS_DIR, /etc when it is unset or
// empty; every other backslash is a directory separator.
#pragma once

#include <string>
#include <string_view>

namespace tarvolin::platform {

// The Windows directory as the platform reports it: "c:\windows".
std::string WindowsDirectory();

// The native directory that "c:\windows" stands for, without a final '/'
// (unless it is the root).
std::string NativeWindowsDirectory();

// The native form of a DOS path.
std::string ToNativePath(std::string_view dos_path);

// The running program's directory (no final separator unless it is the root)
// and its file name without extension, from /proc/self/exe. The directory is
// native; it serves as a DOS path too, since backslashes joined to it become
// separators.
std::string ProgramDirectory();
std::string ProgramName();

}  // namespace tarvolin::platform
