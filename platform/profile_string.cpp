#include "platform/profile_string.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "platform/dos_path.h"

namespace tarvolin::platform {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

using core::EqualIgnoringCase;
using core::IsBlankOrTab;
using core::TrimBlanksAndTabs;

bool IsQuote(char c) { return c == '"' || c == '\''; }

enum class ReadStatus { kOk, kMissing, kFailed };

ReadStatus ReadWholeFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return errno == ENOENT ? ReadStatus::kMissing : ReadStatus::kFailed;
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return failed ? ReadStatus::kFailed : ReadStatus::kOk;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

enum class LineKind { kNothing, kSection, kKey };

// One line of the file with what it says.
struct Line {
  std::string text;  // without its line end
  std::string end;   // "\r\n", "\n", "\r", or "" for a last line without one
  LineKind kind = LineKind::kNothing;
  std::string name;          // section or key name, trimmed
  bool has_value = false;    // a key line with "="
  std::size_t value_at = 0;  // where the value starts in text (after "=" and blanks)
  std::string value;         // trimmed, enclosing quotes still on
};

void Classify(Line& line) {
  const std::string_view whole(line.text);
  const std::string_view body = TrimBlanksAndTabs(whole);
  line.kind = LineKind::kNothing;
  line.name.clear();
  line.has_value = false;
  line.value.clear();
  if (body.empty() || body.front() == ';') return;
  if (body.front() == '[') {
    const std::size_t close = body.rfind(']');
    if (close != std::string_view::npos) {
      line.kind = LineKind::kSection;
      line.name = TrimBlanksAndTabs(body.substr(1, close - 1));
      return;
    }
  }
  line.kind = LineKind::kKey;
  const std::size_t eq = body.find('=');
  if (eq == std::string_view::npos) {
    line.name = body;
    return;
  }
  line.name = TrimBlanksAndTabs(body.substr(0, eq));
  line.has_value = true;
  std::size_t at = static_cast<std::size_t>(body.data() - whole.data()) + eq + 1;
  while (at < whole.size() && IsBlankOrTab(whole[at])) ++at;
  line.value_at = at;
  line.value = TrimBlanksAndTabs(whole.substr(at));
}

// The file split into lines. A UTF-8 byte-order mark is kept but not read.
class IniText {
 public:
  explicit IniText(std::string_view bytes) {
    if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
      bom_ = kUtf8Bom;
      bytes.remove_prefix(kUtf8Bom.size());
    }
    std::size_t start = 0;
    while (start < bytes.size()) {
      std::size_t stop = bytes.find_first_of("\r\n", start);
      Line line;
      if (stop == std::string_view::npos) {
        line.text = bytes.substr(start);
        start = bytes.size();
      } else {
        line.text = bytes.substr(start, stop - start);
        const std::size_t end_len =
            (bytes[stop] == '\r' && stop + 1 < bytes.size() && bytes[stop + 1] == '\n') ? 2 : 1;
        line.end = bytes.substr(stop, end_len);
        start = stop + end_len;
      }
      lines_.push_back(std::move(line));
    }
    for (auto& line : lines_) Classify(line);
    for (const auto& line : lines_) {
      if (!line.end.empty()) {
        eol_ = line.end;
        break;
      }
    }
  }

  // Index of the first header of the section, or kNone.
  std::size_t FindSection(std::string_view name) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      if (lines_[i].kind == LineKind::kSection && EqualIgnoringCase(lines_[i].name, name)) return i;
    }
    return kNone;
  }

  // Index of the line after the section that starts at header.
  std::size_t SectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines_.size() && lines_[i].kind != LineKind::kSection) ++i;
    return i;
  }

  std::size_t FindKey(std::size_t header, std::string_view name) const {
    const std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
      if (lines_[i].kind == LineKind::kKey && EqualIgnoringCase(lines_[i].name, name)) return i;
    }
    return kNone;
  }

  // Distinct non-empty names of the keys of a section, or of the sections.
  std::vector<std::string_view> KeyNames(std::size_t header) const {
    return Names(header + 1, SectionEnd(header), LineKind::kKey);
  }
  std::vector<std::string_view> SectionNames() const {
    return Names(0, lines_.size(), LineKind::kSection);
  }

  // Sets the value of an existing key line; keeps its name, its "=" and the
  // blanks up to the old value, and its line end.
  void SetValue(std::size_t index, std::string_view encoded) {
    Line& line = lines_[index];
    if (line.has_value) {
      line.text = line.text.substr(0, line.value_at);
    } else {
      while (!line.text.empty() && IsBlankOrTab(line.text.back())) line.text.pop_back();
      line.text += '=';
    }
    line.text += encoded;
    Classify(line);
  }

  void Erase(std::size_t from, std::size_t to) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(from),
                 lines_.begin() + static_cast<std::ptrdiff_t>(to));
  }

  // Adds a key at the end of the section: after its last key line, or after
  // its header when it has none.
  void AddKey(std::size_t header, std::string text) {
    std::size_t after = header;
    const std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
      if (lines_[i].kind == LineKind::kKey) after = i;
    }
    Insert(after + 1, std::move(text));
  }

  // Adds lines at the end of the file.
  void Append(std::string text) { Insert(lines_.size(), std::move(text)); }

  std::string Bytes() const {
    std::string out(bom_);
    for (const auto& line : lines_) out.append(line.text).append(line.end);
    return out;
  }

  const Line& At(std::size_t i) const { return lines_[i]; }

 private:
  std::vector<std::string_view> Names(std::size_t from, std::size_t to, LineKind kind) const {
    std::vector<std::string_view> names;
    for (std::size_t i = from; i < to; ++i) {
      const Line& line = lines_[i];
      if (line.kind != kind || line.name.empty()) continue;
      const bool seen = std::any_of(names.begin(), names.end(), [&](std::string_view n) {
        return EqualIgnoringCase(n, line.name);
      });
      if (!seen) names.push_back(line.name);
    }
    return names;
  }

  void Insert(std::size_t at, std::string text) {
    // The line before a new one must end first.
    if (at > 0 && lines_[at - 1].end.empty()) lines_[at - 1].end = eol_;
    Line line;
    line.text = std::move(text);
    line.end = eol_;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
  }

  std::string bom_;
  std::vector<Line> lines_;
  std::string eol_ = "\n";
};

