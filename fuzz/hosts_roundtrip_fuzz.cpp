// A hosts file read and written back gives the same bytes: each line keeps
// its blanks and tabs and its own line end, a last line without one stays
// without. Checked on the parser alone and through the main window's read
// and save, and a second read gives the same list.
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

// Lines of a file: in a file with a LF every LF ends one (a CR before it
// with it); in a file without, every CR. Text after the last one is one more.
std::size_t CountLines(std::string_view bytes) {
  const char end = bytes.find('\n') != std::string_view::npos ? '\n' : '\r';
  std::size_t lines = 0;
  for (const char ch : bytes) lines += ch == end ? 1 : 0;
  if (!bytes.empty() && bytes.back() != end) ++lines;
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string original(reinterpret_cast<const char*>(data), size);

  core::EntryList list;
  core::SplitHostsFile(original, list);
  Check(list.Count() == CountLines(original), "one entry per line");
  const bool lf_file = original.find('\n') != std::string::npos;
  std::vector<std::string> first;
  for (std::size_t i = 0; i < list.Count(); ++i) {
    const std::string entry = list.At(i);
    Check(entry.find('\n') == std::string::npos, "a read entry holds a LF");
    Check(lf_file || entry.find('\r') == std::string::npos,
          "a read entry of a file without LF holds a CR");
    Check(list.EndAt(i) != core::LineEnd::kNone || i + 1 == list.Count(),
          "a line without a line end that is not the last");
    first.push_back(entry);
  }
  Check(core::ParseHostsFile(original) == first, "the parser and the list differ");
  core::EntriesSource source(list, list.NewLineEnd());
  std::string written;
  std::string_view piece;
  while (source.Next(piece)) written.append(piece);
  Check(written == original, "a read written back changed the bytes");
  Check(written.size() == source.Size(), "the source's size is not its bytes'");

  // The same through the main window: read, save, read, save.
  tarvolin::testing::CoreFixture f;
  f.files.Contents(core::kHostsPath) = original;
  f.core.ReadHostsFile();
  Check(f.messages.shown.empty(), "a readable hosts file brought a message");
  Check(f.Hosts() == first, "the list differs from the parsed entries");
  Check(f.core.WriteListToFile(), "the save failed");
  Check(f.files.Contents(core::kHostsPath) == original, "the save changed the bytes");
  f.core.Hosts().Clear();
  f.core.ReadHostsFile();
  Check(f.Hosts() == first, "the list read after the save differs");
  Check(f.core.WriteListToFile(), "the second save failed");
  Check(f.files.Contents(core::kHostsPath) == original, "a second save changed the bytes");
  Check(f.messages.shown.empty(), "a save brought a message");
  return 0;
}
