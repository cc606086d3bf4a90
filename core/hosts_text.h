// The text of a hosts file and the hosts list's read entries: the file's
// bytes split into entries, one per line (its leading blanks and tabs
// dropped, filled with blanks to 52 characters, never cut), and a list's
// entries as the bytes of a file again. A read followed by a write changes
// nothing else: bytes pass through unchanged. The line splitting itself is
// core/hosts_lines.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/entry_list.h"
#include "core/file_system.h"

namespace tarvolin::core {

// The read entries of a hosts file's bytes, each filled with blanks to
// kReadEntryWidth. Sets crlf when the file's first line end is CR LF.
std::vector<std::string> ParseHostsFile(std::string_view bytes, bool& crlf);

// Appends the read entries of a hosts file's bytes (as ParseHostsFile splits
// them) to list, which keeps the bytes. Returns whether the file's first
// line end is CR LF. Any thread may do this on a list of its own.
bool SplitHostsFile(std::string bytes, EntryList& list);

// The lines of a hosts file's bytes as the list reads them, parts of the
// bytes. Sets crlf when the first line end is CR LF.
std::vector<std::string_view> HostsLines(std::string_view bytes, bool& crlf);

// Whether the bytes hold a line end at all: a file without one keeps the
// line ends the list had.
bool HasLineEnd(std::string_view bytes);

// The entries of a list as the bytes of a hosts file, each line ended by
// CR LF or LF, handed over a piece of about a megabyte at a time. The list
// must not change while the source is read. made_from, when given, is what
// the file held when the entries were made from it (ByteSource::MadeFrom).
class EntriesSource : public ByteSource {
 public:
  // Some entries of a list: count of them from first.
  struct Span {
    const EntryList* list = nullptr;
    std::size_t first = 0;
    std::size_t count = 0;
  };
  EntriesSource(const EntryList& list, bool crlf, const HeldContents* made_from = nullptr);
  // The entries of the spans, one after the other.
  EntriesSource(std::vector<Span> spans, bool crlf, const HeldContents* made_from = nullptr);
  const HeldContents* MadeFrom() const override { return made_from_; }
  std::size_t Size() const override { return size_; }
  void Rewind() override {
    span_ = 0;
    next_ = 0;
  }
  bool Next(std::string_view& piece) override;

 private:
  static constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::string_view LineEnd(const EntryList& list, std::size_t i) const;

  std::vector<Span> spans_;
  const std::string_view line_end_;
  const HeldContents* const made_from_;
  std::size_t size_ = 0;
  std::size_t span_ = 0;  // the span in hand
  std::size_t next_ = 0;  // its next entry, counted from its first
  std::string buffer_;
};

}  // namespace tarvolin::core
