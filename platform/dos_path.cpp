/*
 * Maps DOS paths onto native ones and names the running program. ToNativePath swaps a leading
 * c:\windows for NativeWindowsDirectory and backslashes for slashes; ProgramDirectory and
 * ProgramName split the target of /proc/self/exe.
 */
#include "platform/dos_path.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "core/text.h"

namespace tarvolin::platform {

namespace {

constexpr std::string_view kWindows = "c:\\windows";

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  // readlink writes no closing NUL, so its count sets the length; a failure yields an empty path.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace

std::string WindowsDirectory() { return std::string(kWindows); }

std::string NativeWindowsDirectory() {
  const char* value = std::getenv("TARVOLIN_WINDOWS_DIR");
  std::string dir = (value && *value) ? value : "/etc";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string ToNativePath(std::string_view dos_path) {
  std::string native;
  std::string_view rest = dos_path;
  // "c:\windows" only as a whole first component: "c:\windowsxp" is not it.
  if (core::EqualIgnoringCase(dos_path.substr(0, kWindows.size()), kWindows) &&
      (dos_path.size() == kWindows.size() || dos_path[kWindows.size()] == '\\' ||
       dos_path[kWindows.size()] == '/')) {
    // With the default, "c:\windows\hosts" gives "/etc" plus "\hosts", so "/etc/hosts".
    native = NativeWindowsDirectory();
    rest = dos_path.substr(kWindows.size());
    // Avoid "//hosts" when the directory is the root.
    if (native == "/" && !rest.empty()) rest.remove_prefix(1);
  }
  native.reserve(native.size() + rest.size());
  for (char ch : rest) native.push_back(ch == '\\' ? '/' : ch);
  return native;
}

std::string ProgramDirectory() {
  const std::string exe = ExecutablePath();
  const std::size_t slash = exe.rfind('/');
  // An empty path, which a failed readlink leaves, gives ".".
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return exe.substr(0, slash);
}

std::string ProgramName() {
  const std::string exe = ExecutablePath();
  // Without a slash, npos + 1 wraps to 0 and the whole path is kept; "tarvolin.bin" gives
  // "tarvolin", while ".bin" keeps its leading dot.
  std::string name = exe.substr(exe.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

}  // namespace tarvolin::platform
