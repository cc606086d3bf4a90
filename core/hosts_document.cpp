// The hosts file as a document: reading, following, comparing and writing
// (core/hosts_document.h). The aside file of Verify all is in hosts_aside.cpp.
#include "core/hosts_document.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/backups.h"
#include "core/content_hash.h"
#include "core/hosts_lines.h"
#include "core/hosts_merge.h"
#include "core/hosts_text.h"
#include "core/text.h"

namespace tarvolin::core {

// ---------------------------------------------------------------------------
// Locating.

void HostsDocument::Locate() {
  std::string directory = files_.WindowsDirectory();
  if (const std::size_t nul = directory.find('\0'); nul != std::string::npos) directory.resize(nul);
  path_ = std::string(TrimBlanks(directory));

  const std::string candidate = path_ + "\\hosts";
  // What writes of it that were killed left beside it goes first.
  files_.RemoveLeftovers(candidate);
  std::string found = files_.FindFileName(candidate);
  LowerAsciiInPlace(found);
  if (found == "hosts") {
    path_ = kHostsPath;
    return;
  }
  // Only when nothing is there: an existing file is never emptied. A failed
  // creation shows up when the file is read.
  files_.CreateIfMissing(candidate);
  path_ = candidate;
}

// ---------------------------------------------------------------------------
// Reading.

bool HostsDocument::Read(HostsFileAhead* ahead) {
  const bool empty = list_.Empty();
  HeldContents held;
  if (empty && ahead != nullptr && ahead->Take(path_, list_, held)) {
    list_.NotifyAppended(0);
  } else {
    std::string bytes;
    if (!files_.ReadFile(path_, bytes).ok) return false;
    held = ContentHash::Of(bytes);
    // One notice for the whole file.
    const std::size_t first = list_.Count();
    SplitHostsFile(std::move(bytes), list_);
    list_.NotifyAppended(first);
  }
  base_.Synced(list_.Count());
  // Read into an empty list, the list holds just the file's lines: an
  // append to the file is then followed without reading it all again.
  if (empty && held.exists) followed_ = {held, base_.Syncs()};
  return true;
}

void HostsDocument::Follow() {
  // Mostly another program appended lines: only they are read into the list.
  if (FollowGrowth()) return;
  HeldContents held;
  const FileState state = CompareWithFile(&held);
  if (state == FileState::kSame) followed_ = {held, base_.Syncs()};
  if (state != FileState::kChanged) return;
  std::string bytes;
  // A file gone for a moment (being replaced) or unreadable leaves the list.
  if (!files_.ReadFile(path_, bytes).ok) return;
  held = ContentHash::Of(bytes);
  list_.Clear();
  SplitHostsFile(std::move(bytes), list_);
  list_.NotifyAppended(0);
  base_.Synced(list_.Count());
  followed_ = {held, base_.Syncs()};
}

bool HostsDocument::FollowGrowth() {
  // Sound however the file was changed: the whole of what the list followed
  // is hashed again, only the splitting and storing of its lines is spared.
  // A file without LF is split at CR, which more bytes may change: read whole.
  const HeldContents was = followed_.held;
  if (!was.exists || was.size == 0 || followed_.syncs != base_.Syncs()) return false;
  ContentHash hash;
  uint64_t at = 0;
  bool start_same = false;  // the file starts with the bytes followed
  bool any_lf = false;      // among them
  // The bytes after the last LF of the bytes followed, which the last line
  // read from them holds, and then the bytes after them.
  std::string rest;
  std::size_t reopened = 0;  // bytes of rest that the list's last line was read from
  const IoResult read = files_.ReadPieces(path_, [&](std::string_view piece) {
    if (at < was.size) {
      const std::string_view old = piece.substr(
          0, static_cast<std::size_t>(std::min<uint64_t>(piece.size(), was.size - at)));
      hash.Update(old);
      at += old.size();
      if (const std::size_t lf = old.rfind('\n'); lf != std::string_view::npos) {
        any_lf = true;
        rest.assign(old.substr(lf + 1));
      } else {
        rest.append(old);
      }
      piece.remove_prefix(old.size());
      if (at < was.size) return true;
      start_same = hash.Value() == was.hash;
      if (!start_same || !any_lf) return false;
      reopened = rest.size();
    }
    hash.Update(piece);
    at += piece.size();
    rest.append(piece);
    return true;
  });
  if (!read.ok || !start_same || !any_lf || at < was.size) return false;
  if (at == was.size) return true;  // unchanged

  // The lines of the new bytes, the last line read before taken up again
  // where it had no line end, as a read of the whole file splits them (its
  // first line end, and so the list's line ends, lies among the old bytes).
  if (reopened > 0) {
    if (list_.Empty()) return false;
    list_.Remove(list_.Count() - 1);
  }
  const std::size_t first = list_.Count();
  ForEachHostsLineIn(rest, true, [this](std::string_view text, LineEnd end) {
    list_.AppendLineQuietly(text, end);
  });
  list_.NotifyAppended(first);
  base_.Synced(list_.Count());
  followed_ = {hash.Held(), base_.Syncs()};
  return true;
}

HostsDocument::FileState HostsDocument::CompareWithFile(HeldContents* held) {
  // A piece at a time: a large file need not be held twice.
  const FileStamp before = files_.Stamp(path_);
  std::size_t lines = 0;
  bool same = true;
  HostsLineReader reader([&](std::string_view text, LineEnd end) {
    same = lines < base_.Count() && base_.LineIs(list_, lines, {text, end});
    ++lines;
    return same;
  });
  ContentHash hash;
  const IoResult read = files_.ReadPieces(path_, [&](std::string_view piece) {
    hash.Update(piece);
    return reader.Feed(piece);
  });
  if (!read.ok) {
    if (held != nullptr) *held = {};  // missing; else unreadable, and not used
    return files_.FindFileName(path_).empty() ? FileState::kMissing : FileState::kUnreadable;
  }
  if (!same || !reader.Finish() || lines != base_.Count()) return FileState::kChanged;
  if (held != nullptr) {
    *held = hash.Held();
    // A file that stood still while it was read is known by its stamp.
    if (const FileStamp after = files_.Stamp(path_); after == before) held->stamp = after;
  }
  list_.SetNewLineEnd(reader.first_end());
  return FileState::kSame;
}

// ---------------------------------------------------------------------------
// Changes of the list that a write carries over.

void HostsDocument::RemoveEntry(std::size_t index) {
  base_.BeforeRemove(list_, index);
  list_.Remove(index);
}

void HostsDocument::ReplaceEntry(std::size_t index, std::string_view text) {
  base_.BeforeReplace(list_);
  list_.Replace(index, text);
}

// ---------------------------------------------------------------------------
// Writing.

HostsDocument::Written HostsDocument::WriteEntries(const HeldContents* made_from) {
  const LineEnd usual = list_.NewLineEnd();
  EntriesSource source(list_, usual, made_from);
  const Written written = WriteFrom(source);
  // The list holds the lines as written.
  if (written == Written::kDone) list_.SettleLineEnds(usual);
  return written;
}

HostsDocument::Written HostsDocument::WriteFrom(ByteSource& source) {
  const IoResult result = Replace(path_, source, true);
  if (result.ok) {
    // What this program wrote itself: no other program's change to wait out.
    written_stamp_ = files_.Stamp(path_);
    return Written::kDone;
  }
  if (result.changed_meanwhile) return Written::kChangedMeanwhile;
  if (result.busy) return Written::kBusy;
  reason_ = result.reason;
  return Written::kFailed;
}

IoResult HostsDocument::Replace(const std::string& path, ByteSource& source,
                                bool changes_contents) {
  if (changes_contents && backups_ != nullptr) {
    const IoResult kept = backups_->BeforeWrite(files_, path, source);
    backup_missed_ = kept.ok ? std::string() : kept.reason;
  }
  return files_.ReplaceFileFrom(path, source);
}

HostsDocument::WriteOutcome HostsDocument::Write(const WriteWait& wait) {
  // Another program that changes the file while it is merged, written or
  // waited for (the rights) makes the write compare and merge again, once
  // the file has stood still for a moment (the rights given are kept for a
  // while, so the user is not asked again). A file that never stands still
  // is not written: nothing of the other program's may be lost.
  backup_missed_.clear();
  bool shown = false;  // the window says that the write waits
  const auto done = [&](WriteOutcome outcome) {
    if (shown) wait.waiting(false);
    return outcome;
  };
  const int64_t started = files_.ClockNs();
  for (int tries = 1;; ++tries) {
    merged_ = false;
    merge_told_ = false;
    const Written written = WriteOnce();
    if (written == Written::kDone) {
      return done({merged_ ? WriteOutcome::kMerged : WriteOutcome::kDone, merge_told_, {}});
    }
    if (written == Written::kFollowed) return done({WriteOutcome::kFollowed, false, {}});
    if (written == Written::kFailed) return done({WriteOutcome::kFailed, false, reason_});
    if (written == Written::kBusy) return done({WriteOutcome::kBusy, false, {}});
    if (tries == kMaxWriteTries || files_.ClockNs() - started >= kMaxWriteWaitNs ||
        !WaitUntilFileStill(started, wait, shown)) {
      return done({WriteOutcome::kChangedMeanwhile, false, {}});
    }
  }
}

bool HostsDocument::FileStill() {
  const FileStamp now = files_.Stamp(path_);
  if (!now.known || now == written_stamp_) return true;
  const int64_t clock = files_.ClockNs();
  if (clock == 0) return true;  // no clock to tell by
  const int64_t age = clock - now.modified_ns;
  // A time set ahead by hand says nothing of a change under way.
  return age >= kStillNs || age < -kStillNs;
}

bool HostsDocument::WaitUntilFileStill(int64_t started, const WriteWait& wait, bool& shown) {
  const auto stopped = [&wait] { return wait.stop && wait.stop(); };
  if (stopped()) return false;
  if (!shown && wait.waiting && !FileStill()) {
    wait.waiting(true);
    shown = true;
  }
  bool gave_up = false;
  loop_.WaitUntil([&] {
    if (FileStill()) return true;
    gave_up = stopped() || files_.ClockNs() - started >= kMaxWriteWaitNs;
    return gave_up;
  });
  return !gave_up;
}

HostsDocument::Written HostsDocument::WriteOnce() {
  // The file as it is now, compared with what the list last agreed with.
  // Missing or unreadable, it holds nothing of another program's to keep.
  HeldContents held;
  const FileState state = CompareWithFile(&held);
  if (state != FileState::kChanged) {
    const bool known = state == FileState::kSame || state == FileState::kMissing;
    const Written written = WriteEntries(known ? &held : nullptr);
    if (written == Written::kDone) base_.Synced(list_.Count());
    return written;
  }
  // Another program changed it: its write may still be under way (a file
  // streamed in place); the merge waits until it has stood still.
  if (!FileStill()) return Written::kChangedMeanwhile;
  if (!Edited()) {
    // Nothing of the user's to carry over: the list takes the file as the
    // other program left it, and nothing need be written.
    const uint64_t syncs = base_.Syncs();
    Follow();
    if (base_.Syncs() != syncs) return Written::kFollowed;
  }
  return MergeAndWrite();
}

HostsDocument::Written HostsDocument::MergeAndWrite() {
  // The file is read a piece at a time, twice (its lines' hashes, then the
  // lines where it differs from the base): a large file is never held whole
  // beside the list. The second read must find what the first did.
  const FileStamp before = files_.Stamp(path_);
  HeldContents held;
  bool first_read = true;
  bool read_failed = false;
  LineEnd file_first_end = LineEnd::kNone;
  const auto read_lines = [&](const std::function<void(HostsLine)>& line) {
    ContentHash hash;
    HostsLineReader reader([&line](std::string_view text, LineEnd end) {
      line({text, end});
      return true;
    });
    const IoResult read = files_.ReadPieces(path_, [&](std::string_view piece) {
      hash.Update(piece);
      return reader.Feed(piece);
    });
    if (!read.ok) {
      read_failed = true;
      return false;
    }
    reader.Finish();
    if (!first_read) return hash.Held() == held;
    first_read = false;
    held = hash.Held();
    file_first_end = reader.first_end();
    return true;
  };
  std::vector<std::string_view> appended;
  for (std::size_t i = base_.InList(); i < list_.Count(); ++i) {
    appended.push_back(list_.View(i));
  }
  FileMerge merge;
  if (!MergeHostsFile(
          base_.Count(), [this](std::size_t i) { return base_.HashOf(list_, i); },
          [this](std::size_t i) { return base_.OurOf(list_, i); }, appended, read_lines, merge)) {
    if (!read_failed) return Written::kChangedMeanwhile;
    // Gone or unreadable since the comparison: nothing of another program's
    // can be kept; the list is written as it stands.
    const Written written = WriteEntries(nullptr);
    if (written == Written::kDone) base_.Synced(list_.Count());
    return written;
  }
  if (files_.Stamp(path_) == before) held.stamp = before;
  // A merge the user has been told of already (the aside file's) and that
  // nothing changed since needs no second word.
  const bool told = told_merge_.exists && held == told_merge_;

  // The merged file: the list's entries where base and file still agree at
  // their start and end, the merged lines between, then the user's appended
  // entries that the file does not hold already.
  EntryList middle;
  for (std::size_t k = 0; k < merge.appended_from; ++k) {
    middle.AppendLineQuietly(merge.middle[k].text, merge.middle[k].end);
  }
  std::vector<bool> keep_appended(appended.size(), false);
  for (std::size_t k = merge.appended_from, a = 0; k < merge.middle.size(); ++k) {
    while (a < appended.size() && appended[a].data() != merge.middle[k].text.data()) ++a;
    if (a < appended.size()) keep_appended[a++] = true;
  }
  const std::size_t in_list = base_.InList();
  const std::size_t middle_from = base_.ListIndexOf(merge.start);
  const std::size_t middle_to = base_.ListIndexOf(base_.Count() - merge.end);
  std::vector<EntriesSource::Span> spans{{&list_, 0, middle_from},
                                         {&middle, 0, middle.Count()},
                                         {&list_, middle_to, in_list - middle_to}};
  for (std::size_t a = 0; a < appended.size(); ++a) {
    if (keep_appended[a]) spans.push_back({&list_, in_list + a, 1});
  }
  // The file's usual line end as it is now; the user's appended entries keep
  // theirs.
  const LineEnd usual = file_first_end != LineEnd::kNone ? file_first_end : list_.NewLineEnd();
  EntriesSource source(std::move(spans), usual, &held);
  const Written written = WriteFrom(source);
  if (written != Written::kDone) return written;

  // The list shows the file as written.
  for (std::size_t a = appended.size(); a-- > 0;) {
    if (!keep_appended[a]) list_.Remove(in_list + a);
  }
  list_.Splice(middle_from, middle_to - middle_from, middle);
  list_.SetNewLineEnd(usual);
  list_.SettleLineEnds(usual);
  base_.Synced(list_.Count());
  merged_ = true;
  merge_told_ = told;
  return Written::kDone;
}

}  // namespace tarvolin::core
