// Single keys of an INI file: the key class and the two one-shot helpers.
//
// An IniKey holds the address of one key (file, section, key) and a default;
// every read or write of Value goes to the file through the profile-string
// calls. It keeps no open file and no copy of the file's contents.
#pragma once

#include <cstdint>
#include <string>

namespace tarvolin::settings {

// The size of the read buffer; one cell holds the terminating NUL, so a read
// gives at most kIniBufferSize - 1 characters.
inline constexpr std::uint32_t kIniBufferSize = 255;

class IniKey {
 public:
  const std::string& Path() const { return path_; }
  void SetPath(const std::string& path) { path_ = path; }
  const std::string& Key() const { return key_; }
  void SetKey(const std::string& key) { key_ = key; }
  const std::string& Section() const { return section_; }
  void SetSection(const std::string& section) { section_ = section; }
  const std::string& Default() const { return default_; }
  void SetDefault(const std::string& value) { default_ = value; }

  // The key's value from the file, or Default when the file, the section or
  // the key is missing; at most 254 characters.
  std::string Value() const;
  // Writes the key with NUL characters removed from the value; the result of
  // the write is kept in LastReturnCode.
  void SetValue(const std::string& value);

  // Non-zero when the last write succeeded; 0 after a failed write or before
  // the first one.
  std::int32_t LastReturnCode() const { return last_return_code_; }

  // The names of the section's keys, each followed by a NUL, as far as they
  // fit into the read buffer.
  std::string INISection() const;

 private:
  std::string path_;
  std::string key_;
  std::string section_;
  std::string default_;
  std::int32_t last_return_code_ = 0;
};

// The key's value, empty when the key, the section or the file is missing.
std::string ReadIniValue(const std::string& path, const std::string& section,
                         const std::string& key);

// Writes the key. Returns whether the write succeeded; when it failed and
// reason is given, puts there why (the system's reason, or the line end that
// no line of the file can hold).
bool WriteIniValue(const std::string& path, const std::string& section, const std::string& key,
                   const std::string& value, std::string* reason = nullptr);

}  // namespace tarvolin::settings
