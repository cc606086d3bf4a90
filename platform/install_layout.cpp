/*
 * Works out where the installed program's files are by joining the program's own folder with the
 * relative places set by the build. RunsInstalled treats the program as installed when the helper
 * at its derived path is a regular file. ConfigurationDirectory uses that answer to pick the
 * program's own folder or the user's configuration folder, creating the latter when it is chosen.
 * HelpFileToOpen falls back to the derived data folder.
 */
#include "platform/install_layout.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dos_path.h"
#include "platform/system_hosts.h"

// Set by the build: pkexec's path, and the helper's and the data folder's
// places relative to the installed programs folder.
#ifndef TARVOLIN_PKEXEC
#define TARVOLIN_PKEXEC "/usr/bin/pkexec"
#endif
#ifndef TARVOLIN_HELPER_FROM_BINDIR
#define TARVOLIN_HELPER_FROM_BINDIR "../libexec/tarvolin/tarvolin-helper"
#endif
#ifndef TARVOLIN_DATA_FROM_BINDIR
#define TARVOLIN_DATA_FROM_BINDIR "../share/tarvolin"
#endif

namespace tarvolin::platform {

namespace {

std::string FromProgramDirectory(const char* relative) {
  // lexically_normal folds the ".." without touching the disk or following links, so "/usr/bin"
  // joined with "../libexec/tarvolin/tarvolin-helper" gives
  // "/usr/libexec/tarvolin/tarvolin-helper".
  return (std::filesystem::path(ProgramDirectory()) / relative).lexically_normal().string();
}

}  // namespace

std::string InstalledHelperPath() { return FromProgramDirectory(TARVOLIN_HELPER_FROM_BINDIR); }

RightsHelper InstalledRights() {
  return {TARVOLIN_PKEXEC, InstalledHelperPath(), system_hosts::kHostsFile,
          system_hosts::kAsideFile};
}

std::string InstalledDataDirectory() { return FromProgramDirectory(TARVOLIN_DATA_FROM_BINDIR); }

std::string HelpFileToOpen(const std::string& beside_program) {
  struct stat st;
  if (stat(beside_program.c_str(), &st) == 0) return beside_program;
  // A name without '/' makes rfind return npos, and npos + 1 wraps to 0, so the whole name is
  // used.
  const std::string installed =
      InstalledDataDirectory() + "/" + beside_program.substr(beside_program.rfind('/') + 1);
  if (stat(installed.c_str(), &st) == 0) return installed;
  // When neither file is there, the caller gets the name it asked for and reports that one as
  // missing.
  return beside_program;
}

bool RunsInstalled() {
  struct stat st;
  // stat follows links, so a link to a regular file counts as installed, while a folder at that
  // path does not.
  return stat(InstalledHelperPath().c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string UserConfigurationDirectory() {
  std::string base;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    std::string home_dir = home != nullptr && home[0] == '/' ? home : "";
    if (home_dir.empty()) {
      if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) {
        home_dir = user->pw_dir;
      }
    }
    // A passwd entry with an empty or relative home gives no directory at all rather than one
    // resolved against the working folder.
    if (home_dir.empty() || home_dir.front() != '/') return {};
    base = home_dir + "/.config";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // Trailing slashes are stripped first, so "/home/u/.config/" gives "/home/u/.config/tarvolin".
  return base + "/tarvolin";
}

std::string ConfigurationDirectory() {
  const std::string own = ProgramDirectory();
  if (!RunsInstalled() && access(own.c_str(), W_OK) == 0) return own;
  const std::string user = UserConfigurationDirectory();
  // With no known home, the program's own folder is used even when it cannot be written.
  if (user.empty()) return own;
  // The settings file itself comes with the first save; its folder, and the
  // missing ones above it, for the owner alone.
  for (std::size_t slash = user.find('/', 1); slash != std::string::npos;
       slash = user.find('/', slash + 1)) {
    // The search starts at index 1 so the root is never made. For "/home/u/.config/tarvolin" this
    // makes "/home", "/home/u" and "/home/u/.config". Failures such as EEXIST are ignored, and
    // folders that already exist keep their modes.
    mkdir(user.substr(0, slash).c_str(), 0700);
  }
  mkdir(user.c_str(), 0700);
  return user;
}

}  // namespace tarvolin::platform
