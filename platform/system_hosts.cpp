#include "platform/system_hosts.h"

#include <string>

namespace tarvolin::platform::system_hosts {

namespace {
constexpr std::string_view kPrefix = "tarvolin-helper: ";
}  // namespace

void ContentCheck::Add(std::string_view piece) {
  size_ += piece.size();
  if (!nul_ && piece.find('\0') != std::string_view::npos) nul_ = true;
}

std::string ContentCheck::Problem() const {
  if (size_ > kMaxBytes)
    return "the new contents are larger than 256 MB, more than a hosts file may hold";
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
  if (at != std::string_view::npos && (at == 0 || output[at - 1] == '\n')) {
    output.remove_prefix(at + kPrefix.size());
  }
  return std::string(output);
}

}  // namespace tarvolin::platform::system_hosts
