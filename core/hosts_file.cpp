// Reading, writing and locating the hosts file; refresh, save and the two
// ways the program ends.
//
// The hosts file is the system's own, so it is read line by line and written
// back whole (core/hosts_text.h): a read followed by a save changes nothing
// but the fill of each line. Another program's changes made meanwhile are
// merged with the user's (core/hosts_merge.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/content_hash.h"
#include "core/hosts_lines.h"
#include "core/hosts_merge.h"
#include "core/hosts_text.h"
#include "core/main_core.h"

namespace tarvolin::core {

namespace {

constexpr std::string_view kAskToSave =
    "You have made changes that have not been saved yet, if you wish to save them now press Yes "
    "or press No to ignor the changes.";

constexpr const char* kMergedWithOthers =
    "The hosts file had been changed by another program since Tarvolin last read it. Both sets "
    "of changes were kept: the other program's lines and yours. The list now shows the file as "
    "it was saved.";

}  // namespace

// ---------------------------------------------------------------------------
// The hosts file over a run.

void MainCore::LocateHostsFile() {
  std::string directory = s_.files->WindowsDirectory();
  if (const std::size_t nul = directory.find('\0'); nul != std::string::npos) directory.resize(nul);
  hosts_path_ = std::string(TrimBlanks(directory));

  const std::string candidate = hosts_path_ + "\\hosts";
  std::string found = s_.files->FindFileName(candidate);
  for (char& ch : found) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  if (found == "hosts") {
    hosts_path_ = kHostsPath;
    return;
  }
  // Only when nothing is there: an existing file is never emptied. A failed
  // creation shows up when the file is read.
  s_.files->CreateIfMissing(candidate);
  hosts_path_ = candidate;
}

// ---------------------------------------------------------------------------
// Reading.

HeldContents MainCore::LoadHostsFile() {
  std::string bytes;
  if (!s_.files->ReadFile(hosts_path_, bytes).ok) {
    c_.messages->Show("The hosts file could not be found", kMbOkCritical, "0");
    return {};
  }
  const HeldContents held = ContentHash::Of(bytes);
  // One notice for the whole file.
  const std::size_t first = hosts_.Count();
  hosts_crlf_ = SplitHostsFile(std::move(bytes), hosts_);
  hosts_.NotifyAppended(first);
  return held;
}

void MainCore::ReadHostsFile() {
  const bool empty = hosts_.Empty();
  bool crlf = false;
  HeldContents held;
  if (empty && s_.ahead != nullptr && s_.ahead->Take(hosts_path_, hosts_, crlf, held)) {
    hosts_crlf_ = crlf;
    hosts_.NotifyAppended(0);
  } else {
    held = LoadHostsFile();
  }
  base_.Synced(hosts_.Count());
  // Read into an empty list, the list holds just the file's lines: an
  // append to the file is then followed without reading it all again.
  if (empty && held.exists) followed_ = {held, base_.Syncs()};
}

void MainCore::HostsFileChanged() {
  // The list follows the file only while it holds nothing of the user's
  // that the file does not, and while nothing works on it.
  if (Busy()) {
    follow_pending_ = true;
    return;
  }
  if (ending_ || c_.list2->IsVisible() || ListEdited()) return;
  FollowFile();
}

void MainCore::FollowFile() {
  // Mostly another program appended lines: only they are read into the list.
  if (FollowGrowth()) return;
  HeldContents held;
  const FileState state = CompareWithFile(&held);
  if (state == FileState::kSame) followed_ = {held, base_.Syncs()};
  if (state != FileState::kChanged) return;
  std::string bytes;
  // A file gone for a moment (being replaced) or unreadable leaves the list.
  if (!s_.files->ReadFile(hosts_path_, bytes).ok) return;
  held = ContentHash::Of(bytes);
  hosts_.Clear();
  hosts_crlf_ = SplitHostsFile(std::move(bytes), hosts_);
  hosts_.NotifyAppended(0);
  base_.Synced(hosts_.Count());
  followed_ = {held, base_.Syncs()};
}

bool MainCore::FollowGrowth() {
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
  const IoResult read = s_.files->ReadPieces(hosts_path_, [&](std::string_view piece) {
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
    if (hosts_.Empty()) return false;
    hosts_.Remove(hosts_.Count() - 1);
  }
  const std::size_t first = hosts_.Count();
  ForEachHostsLineIn(rest, true,
                     [this](std::string_view text) { hosts_.AppendFilledQuietly(text); });
  hosts_.NotifyAppended(first);
  base_.Synced(hosts_.Count());
  followed_ = {hash.Held(), base_.Syncs()};
  return true;
}

MainCore::FileState MainCore::CompareWithFile(HeldContents* held) {
  // A piece at a time: a large file need not be held twice.
  const FileStamp before = s_.files->Stamp(hosts_path_);
  std::size_t lines = 0;
  bool same = true;
  HostsLineReader reader([&](std::string_view line) {
    same = lines < base_.Count() && base_.LineIs(hosts_, lines, line);
    ++lines;
    return same;
  });
  ContentHash hash;
  const IoResult read = s_.files->ReadPieces(hosts_path_, [&](std::string_view piece) {
    hash.Update(piece);
    return reader.Feed(piece);
  });
  if (!read.ok) {
    if (held != nullptr) *held = {};  // missing; else unreadable, and not used
    return s_.files->FindFileName(hosts_path_).empty() ? FileState::kMissing
                                                       : FileState::kUnreadable;
  }
  if (!same || !reader.Finish() || lines != base_.Count()) return FileState::kChanged;
  if (held != nullptr) {
    *held = hash.Held();
    // A file that stood still while it was read is known by its stamp.
    if (const FileStamp after = s_.files->Stamp(hosts_path_); after == before) held->stamp = after;
  }
  // The same lines; their ends are the file's own.
  if (reader.any_line_end()) hosts_crlf_ = reader.crlf();
  return FileState::kSame;
}

// ---------------------------------------------------------------------------
// Changes of the list that a write carries over.

void MainCore::RemoveEntry(std::size_t index) {
  base_.BeforeRemove(hosts_, index);
  hosts_.Remove(index);
}

void MainCore::ReplaceEntry(std::size_t index, std::string_view text) {
  base_.BeforeReplace(hosts_);
  hosts_.Replace(index, text);
}

// ---------------------------------------------------------------------------
// Writing.

MainCore::Written MainCore::WriteEntries(const EntryList& list, bool crlf,
                                         const HeldContents* made_from) {
  EntriesSource source(list, crlf, made_from);
  return WriteFrom(source);
}

MainCore::Written MainCore::WriteFrom(ByteSource& source) {
  if (s_.backups != nullptr)
    s_.backups->BeforeWrite(*s_.files, hosts_path_, source,
                            [this](const std::string& t) { Message(t, kMbOkExclamation); });
  const IoResult result = s_.files->ReplaceFileFrom(hosts_path_, source);
  if (result.ok) {
    // What this program wrote itself: no other program's change to wait out.
    written_stamp_ = s_.files->Stamp(hosts_path_);
    return Written::kDone;
  }
  if (result.changed_meanwhile) return Written::kChangedMeanwhile;
  Message("The hosts file " + s_.files->NativePath(hosts_path_) +
              " could not be saved: " + result.reason,
          kMbOkCritical);
  return Written::kFailed;
}

bool MainCore::WriteListToFile() {
  // Nothing may change the list while the file is written: the write may
  // wait for the user to give the rights for it.
  BusyScope busy(*this);
  WritingScope writing(writing_);
  // Another program that changes the file while it is merged, written or
  // waited for (the rights) makes the write compare and merge again, once
  // the file has stood still for a moment (the rights given are kept for a
  // while, so the user is not asked again). A file that never stands still
  // is not written: nothing of the other program's may be lost.
  const int64_t started = s_.files->ClockNs();
  for (int tries = 1;; ++tries) {
    const Written written = WriteListOnce();
    if (written != Written::kChangedMeanwhile) return written == Written::kDone;
    if (tries == kMaxWriteTries || s_.files->ClockNs() - started >= kMaxWriteWaitNs ||
        !WaitUntilFileStill(started)) {
      Message("The hosts file " + s_.files->NativePath(hosts_path_) +
                  " could not be saved: another program kept changing it. Your changes are "
                  "still in the list; save them again in a moment.",
              kMbOkCritical);
      return false;
    }
  }
}

bool MainCore::FileStill() {
  const FileStamp now = s_.files->Stamp(hosts_path_);
  if (!now.known || now == written_stamp_) return true;
  const int64_t clock = s_.files->ClockNs();
  if (clock == 0) return true;  // no clock to tell by
  const int64_t age = clock - now.modified_ns;
  // A time set ahead by hand says nothing of a change under way.
  return age >= kStillNs || age < -kStillNs;
}

bool MainCore::WaitUntilFileStill(int64_t started) {
  bool gave_up = false;
  s_.loop->WaitUntil([&] {
    if (FileStill()) return true;
    gave_up = s_.files->ClockNs() - started >= kMaxWriteWaitNs;
    return gave_up;
  });
  return !gave_up;
}

MainCore::Written MainCore::WriteListOnce() {
  // The file as it is now, compared with what the list last agreed with.
  // Missing or unreadable, it holds nothing of another program's to keep.
  HeldContents held;
  const FileState state = CompareWithFile(&held);
  if (state != FileState::kChanged) {
    const bool known = state == FileState::kSame || state == FileState::kMissing;
    const Written written = WriteEntries(hosts_, hosts_crlf_, known ? &held : nullptr);
    if (written == Written::kDone) base_.Synced(hosts_.Count());
    return written;
  }
  // Another program changed it: its write may still be under way (a file
  // streamed in place); the merge waits until it has stood still.
  if (!FileStill()) return Written::kChangedMeanwhile;
  return MergeAndWrite();
}

MainCore::Written MainCore::MergeAndWrite() {
  // The file is read a piece at a time, twice (its lines' hashes, then the
  // lines where it differs from the base): a large file is never held whole
  // beside the list. The second read must find what the first did.
  const FileStamp before = s_.files->Stamp(hosts_path_);
  HeldContents held;
  bool first_read = true;
  bool read_failed = false;
  bool file_crlf = false;
  bool file_line_end = false;
  const auto read_lines = [&](const std::function<void(std::string_view)>& line) {
    ContentHash hash;
    HostsLineReader reader([&line](std::string_view text) {
      line(text);
      return true;
    });
    const IoResult read = s_.files->ReadPieces(hosts_path_, [&](std::string_view piece) {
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
    file_crlf = reader.crlf();
    file_line_end = reader.any_line_end();
    return true;
  };
  std::vector<std::string_view> appended;
  for (std::size_t i = base_.InList(); i < hosts_.Count(); ++i) {
    appended.push_back(hosts_.Unfilled(i));
  }
  FileMerge merge;
  if (!MergeHostsFile(
          base_.Count(), [this](std::size_t i) { return base_.HashOf(hosts_, i); },
          [this](std::size_t i) { return base_.OurOf(hosts_, i); }, appended, read_lines, merge)) {
    if (!read_failed) return Written::kChangedMeanwhile;
    // Gone or unreadable since the comparison: nothing of another program's
    // can be kept; the list is written as it stands.
    const Written written = WriteEntries(hosts_, hosts_crlf_, nullptr);
    if (written == Written::kDone) base_.Synced(hosts_.Count());
    return written;
  }
  if (s_.files->Stamp(hosts_path_) == before) held.stamp = before;
  // A merge the user has been told of already (the aside file's) and that
  // nothing changed since needs no second word.
  const bool told = told_merge_.exists && held == told_merge_;

  // The merged file: the list's entries where base and file still agree at
  // their start and end, the merged lines between, then the user's appended
  // entries that the file does not hold already.
  EntryList middle;
  for (std::size_t k = 0; k < merge.appended_from; ++k) {
    const MergedLine& line = merge.middle[k];
    if (line.from_list) {
      middle.Append(line.text);
    } else {
      middle.AppendFilledQuietly(line.text);
    }
  }
  std::vector<bool> keep_appended(appended.size(), false);
  for (std::size_t k = merge.appended_from, a = 0; k < merge.middle.size(); ++k) {
    while (a < appended.size() && appended[a].data() != merge.middle[k].text.data()) ++a;
    if (a < appended.size()) keep_appended[a++] = true;
  }
  const std::size_t in_list = base_.InList();
  const std::size_t middle_from = base_.ListIndexOf(merge.start);
  const std::size_t middle_to = base_.ListIndexOf(base_.Count() - merge.end);
  std::vector<EntriesSource::Span> spans{{&hosts_, 0, middle_from},
                                         {&middle, 0, middle.Count()},
                                         {&hosts_, middle_to, in_list - middle_to}};
  for (std::size_t a = 0; a < appended.size(); ++a) {
    if (keep_appended[a]) spans.push_back({&hosts_, in_list + a, 1});
  }
  const bool crlf = file_line_end ? file_crlf : hosts_crlf_;
  EntriesSource source(std::move(spans), crlf, &held);
  const Written written = WriteFrom(source);
  if (written != Written::kDone) return written;

  // The list shows the file as written.
  for (std::size_t a = appended.size(); a-- > 0;) {
    if (!keep_appended[a]) hosts_.Remove(in_list + a);
  }
  hosts_.Splice(middle_from, middle_to - middle_from, middle);
  hosts_crlf_ = crlf;
  base_.Synced(hosts_.Count());
  if (!told) Message(kMergedWithOthers, kMbOkInformation);
  return Written::kDone;
}

// ---------------------------------------------------------------------------
// Refresh, save, exit.

void MainCore::RefreshList() {
  // Refused while a loop runs: it works on the list and the file.
  if (Busy()) return;
  c_.list2->SetVisible(false);
  c_.list1->SetVisible(true);
  c_.frame1->SetCaption(kCaptionHosts);
  c_.go->SetEnabled(true);
  hosts_.Clear();
  ReadHostsFile();
}

void MainCore::SaveList() {
  if (Busy()) return;
  if (WriteListToFile()) saved_ = 0;
}

bool MainCore::ConfirmSaveOnExit() {
  // An ending that nobody confirmed writes nothing.
  if (saved_ != 1 || quiet_) return true;
  if (c_.messages->Show(std::string(kAskToSave), kMbYesNoQuestion, kAppTitle) == kIdYes) {
    if (quiet_) return true;  // a signal ended the program while it asked
    // A failed save has shown its reason; the changes stay in the window.
    return WriteListToFile();
  }
  return true;
}

void MainCore::ExitProgram() {
  if (ending_) return;
  if (EndMustWait()) {
    // A change of the hosts file waits for the user's rights; the exit
    // follows it.
    StopForEnd();
    pending_end_ = PendingEnd::kExit;
    return;
  }
  EndNow(true, false);
}

bool MainCore::CloseFrame() {
  if (ending_) return false;
  if (EndMustWait()) {
    StopForEnd();
    pending_end_ = PendingEnd::kFrameClose;
    return false;
  }
  return EndAfterFrameClose();
}

bool MainCore::EndAfterFrameClose() { return EndNow(true, true); }

void MainCore::StopForEnd() {
  if (Busy()) stop_requested_ = 1;
  s_.network->AbandonLookups(true);
}

bool MainCore::EndNow(bool ask, bool help_quit) {
  ending_ = true;
  // A running loop leaves at once when this returns: it waits for no
  // look-up, and does none of its end steps.
  StopForEnd();
  // The hosts file is whole before anything else: a Yes then writes over
  // the user's own file, not over the run's reduced one.
  RecoverAsideFile();
  SettleVerifyAnswers();
  if (ask && !ConfirmSaveOnExit()) {
    ending_ = false;
    s_.network->AbandonLookups(false);
    return false;
  }
  if (help_quit) s_.shell->HelpQuit();
  s_.shell->EndProgram();
  return true;
}

void MainCore::EndOnSignal() {
  quiet_ = true;
  StopForEnd();
  if (EndMustWait()) {
    pending_end_ = PendingEnd::kSignal;
    return;
  }
  // An exit already under way has put the file back.
  if (!ending_) {
    ending_ = true;
    RecoverAsideFile();
    SettleVerifyAnswers();
  }
  s_.shell->EndProgram();
}

void MainCore::RecoverAtProcessEnd() {
  // A change through the rights helper is under way: what it leaves is for
  // the last resort of platform/program_end.h and the next start-up.
  if (EndMustWait()) return;
  quiet_ = true;
  ending_ = true;
  s_.network->AbandonLookups(true);
  RecoverAsideFile();
}

}  // namespace tarvolin::core
