// What the program and its privileged helper agree on: the system's hosts
// file and its aside name (fixed, never taken from a caller), the helper's
// commands, and which new contents a hosts file may hold.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/interfaces.h"

namespace tarvolin::platform::system_hosts {

inline constexpr const char* kHostsFile = "/etc/hosts";
inline constexpr const char* kAsideFile = "/etc/host";

// The helper's commands, each its only argument:
//   replace       the hosts file's new contents, read whole from standard
//                 input, replace the hosts file safely
//   replace-if HELD
//                 the same, only while the hosts file still holds what the
//                 new contents were made from: HELD is "absent" (no file),
//                 or its size in decimal, ":" and its content hash in 16
//                 lower-case hex digits (the helper's only command with an
//                 argument)
//   move-aside    the hosts file goes to the aside name, which it never replaces
//   move-back     the aside file goes back to the hosts name, never replacing
//   remove-aside  the aside file is removed
inline constexpr std::string_view kReplace = "replace";
inline constexpr std::string_view kReplaceIf = "replace-if";
inline constexpr std::string_view kMoveAside = "move-aside";
inline constexpr std::string_view kMoveBack = "move-back";
inline constexpr std::string_view kRemoveAside = "remove-aside";

// The most that new contents may hold: 256 MB (2^28 bytes).
inline constexpr std::size_t kMaxBytes = std::size_t{256} << 20;

// The helper's exit statuses besides 0 (done). pkexec keeps 126 and 127 for
// itself: the authentication dismissed, and not authorized.
inline constexpr int kRequestRefused = 2;    // the command or its input was refused
inline constexpr int kChangeFailed = 3;      // the file system refused the change
inline constexpr int kChangedMeanwhile = 4;  // replace-if: the file holds something else

// The argument of replace-if for what a file held, and back; false for any
// text that FormatHeld does not give.
std::string FormatHeld(const core::HeldContents& held);
bool ParseHeld(std::string_view text, core::HeldContents& held);

// What the file at the native path holds now.
core::HeldContents HeldNow(const char* native_path);

// Checks new contents a piece at a time: why a hosts file cannot hold them,
// or "" while it can.
class ContentCheck {
 public:
  void Add(std::string_view piece);
  std::string Problem() const;

 private:
  std::size_t size_ = 0;
  bool nul_ = false;
};

// The helper's standard error line, "tarvolin-helper: MESSAGE", and the
// message taken back out of it (the text as it stands when it has no prefix).
std::string HelperLine(std::string_view message);
std::string HelperMessage(std::string_view output);

}  // namespace tarvolin::platform::system_hosts
