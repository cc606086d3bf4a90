// A hosts file read, written back and read again: the second read gives
// exactly the first one's entries, a second write gives the same bytes, and
// the write loses or reorders none of the file's visible bytes. Checked on
// the parser alone and through the main window's read and save.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/hosts_text.h"
#include "core/main_core.h"
#include "fuzz/check.h"
#include "tests/support/fakes.h"

namespace {

using tarvolin::fuzz::Check;
namespace core = tarvolin::core;

std::string Join(const std::vector<std::string>& entries, bool crlf) {
  std::string bytes;
  for (const auto& entry : entries) {
    // A line's own final CR is kept by ending it with CR LF.
    const bool own_cr = !entry.empty() && entry.back() == '\r';
    bytes.append(entry).append(crlf || own_cr ? "\r\n" : "\n");
  }
  return bytes;
}

// The bytes a read and a write may move or drop (blanks, tabs, line ends)
// taken out; what is left must come through in the same order.
std::string Visible(std::string_view bytes) {
  std::string visible;
  for (const char ch : bytes) {
    if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n') visible.push_back(ch);
  }
  return visible;
}

// Lines of a file: in a file with a LF every LF ends one (a CR before it
// with it); in a file without, every CR. Text after the last one is one more.
std::size_t CountLines(std::string_view bytes) {
  const char end = bytes.find('\n') != std::string_view::npos ? '\n' : '\r';
  std::size_t lines = 0;
  for (const char ch : bytes) lines += ch == end ? 1 : 0;
  if (!bytes.empty() && bytes.back() != end) ++lines;
  return lines;
}

std::vector<std::string> ListOf(tarvolin::testing::CoreFixture& f) { return f.Hosts(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view original(reinterpret_cast<const char*>(data), size);

  bool crlf = false;
  const std::vector<std::string> first = core::ParseHostsFile(original, crlf);
  Check(first.size() == CountLines(original), "one entry per line");
  for (const auto& entry : first) {
    Check(entry.size() >= core::kReadEntryWidth, "a read entry is filled to 52 characters");
    Check(entry.find('\n') == std::string::npos, "a read entry holds a line end");
    Check(original.find('\n') != std::string_view::npos || entry.find('\r') == std::string::npos,
          "a read entry of a file without LF holds a CR");
  }
  const std::string written = Join(first, crlf);
  Check(Visible(written) == Visible(original), "the write lost or moved visible bytes");

  bool crlf_again = false;
  const std::vector<std::string> second = core::ParseHostsFile(written, crlf_again);
  Check(second == first, "the second read differs from the first");
  Check(crlf_again == crlf || first.empty(), "the line end changed");

  // The same through the main window: read, save, read, save.
  tarvolin::testing::CoreFixture f;
  f.files.Contents(core::kHostsPath) = std::string(original);
  f.core.ReadHostsFile();
  Check(f.messages.shown.empty(), "a readable hosts file brought a message");
  const std::vector<std::string> listed = ListOf(f);
  Check(listed == first, "the list differs from the parsed entries");
  Check(f.core.WriteListToFile(), "the save failed");
  const std::string saved = f.files.Contents(core::kHostsPath);
  Check(saved == written, "the save wrote other bytes than the entries");
  f.core.Hosts().Clear();
  f.core.ReadHostsFile();
  Check(ListOf(f) == listed, "the list read after the save differs");
  Check(f.core.WriteListToFile(), "the second save failed");
  Check(f.files.Contents(core::kHostsPath) == saved, "a second save changed the file");
  return 0;
}
