// The INI file written and read: a value written under a section and key into
// any file reads back unchanged (NULs removed, within 254 characters), and
// every other line of the file survives the write, in its order, with its own
// line end.
//
// The input is split into a section name, a key name, a value and the file's
// text. Names are cut down to what can stand in a section header or before a
// key's "=" at all, line ends apart; values keep every byte. No one-line key
// can hold a line end: a write with one in a name or the value must fail and
// leave the file exactly as it was.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "settings/ini_file.h"

namespace {

using tarvolin::fuzz::Check;

std::string g_dir;
std::string g_path;

void RemoveTemporaryDirectory() {
  std::remove(g_path.c_str());
  rmdir(g_dir.c_str());
}

// A name as it can stand in a file: no NUL, brackets or "=", no comment mark
// first, no blanks or tabs at either end, never empty.
std::string CleanName(std::string name, const char* fallback) {
  std::erase_if(name, [](char ch) { return ch == '\0' || ch == '[' || ch == ']' || ch == '='; });
  const auto blank = [](char ch) { return ch == ' ' || ch == '\t'; };
  while (!name.empty() && (blank(name.front()) || name.front() == ';')) name.erase(0, 1);
  while (!name.empty() && blank(name.back())) name.pop_back();
  return name.empty() ? fallback : name;
}

struct Line {
  std::string text;
  std::string end;
};

std::vector<Line> SplitLines(std::string_view bytes) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t stop = bytes.find_first_of("\r\n", pos);
    if (stop == std::string_view::npos) {
      lines.push_back({std::string(bytes.substr(pos)), ""});
      break;
    }
    const std::size_t length =
        (bytes[stop] == '\r' && stop + 1 < bytes.size() && bytes[stop + 1] == '\n') ? 2 : 1;
    lines.push_back(
        {std::string(bytes.substr(pos, stop - pos)), std::string(bytes.substr(stop, length))});
    pos = stop + length;
  }
  return lines;
}

// A line of the old file that is still there: same text, same line end, or a
// line end where the old last line had none.
bool Survives(const Line& old_line, const Line& new_line) {
  return old_line.text == new_line.text && (old_line.end == new_line.end || old_line.end.empty());
}

std::string ReadAll(const std::string& path) {
  std::string bytes;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
    std::fclose(file);
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every input is written to a file and read back: memory-backed when we can.
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = (tmp && *tmp)                   ? tmp
                           : access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                                                           : "/tmp";
  std::string pattern = base + "/tarvolin-ini-fuzz-XXXXXX";
  Check(mkdtemp(pattern.data()) != nullptr, "no temporary directory");
  g_dir = pattern;
  g_path = g_dir + "/fuzzed.ini";
  std::atexit(RemoveTemporaryDirectory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string section = CleanName(input.ConsumeRandomLengthString(40), "verify");
  const std::string key = CleanName(input.ConsumeRandomLengthString(40), "SoundFile");
  const std::string value = input.ConsumeRandomLengthString(400);
  const std::string before = input.ConsumeRemainingBytesAsString();

  if (std::FILE* file = std::fopen(g_path.c_str(), "wb")) {
    std::fwrite(before.data(), 1, before.size(), file);
    std::fclose(file);
  }
  tarvolin::settings::IniKey ini;
  ini.SetPath(g_path);
  ini.SetSection(section);
  ini.SetKey(key);
  ini.SetValue(value);
  const std::string after = ReadAll(g_path);

  std::string expected = value;
  std::erase(expected, '\0');
  const auto has_line_end = [](const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
  };
  if (has_line_end(section) || has_line_end(key) || has_line_end(expected)) {
    Check(ini.LastReturnCode() == 0, "a write with a line end in a name or the value succeeded");
    Check(after == before, "a refused write changed the file");
    return 0;
  }
  Check(ini.LastReturnCode() != 0, "the write failed");
  if (expected.size() > 254) expected.resize(254);
  Check(ini.Value() == expected, "the value read back differs from the value written");

  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  const bool bom_before = std::string_view(before).substr(0, 3) == kBom;
  Check(bom_before == (std::string_view(after).substr(0, 3) == kBom),
        "the byte-order mark changed");
  const std::vector<Line> old_lines =
      SplitLines(std::string_view(before).substr(bom_before ? 3 : 0));
  const std::vector<Line> new_lines =
      SplitLines(std::string_view(after).substr(bom_before ? 3 : 0));
  // The write changes one line, or adds a key line, or adds a section header
  // and its key line: apart from that the old lines are all there.
  std::size_t head = 0;
  while (head < old_lines.size() && head < new_lines.size() &&
         Survives(old_lines[head], new_lines[head])) {
    ++head;
  }
  std::size_t tail = 0;
  while (tail < old_lines.size() - head && tail < new_lines.size() - head &&
         Survives(old_lines[old_lines.size() - 1 - tail], new_lines[new_lines.size() - 1 - tail])) {
    ++tail;
  }
  Check(old_lines.size() - head - tail <= 1, "the write changed more than one line of the file");
  Check(new_lines.size() - head - tail <= 2, "the write added more than two lines");
  return 0;
}