// Copies text into the buffer, cut to size - 1, NUL-terminated.
std::uint32_t CopyOut(std::string_view text, char* buffer, std::uint32_t size) {
  if (size == 0) return 0;
  const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<std::uint32_t>(n);
}

// Copies names, each followed by a NUL, and one more NUL after the last.
std::uint32_t CopyList(const std::vector<std::string_view>& names, char* buffer,
                       std::uint32_t size) {
  if (size == 0) return 0;
  if (size == 1) {
    buffer[0] = '\0';
    return 0;
  }
  std::size_t pos = 0;
  const std::size_t room = size - 1;  // the final NUL always fits
  for (std::string_view name : names) {
    if (pos + name.size() + 1 > room) {
      const std::size_t fit = room - pos - 1;
      std::memcpy(buffer + pos, name.data(), fit);
      buffer[pos + fit] = '\0';
      buffer[pos + fit + 1] = '\0';
      return size - 2;
    }
    std::memcpy(buffer + pos, name.data(), name.size());
    pos += name.size();
    buffer[pos++] = '\0';
  }
  buffer[pos] = '\0';
  return static_cast<std::uint32_t>(pos);
}

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && IsQuote(value.front()) && value.front() == value.back()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// The text that reads back as value: quoted when reading would change it.
std::string Encode(std::string_view value) {
  const bool needs_quotes =
      !value.empty() &&
      (IsBlankOrTab(value.front()) || IsBlankOrTab(value.back()) ||
       (value.size() >= 2 && IsQuote(value.front()) && value.front() == value.back()));
  if (!needs_quotes) return std::string(value);
  return "\"" + std::string(value) + "\"";
}

}  // namespace

std::uint32_t GetPrivateProfileStringA(const char* section, const char* key,
                                       const char* default_value, char* buffer, std::uint32_t size,
                                       const char* path) {
  std::string bytes;
  if (path == nullptr || ReadWholeFile(ToNativePath(path), bytes) != ReadStatus::kOk) bytes.clear();
  const IniText ini(bytes);

  if (section == nullptr) return CopyList(ini.SectionNames(), buffer, size);
  const std::size_t header = ini.FindSection(section);
  if (key == nullptr) {
    return CopyList(header == kNone ? std::vector<std::string_view>{} : ini.KeyNames(header),
                    buffer, size);
  }
  if (header != kNone) {
    const std::size_t index = ini.FindKey(header, key);
    if (index != kNone && ini.At(index).has_value) {
      return CopyOut(Unquote(ini.At(index).value), buffer, size);
    }
  }
  std::string_view fallback = default_value == nullptr ? "" : default_value;
  while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);
  return CopyOut(fallback, buffer, size);
}

std::int32_t WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                        const char* path) {
  if (section == nullptr || path == nullptr) return 0;
  // A line end would split the line into lines (and keys) of their own.
  for (const char* text : {section, key, value}) {
    if (text != nullptr && std::strpbrk(text, "\r\n") != nullptr) return 0;
  }
  const std::string native = ToNativePath(path);
  std::string bytes;
  const ReadStatus status = ReadWholeFile(native, bytes);
  if (status == ReadStatus::kFailed) return 0;
  IniText ini(bytes);

  const bool deleting = key == nullptr || value == nullptr;
  const std::size_t header = ini.FindSection(section);
  if (header == kNone) {
    if (deleting) return 1;  // nothing to delete
    ini.Append("[" + std::string(section) + "]");
    ini.Append(std::string(key) + "=" + Encode(value));
  } else if (key == nullptr) {
    ini.Erase(header, ini.SectionEnd(header));
  } else {
    const std::size_t index = ini.FindKey(header, key);
    if (index == kNone) {
      if (deleting) return 1;
      ini.AddKey(header, std::string(key) + "=" + Encode(value));
    } else if (value == nullptr) {
      ini.Erase(index, index + 1);
    } else {
      ini.SetValue(index, Encode(value));
    }
  }
  return WriteWholeFile(native, ini.Bytes()) ? 1 : 0;
}

}  // namespace tarvolin::platform
