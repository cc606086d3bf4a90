// Copying a file's extended attributes to a new file that takes its place.
// Standalone, system calls only and nothing read from the environment: the
// privileged helper links it as the program does.
#pragma once

#include <string>

namespace tarvolin::platform {

// Gives the file open at to the extended attributes of the file open at
// from: its access control list and security label among them. Best effort:
// what may not be set is left.
void CopyExtendedAttributes(int from, int to);
// The same from the file at a native path, a symbolic link followed.
void CopyExtendedAttributes(const std::string& from, int to);

}  // namespace tarvolin::platform
