// Merging the user's edits of the hosts list with what another program wrote
// into the hosts file meanwhile.
//
// The hosts file is shared: VPN clients, container tools, blocklist updaters
// and editors write it too. Before the list is written back, the file is read
// again; when it no longer holds what the list was last read from or written
// to (the base), the two sets of changes are merged line by line:
//   - every line the other program added or changed is kept, in its place;
//   - the user's edits since the base (entries removed, entries replaced,
//     entries appended) are applied to the file as it is now;
//   - where both changed the same line, the user's edit wins.
// Lines are compared byte for byte (their line ends apart), and each line of
// the result keeps its own line end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/hosts_lines.h"

namespace tarvolin::core {

// A 64-bit hash of a line's text (without its line end).
uint64_t LineHash(std::string_view line);

// One line of a merge's result: a line of the file as it is now, or a text of
// the user's list, with its line end (an appended entry's is the list's).
struct MergedLine {
  std::string_view text;
  bool from_list = false;
  LineEnd end = LineEnd::kLf;
  bool operator==(const MergedLine&) const = default;
};

// What the user's list holds for a line of the base: its text and line end
// now, or, when the user removed it, the text it had when it went. A text
// whose hash differs from the base line's is the user's replacement of that
// line.
struct OurLine {
  std::string_view text;
  bool removed = false;
  LineEnd end = LineEnd::kLf;
};

// The three sides of a merge.
struct MergeSides {
  // LineHash of every line of the base, in order.
  const std::vector<uint64_t>* base = nullptr;
  // For each line of the base, what the list holds for it.
  const std::vector<OurLine>* ours = nullptr;
  // The list's entries appended since the base, in order.
  const std::vector<std::string_view>* appended = nullptr;
  // The file's lines as they are now.
  const std::vector<HostsLine>* theirs = nullptr;
};

// The merged lines, in file order, the user's appended entries last.
//
// The base and the file are matched as a line diff (common lines in order,
// anchored on lines that occur once on each side). Where the file differs
// from the base, a base line counts as changed into a file line (rather than
// removed, with the file line added) only when the two name the same host: a
// line the other program added is never taken for the change of a line the
// user removed or replaced. An appended entry that the other program added
// too, as the same line, is written once, where the other program put it.
std::vector<MergedLine> MergeHostsLines(const MergeSides& sides);

// MergeHostsLines over a whole hosts file of a million lines, without
// holding the file or an array of every line's text. The base and the
// user's side are read through base_hash(i) and ours(i) for each base line
// i < base_count; read_lines(line) hands every line of the file to line, in
// order, and answers false when the file could not be read (or, at its
// second call, no longer holds what it held at the first). The file is read
// twice: for its lines' hashes, then for the lines between the common start
// and end of base and file.
struct FileMerge {
  std::size_t start = 0;  // base lines at the file's start, there as they were
  std::size_t end = 0;    // the same at its end
  // The merged lines between the two, then the user's appended entries that
  // are still to be written (from appended_from on); texts lie in theirs (the
  // file's lines between, with their line ends in theirs_ends), the user's
  // side or the appended entries.
  std::vector<MergedLine> middle;
  std::size_t appended_from = 0;
  std::vector<std::string> theirs;
  std::vector<LineEnd> theirs_ends;
};
// The whole merge is: the base lines before start as the user's list holds
// them, middle up to appended_from, the base lines from base_count - end on
// as the list holds them, then the rest of middle. False when a read failed.
bool MergeHostsFile(std::size_t base_count, const std::function<uint64_t(std::size_t)>& base_hash,
                    const std::function<OurLine(std::size_t)>& ours,
                    const std::vector<std::string_view>& appended,
                    const std::function<bool(const std::function<void(HostsLine)>&)>& read_lines,
                    FileMerge& merge);

// For a hosts file kept aside while another program created a new one: every
// line of the aside file, in order, then each line of the new file that the
// aside file does not already hold (counting repeats; blanks at either end
// not counting).
std::vector<HostsLine> UniteAsideLines(const std::vector<HostsLine>& aside,
                                       const std::vector<HostsLine>& fresh);

// For each line of a, the index of the line of b it is matched with in a line
// diff of the two hash sequences, or -1. Matches rise on both sides.
std::vector<long> MatchLines(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b);

}  // namespace tarvolin::core
