/*
 * Implements the texts that the program and its helper exchange. HelperLine and HelperMessage wrap
 * and unwrap the helper's prefixed standard-error line. FormatHeld and ParseHeld turn what a file
 * held into "SIZE:HASH" text and back, and ParseHeld accepts only the exact spelling FormatHeld
 * produces. ContentCheck accumulates size, hash and a NUL flag over pieces of new contents, and
 * HeldOf hashes an open file from its start.
 */
#include "platform/system_hosts.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "core/content_hash.h"

namespace tarvolin::platform::system_hosts {

namespace {
constexpr std::string_view kPrefix = "tarvolin-helper: ";
}  // namespace

void ContentCheck::Add(std::string_view piece) {
  size_ += piece.size();
  hash_.Update(piece);
  // After the first NUL is seen, later pieces are not searched again.
  if (!nul_ && piece.find('\0') != std::string_view::npos) nul_ = true;
}

std::string ContentCheck::Problem() const {
  // The size is summed over all pieces, so the limit applies to the whole contents rather than to
  // any single piece.
  if (size_ > kMaxBytes) return kTooLarge;
  if (nul_) return "the new contents hold a NUL byte, which a hosts file cannot hold";
  return {};
}

std::string HelperLine(std::string_view message) {
  return std::string(kPrefix) + std::string(message) + "\n";
}

std::string HelperMessage(std::string_view output) {
  // The last line that the helper wrote; pkexec may have written before it.
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
    output.remove_suffix(1);
  const std::size_t at = output.rfind(kPrefix);
  // The prefix counts only at the start of a line, so the same text inside another line is not
  // taken for it; output without it comes back trimmed but otherwise whole.
  if (at != std::string_view::npos && (at == 0 || output[at - 1] == '\n')) {
    output.remove_prefix(at + kPrefix.size());
  }
  return std::string(output);
}

std::string FormatHeld(const core::HeldContents& held) {
  if (!held.exists) return "absent";
  char hash[17];
  // Zero-padded to 16 lower-case digits, as ParseHeld demands: size 12 and hash 0xab give
  // "12:00000000000000ab".
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(held.hash));
  return std::to_string(held.size) + ":" + hash;
}

bool ParseHeld(std::string_view text, core::HeldContents& held) {
  held = {};
  if (text == "absent") return true;
  const std::size_t colon = text.find(':');
  // UINT64_MAX has 20 digits, so a longer size is refused before any digit is read.
  if (colon == std::string_view::npos || colon == 0 || colon > 20) return false;
  const std::string_view size = text.substr(0, colon);
  const std::string_view hash = text.substr(colon + 1);
  // Leading zeros are refused so each value has one spelling: "012:…" fails, "0:…" passes.
  if (hash.size() != 16 || (size.size() > 1 && size[0] == '0')) return false;
  uint64_t number = 0;
  for (const char ch : size) {
    if (ch < '0' || ch > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(ch - '0');
    // Refuses a size above UINT64_MAX before the multiply would wrap.
    if (number > (UINT64_MAX - digit) / 10) return false;
    number = number * 10 + digit;
  }
  uint64_t value = 0;
  for (const char ch : hash) {
    const bool digit = ch >= '0' && ch <= '9';
    const bool letter = ch >= 'a' && ch <= 'f';
    if (!digit && !letter) return false;
    // Exactly 16 hex digits fill 64 bits, so this cannot overflow.
    value = value * 16 + static_cast<uint64_t>(digit ? ch - '0' : ch - 'a' + 10);
  }
  held = {true, number, value};
  return true;
}

bool ParseAnnounced(std::string_view text, core::HeldContents& announced) {
  return ParseHeld(text, announced) && announced.exists;
}

core::HeldContents HeldOf(int fd) {
  core::ContentHash hash;
  // Off the stack: the helper needs no more stack than a small fixed amount.
  constexpr std::size_t kPiece = std::size_t{1} << 16;
  const std::unique_ptr<char[]> buffer(new char[kPiece]);
  for (off_t at = 0;;) {
    const ssize_t n = pread(fd, buffer.get(), kPiece, at);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // A read error gives a size of UINT64_MAX, which no readable file's contents report, so the
      // result matches nothing a caller expects.
      return {true, UINT64_MAX, 0};
    }
    hash.Update(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
    at += n;
  }
  return hash.Held();
}

}  // namespace tarvolin::platform::system_hosts
