// The text of a hosts file and the hosts list's entries: the file's bytes
// split into entries, one per line, each exactly as the line stands with its
// own line end, and a list's entries as the bytes of a file again. A read
// followed by a write gives back the same bytes. The line splitting itself
// is core/hosts_lines.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/entry_list.h"
#include "core/file_system.h"
#include "core/hosts_lines.h"

namespace tarvolin::core {

// The texts of a hosts file's lines, without their line ends.
std::vector<std::string> ParseHostsFile(std::string_view bytes);

// Appends the lines of a hosts file's bytes to list, which keeps the bytes,
// and sets the list's NewLineEnd to the file's first line end. Returns that
// line end, kNone for a file without any. Any thread may do this on a list
// of its own.
LineEnd SplitHostsFile(std::string bytes, EntryList& list);

// The lines of a hosts file's bytes, parts of the bytes. Sets first_end to
// the first line end, kNone for a file without any.
std::vector<HostsLine> HostsLines(std::string_view bytes, LineEnd& first_end);

// The entries of a list as the bytes of a hosts file, each line ended as
// WrittenLineEnd says (usual: the file's usual line end), handed over a
// piece of about a megabyte at a time. The list must not change while the
// source is read. made_from, when given, is what the file held when the
// entries were made from it (ByteSource::MadeFrom).
class EntriesSource : public ByteSource {
 public:
  // Some entries of a list: count of them from first.
  struct Span {
    const EntryList* list = nullptr;
    std::size_t first = 0;
    std::size_t count = 0;
  };
  EntriesSource(const EntryList& list, LineEnd usual, const HeldContents* made_from = nullptr);
  // The entries of the spans, one after the other.
  EntriesSource(std::vector<Span> spans, LineEnd usual, const HeldContents* made_from = nullptr);
  const HeldContents* MadeFrom() const override { return made_from_; }
  std::size_t Size() const override { return size_; }
  void Rewind() override {
    span_ = 0;
    next_ = 0;
  }
  bool Next(std::string_view& piece) override;

 private:
  static constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::string_view LineEndOf(const EntryList& list, std::size_t i) const;

  std::vector<Span> spans_;
  const LineEnd usual_;
  const HeldContents* const made_from_;
  // The last entry written: its list and index.
  const EntryList* last_list_ = nullptr;
  std::size_t last_index_ = 0;
  std::size_t size_ = 0;
  std::size_t span_ = 0;  // the span in hand
  std::size_t next_ = 0;  // its next entry, counted from its first
  std::string buffer_;
};

}  // namespace tarvolin::core
