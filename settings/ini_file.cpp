/*
 * Reads and writes single INI keys through the profile-string calls. ReadKey fills a fixed buffer
 * with a key's value or, given a null key, with the section's key names. The one-shot helpers
 * build a temporary IniKey for each call, and WriteIniValue turns a failed write into a readable
 * reason.
 */
#include "settings/ini_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/profile_string.h"

namespace tarvolin::settings {
namespace {

std::string ReadKey(const IniKey& ini, const char* key) {
  // The string is sized before the call so the call has kIniBufferSize cells to write into; it is
  // cut to the returned length afterwards.
  std::string buffer(kIniBufferSize, ' ');
  const std::uint32_t n =
      platform::GetPrivateProfileStringA(ini.Section().c_str(), key, ini.Default().c_str(),
                                         buffer.data(), kIniBufferSize, ini.Path().c_str());
  // The min keeps a returned length larger than the buffer from growing the string past what was
  // written.
  buffer.resize(std::min<std::uint32_t>(n, kIniBufferSize));
  return buffer;
}

}  // namespace

std::string IniKey::Value() const { return ReadKey(*this, key_.c_str()); }

std::string IniKey::INISection() const { return ReadKey(*this, nullptr); }

void IniKey::SetValue(const std::string& value) {
  std::string clean = value;
  // A NUL would end the C string early and silently cut the value short.
  std::erase(clean, '\0');
  last_return_code_ = platform::WritePrivateProfileStringA(section_.c_str(), key_.c_str(),
                                                           clean.c_str(), path_.c_str());
}

std::string ReadIniValue(const std::string& path, const std::string& section,
                         const std::string& key) {
  IniKey ini;
  ini.SetPath(path);
  ini.SetSection(section);
  ini.SetKey(key);
  return ini.Value();
}

bool WriteIniValue(const std::string& path, const std::string& section, const std::string& key,
                   const std::string& value, std::string* reason) {
  IniKey ini;
  ini.SetPath(path);
  ini.SetSection(section);
  ini.SetKey(key);
  // Cleared first so a stale errno from earlier work is not reported as this write's reason.
  errno = 0;
  ini.SetValue(value);
  const int error = errno;
  if (ini.LastReturnCode() != 0) return true;
  if (reason != nullptr) {
    // A line end is named ahead of errno, because the errno value would not tell the user which
    // character was refused.
    if (value.find_first_of("\r\n") != std::string::npos) {
      *reason = "the value of " + key + " holds a line end";
    } else {
      *reason = error != 0 ? std::strerror(error) : "it could not be written";
    }
  }
  return false;
}

}  // namespace tarvolin::settings
