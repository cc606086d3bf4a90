// What the program and its privileged helper agree on: the system's hosts
// file and its aside name (fixed, never taken from a caller), the helper's
// commands, and which new contents a hosts file may hold.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/content_hash.h"
#include "core/held_contents.h"

namespace tarvolin::platform::system_hosts {

inline constexpr const char* kHostsFile = "/etc/hosts";
inline constexpr const char* kAsideFile = "/etc/host";

// The helper's commands and their arguments:
//   replace NEW   the hosts file's new contents, read from standard input,
//                 replace the hosts file safely; NEW announces them: their
//                 size in decimal, ":" and their content hash in 16
//                 lower-case hex digits. Input that ends before that size,
//                 runs past it, hashes otherwise or stops arriving for
//                 kInputWaitSeconds changes nothing.
//   replace-if HELD NEW
//                 the same, only while the hosts file still holds what the
//                 new contents were made from: HELD is "absent" (no file),
//                 or SIZE:HASH of what it held, as NEW is formed
//   set-aside HELD NEW
//                 Verify all's move aside: the hosts file, while it holds
//                 HELD (SIZE:HASH), gets the aside name too (never replacing
//                 a file there), then the new contents (the reduced file, on
//                 standard input as for replace) are renamed over it
//   put-back HELD the aside file is renamed over the hosts file while that
//                 holds HELD ("absent": while there is none); the same file
//                 under both names loses its aside name
//   move-back     the aside file goes back to the hosts name, never replacing
//   remove-aside  the aside file is removed, only while a hosts file is there
// Either name may be a symbolic link only where every link and folder on its
// way belongs to root and only root may change it, and it must end at a
// regular file (or at nothing yet, for the hosts file that replace makes).
// Every change is made under the writer lock of /etc (platform/safe_replace.h).
inline constexpr std::string_view kReplace = "replace";
inline constexpr std::string_view kReplaceIf = "replace-if";
inline constexpr std::string_view kSetAside = "set-aside";
inline constexpr std::string_view kPutBack = "put-back";
inline constexpr std::string_view kMoveBack = "move-back";
inline constexpr std::string_view kRemoveAside = "remove-aside";

// How long the helper waits for the next byte of new contents before it
// gives up, changing nothing.
inline constexpr int kInputWaitSeconds = 30;

// The most that new contents may hold: 256 MB (2^28 bytes).
inline constexpr std::size_t kMaxBytes = std::size_t{256} << 20;
inline constexpr const char* kTooLarge =
    "the new contents are larger than 256 MB, more than a hosts file may hold";

// The helper's exit statuses besides 0 (done). pkexec keeps 126 and 127 for
// itself: the authentication dismissed, and not authorized.
inline constexpr int kRequestRefused = 2;    // the command or its input was refused
inline constexpr int kChangeFailed = 3;      // the file system refused the change
inline constexpr int kChangedMeanwhile = 4;  // the file holds something else than HELD
inline constexpr int kBusy = 5;              // another program held the writer lock all the while

// The argument of replace-if for what a file held, and back; false for any
// text that FormatHeld does not give. New contents are announced the same
// way; ParseAnnounced refuses "absent".
std::string FormatHeld(const core::HeldContents& held);
bool ParseHeld(std::string_view text, core::HeldContents& held);
bool ParseAnnounced(std::string_view text, core::HeldContents& announced);

// What the open file holds now, read from its start (pread: the descriptor's
// offset stays); a file that cannot be read holds nothing expected.
core::HeldContents HeldOf(int fd);

// Checks new contents a piece at a time: why a hosts file cannot hold them,
// or "" while it can; and their size and hash, to announce them or to
// compare them with what was announced.
class ContentCheck {
 public:
  void Add(std::string_view piece);
  std::string Problem() const;
  core::HeldContents Held() const { return hash_.Held(); }

 private:
  std::size_t size_ = 0;
  bool nul_ = false;
  core::ContentHash hash_;
};

// The helper's standard error line, "tarvolin-helper: MESSAGE", and the
// message taken back out of it (the text as it stands when it has no prefix).
std::string HelperLine(std::string_view message);
std::string HelperMessage(std::string_view output);

}  // namespace tarvolin::platform::system_hosts
