// The merge of the user's edits with another program's changes of the hosts
// file. The input is lines, each led by a letter: "b" a line of the base,
// "t" a line of the file as it is now, "r" the user removes the base line
// its next byte picks, "p" the user replaces the base line its next byte
// picks with the rest of the line, "a" the user appends the rest.
//
// Whatever the input: the user's appended entries come last, in order (one
// that the file gained as the same line stays where the file has it); the
// file's lines that stay keep their order; no more of the file's lines go
// than the user removed or replaced; nothing else of the user's appears; a
// file that the other program left alone gives the user's list, and a user
// who changed nothing gets the file as it is.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/hosts_merge.h"
#include "fuzz/check.h"

namespace {

using tarvolin::fuzz::Check;
namespace core = tarvolin::core;

std::vector<uint64_t> Hashes(const std::vector<std::string_view>& lines) {
  std::vector<uint64_t> hashes;
  for (const std::string_view line : lines) hashes.push_back(core::LineHash(line));
  return hashes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> base_lines, theirs, appended;
  struct Edit {
    char kind;
    unsigned char pick;
    std::string_view text;
  };
  std::vector<Edit> edits;
  std::size_t at = 0;
  while (at < input.size()) {
    std::size_t end = input.find('\n', at);
    if (end == std::string::npos) end = input.size();
    const std::string_view line = std::string_view(input).substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    const std::string_view rest = line.substr(1);
    switch (line[0]) {
      case 'b':
        base_lines.push_back(rest);
        break;
      case 't':
        theirs.push_back(rest);
        break;
      case 'a':
        appended.push_back(rest);
        break;
      case 'r':
      case 'p':
        if (!rest.empty())
          edits.push_back({line[0], static_cast<unsigned char>(rest[0]), rest.substr(1)});
        break;
      default:
        break;
    }
  }

  const std::vector<uint64_t> base = Hashes(base_lines);
  std::vector<core::OurLine> ours;
  for (const std::string_view line : base_lines) ours.push_back({line, false});
  std::set<const char*> replacements;
  for (const Edit& edit : edits) {
    if (ours.empty()) break;
    core::OurLine& line = ours[edit.pick % ours.size()];
    if (edit.kind == 'r') {
      line.removed = true;
    } else if (!line.removed) {
      line.text = edit.text;
      replacements.insert(edit.text.data());
    }
  }
  std::size_t replaced_or_removed = 0;
  for (std::size_t b = 0; b < ours.size(); ++b) {
    replaced_or_removed += ours[b].removed || core::LineHash(ours[b].text) != base[b];
  }

  const std::vector<core::HostsLine> their_lines(theirs.begin(), theirs.end());
  const std::vector<core::MergedLine> merged =
      core::MergeHostsLines({&base, &ours, &appended, &their_lines});

  // The appended entries last, in order; one that the other program added
  // as the same line is written once, where the file holds it.
  std::set<uint64_t> kept_hashes;
  for (const core::MergedLine& line : merged) {
    if (!line.from_list) kept_hashes.insert(core::LineHash(line.text));
  }
  std::size_t tail = merged.size();
  for (std::size_t k = appended.size(); k-- > 0;) {
    if (tail > 0 && merged[tail - 1].from_list &&
        merged[tail - 1].text.data() == appended[k].data()) {
      --tail;
      continue;
    }
    Check(kept_hashes.count(core::LineHash(appended[k])) > 0,
          "an appended entry missing at the end is a line the file holds");
  }
  // The file's lines that stay, in their order; the user's texts are theirs.
  std::size_t next = 0;
  std::size_t kept = 0;
  for (std::size_t k = 0; k < tail; ++k) {
    const core::MergedLine& line = merged[k];
    if (line.from_list) {
      Check(replacements.count(line.text.data()) > 0, "a text of the user's is a replacement");
      continue;
    }
    while (next < theirs.size() && theirs[next].data() != line.text.data()) ++next;
    Check(next < theirs.size(), "the file's lines keep their order");
    ++next;
    ++kept;
  }
  Check(theirs.size() - kept <= replaced_or_removed, "only lines the user changed go");

  if (Hashes(theirs) == base) {
    // Nobody else changed the file: the user's list.
    std::vector<uint64_t> list;
    for (const core::OurLine& line : ours) {
      if (!line.removed) list.push_back(core::LineHash(line.text));
    }
    for (const std::string_view line : appended) list.push_back(core::LineHash(line));
    std::vector<uint64_t> got;
    for (const core::MergedLine& line : merged) got.push_back(core::LineHash(line.text));
    Check(got == list, "an unchanged file gives the user's list");
  }
  if (replaced_or_removed == 0 && appended.empty()) {
    Check(merged.size() == theirs.size(), "no edits give the file");
    for (std::size_t k = 0; k < merged.size(); ++k) {
      Check(merged[k].text.data() == theirs[k].data(), "no edits give the file as it is");
    }
  }
  return 0;
}
