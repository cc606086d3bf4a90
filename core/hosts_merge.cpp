#include "core/hosts_merge.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/entry_list.h"
#include "core/entry_words.h"
#include "core/hosts_lines.h"

namespace tarvolin::core {

namespace {

// The host a line is paired by (its host, core/entry_words.h), in lower
// case; "" for a line that names none.
std::string HostKey(std::string_view line) { return LowerAsciiCopy(EntryHost(line)); }

// Matches a[a0, a1) with b[b0, b1) into match, by their common start and end,
// then around the lines that occur once in each range, as long as those rise
// on both sides; what lies between such anchors is matched the same way.
// Ranges without such lines match equal lines greedily, near each other.
void MatchRanges(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b,
                 std::vector<long>& match) {
  struct Range {
    std::size_t a0, a1, b0, b1;
  };
  std::vector<Range> pending{{0, a.size(), 0, b.size()}};
  struct Seen {
    uint32_t in_a = 0, in_b = 0;
    std::size_t at_a = 0, at_b = 0;
  };
  std::unordered_map<uint64_t, Seen> seen;
  while (!pending.empty()) {
    Range r = pending.back();
    pending.pop_back();
    while (r.a0 < r.a1 && r.b0 < r.b1 && a[r.a0] == b[r.b0])
      match[r.a0++] = static_cast<long>(r.b0++);
    while (r.a0 < r.a1 && r.b0 < r.b1 && a[r.a1 - 1] == b[r.b1 - 1]) {
      match[--r.a1] = static_cast<long>(--r.b1);
    }
    if (r.a0 == r.a1 || r.b0 == r.b1) continue;

    seen.clear();
    for (std::size_t i = r.a0; i < r.a1; ++i) {
      Seen& s = seen[a[i]];
      ++s.in_a;
      s.at_a = i;
    }
    for (std::size_t j = r.b0; j < r.b1; ++j) {
      const auto it = seen.find(b[j]);
      if (it == seen.end()) continue;
      ++it->second.in_b;
      it->second.at_b = j;
    }
    std::vector<std::pair<std::size_t, std::size_t>> anchors;
    for (const auto& [hash, s] : seen) {
      if (s.in_a == 1 && s.in_b == 1) anchors.emplace_back(s.at_a, s.at_b);
    }
    if (anchors.empty()) {
      // Every common line repeats: take each line of a at the next equal
      // line of b, looking a little way ahead.
      constexpr std::size_t kAhead = 64;
      std::size_t j = r.b0;
      for (std::size_t i = r.a0; i < r.a1 && j < r.b1; ++i) {
        for (std::size_t k = j; k < r.b1 && k < j + kAhead; ++k) {
          if (a[i] == b[k]) {
            match[i] = static_cast<long>(k);
            j = k + 1;
            break;
          }
        }
      }
      continue;
    }
    std::sort(anchors.begin(), anchors.end());
    // The longest run of anchors rising in b (patience sorting).
    std::vector<std::size_t> tails;  // anchor numbers: the smallest end of each run length
    std::vector<long> before(anchors.size(), -1);
    for (std::size_t k = 0; k < anchors.size(); ++k) {
      const auto place = std::lower_bound(
          tails.begin(), tails.end(), anchors[k].second,
          [&anchors](std::size_t t, std::size_t at_b) { return anchors[t].second < at_b; });
      if (place != tails.begin()) before[k] = static_cast<long>(*(place - 1));
      if (place == tails.end()) {
        tails.push_back(k);
      } else {
        *place = k;
      }
    }
    std::vector<std::size_t> chain;
    for (long k = static_cast<long>(tails.back()); k >= 0;
         k = before[static_cast<std::size_t>(k)]) {
      chain.push_back(static_cast<std::size_t>(k));
    }
    std::reverse(chain.begin(), chain.end());
    std::size_t a_from = r.a0, b_from = r.b0;
    for (const std::size_t k : chain) {
      const auto [at_a, at_b] = anchors[k];
      match[at_a] = static_cast<long>(at_b);
      if (at_a > a_from && at_b > b_from) pending.push_back({a_from, at_a, b_from, at_b});
      a_from = at_a + 1;
      b_from = at_b + 1;
    }
    if (r.a1 > a_from && r.b1 > b_from) pending.push_back({a_from, r.a1, b_from, r.b1});
  }
}

}  // namespace

uint64_t LineHash(std::string_view line) { return WordHash(line, 0); }

std::vector<long> MatchLines(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
  std::vector<long> match(a.size(), -1);
  MatchRanges(a, b, match);
  return match;
}

std::vector<MergedLine> MergeHostsLines(const MergeSides& sides) {
  const std::vector<uint64_t>& base = *sides.base;
  const std::vector<OurLine>& ours = *sides.ours;
  const std::vector<HostsLine>& theirs = *sides.theirs;

  std::vector<uint64_t> theirs_hash(theirs.size());
  for (std::size_t j = 0; j < theirs.size(); ++j) theirs_hash[j] = LineHash(theirs[j].text);
  const std::vector<long> match = MatchLines(base, theirs_hash);

  std::vector<MergedLine> merged;
  merged.reserve(theirs.size() + sides.appended->size());
  const auto removed = [&ours](std::size_t b) { return ours[b].removed; };
  const auto replaced = [&ours, &base](std::size_t b) {
    return !ours[b].removed && LineHash(ours[b].text) != base[b];
  };
  // A base line as the file now holds it in place j, the user's edit first
  // (with the line end the file gives the line now).
  const auto put_changed = [&](std::size_t b, std::size_t j) {
    if (removed(b)) return;
    if (replaced(b)) {
      merged.push_back({ours[b].text, true, theirs[j].end});
    } else {
      merged.push_back({theirs[j].text, false, theirs[j].end});
    }
  };

  // The lines the other program added, by hash, with their numbers.
  std::unordered_map<uint64_t, std::size_t> added_by_them;
  std::size_t b = 0, j = 0;
  while (b < base.size() || j < theirs.size()) {
    if (b < base.size() && match[b] >= 0 && static_cast<std::size_t>(match[b]) == j) {
      put_changed(b++, j++);
      continue;
    }
    // A stretch where the two differ: base lines b..b_end, file lines j..j_end.
    std::size_t b_end = b;
    while (b_end < base.size() && match[b_end] < 0) ++b_end;
    const std::size_t j_end =
        b_end < base.size() ? static_cast<std::size_t>(match[b_end]) : theirs.size();

    // Which base line was changed into which file line: only a file line
    // that names the same host. Any other file line in the stretch is the
    // other program's own, even when it stands where a line the user removed
    // or replaced stood: pairing it with that line would drop it.
    std::vector<long> changed_into(j_end - j, -1);
    std::vector<char> base_paired(b_end - b, 0);
    std::unordered_map<std::string, std::vector<std::size_t>> by_host;
    for (std::size_t k = j_end; k-- > j;) {
      std::string key = HostKey(theirs[k].text);
      if (!key.empty()) by_host[std::move(key)].push_back(k);
    }
    for (std::size_t i = b; i < b_end; ++i) {
      // A replacement keeps the host of the line it replaced.
      const auto it = by_host.find(HostKey(ours[i].text));
      if (it == by_host.end() || it->second.empty()) continue;
      changed_into[it->second.back() - j] = static_cast<long>(i);
      it->second.pop_back();
      base_paired[i - b] = 1;
    }
    // Base lines the other program removed: the user's replacement stays.
    for (std::size_t i = b; i < b_end; ++i) {
      if (!base_paired[i - b] && replaced(i)) merged.push_back({ours[i].text, true, ours[i].end});
    }
    for (std::size_t k = j; k < j_end; ++k) {
      const long from = changed_into[k - j];
      if (from >= 0) {
        put_changed(static_cast<std::size_t>(from), k);
      } else {
        merged.push_back({theirs[k].text, false, theirs[k].end});
        ++added_by_them[theirs_hash[k]];
      }
    }
    b = b_end;
    j = j_end;
  }
  // An entry that the other program added too (the same line) is written
  // once, where the other program put it.
  for (const std::string_view text : *sides.appended) {
    const auto same = added_by_them.find(LineHash(text));
    if (same != added_by_them.end() && same->second > 0) {
      --same->second;
      continue;
    }
    merged.push_back({text, true});
  }
  return merged;
}

bool MergeHostsFile(std::size_t base_count, const std::function<uint64_t(std::size_t)>& base_hash,
                    const std::function<OurLine(std::size_t)>& ours,
                    const std::vector<std::string_view>& appended,
                    const std::function<bool(const std::function<void(HostsLine)>&)>& read_lines,
                    FileMerge& merge) {
  merge = FileMerge();
  std::vector<uint64_t> theirs_hash;
  // Mostly the file holds about the base's lines: room for them at once,
  // rather than twice as much while the array grows.
  theirs_hash.reserve(base_count + base_count / 32 + 64);
  if (!read_lines([&theirs_hash](HostsLine line) { theirs_hash.push_back(LineHash(line.text)); }))
    return false;
  const std::size_t count = theirs_hash.size();
  // The common start and end, as the line diff finds them first.
  std::size_t start = 0;
  while (start < base_count && start < count && base_hash(start) == theirs_hash[start]) ++start;
  std::size_t end = 0;
  while (start + end < base_count && start + end < count &&
         base_hash(base_count - 1 - end) == theirs_hash[count - 1 - end]) {
    ++end;
  }
  theirs_hash.clear();
  theirs_hash.shrink_to_fit();

  // The lines between, merged as they stand.
  std::size_t j = 0;
  if (!read_lines([&](HostsLine line) {
        if (j >= start && j + end < count) {
          merge.theirs.emplace_back(line.text);
          merge.theirs_ends.push_back(line.end);
        }
        ++j;
      })) {
    return false;
  }
  if (j != count) return false;  // the file changed between the two reads
  std::vector<uint64_t> base;
  std::vector<OurLine> our_lines;
  for (std::size_t i = start; i + end < base_count; ++i) {
    base.push_back(base_hash(i));
    our_lines.push_back(ours(i));
  }
  std::vector<HostsLine> theirs;
  theirs.reserve(merge.theirs.size());
  for (std::size_t k = 0; k < merge.theirs.size(); ++k) {
    theirs.emplace_back(merge.theirs[k], merge.theirs_ends[k]);
  }
  merge.middle = MergeHostsLines({&base, &our_lines, &appended, &theirs});
  merge.start = start;
  merge.end = end;
  // The user's appended entries (those not written once already where the
  // file has them) come last.
  merge.appended_from = merge.middle.size();
  for (std::size_t k = appended.size(); k-- > 0;) {
    const std::size_t at = merge.appended_from;
    if (at > 0 && merge.middle[at - 1].from_list &&
        merge.middle[at - 1].text.data() == appended[k].data()) {
      --merge.appended_from;
    }
  }
  return true;
}

std::vector<HostsLine> UniteAsideLines(const std::vector<HostsLine>& aside,
                                       const std::vector<HostsLine>& fresh) {
  const auto hash = [](const HostsLine& line) { return WordHash(TrimBlanks(line.text), 0); };
  std::unordered_map<uint64_t, std::size_t> held;
  held.reserve(aside.size());
  for (const HostsLine& line : aside) ++held[hash(line)];
  std::vector<HostsLine> united(aside);
  for (const HostsLine& line : fresh) {
    const auto it = held.find(hash(line));
    if (it != held.end() && it->second > 0) {
      --it->second;
      continue;
    }
    united.push_back(line);
  }
  return united;
}

}  // namespace tarvolin::core
