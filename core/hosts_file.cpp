// Reading, writing and locating the hosts file; refresh, save and the two
// ways the program ends.
//
// The hosts file is the system's own, so it is read line by line and written
// back whole (core/hosts_text.h): a read followed by a save changes nothing
// but the fill of each line. Another program's changes made meanwhile are
// merged with the user's (core/hosts_merge.h).
#include <cstddef>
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

// Counts a change of the hosts file under way: the list must not change
// meanwhile, since the change may wait for the user.
class WritingScope {
 public:
  explicit WritingScope(int& writing) : writing_(writing) { ++writing_; }
  ~WritingScope() { --writing_; }
  WritingScope(const WritingScope&) = delete;
  WritingScope& operator=(const WritingScope&) = delete;

 private:
  int& writing_;
};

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

void MainCore::LoadHostsFile() {
  std::string bytes;
  if (!s_.files->ReadFile(hosts_path_, bytes).ok) {
    c_.messages->Show("The hosts file could not be found", kMbOkCritical, "0");
    return;
  }
  // One notice for the whole file.
  const std::size_t first = hosts_.Count();
  hosts_crlf_ = SplitHostsFile(std::move(bytes), hosts_);
  hosts_.NotifyAppended(first);
}

void MainCore::ReadHostsFile() {
  bool crlf = false;
  if (hosts_.Empty() && s_.ahead != nullptr && s_.ahead->Take(hosts_path_, hosts_, crlf)) {
    hosts_crlf_ = crlf;
    hosts_.NotifyAppended(0);
  } else {
    LoadHostsFile();
  }
  base_.Synced(hosts_.Count());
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
  if (CompareWithFile() != FileState::kChanged) return;
  std::string bytes;
  // A file gone for a moment (being replaced) or unreadable leaves the list.
  if (!s_.files->ReadFile(hosts_path_, bytes).ok) return;
  hosts_.Clear();
  hosts_crlf_ = SplitHostsFile(std::move(bytes), hosts_);
  hosts_.NotifyAppended(0);
  base_.Synced(hosts_.Count());
}

MainCore::FileState MainCore::CompareWithFile(HeldContents* held) {
  // A piece at a time: a large file need not be held twice.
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
  if (held != nullptr) *held = hash.Held();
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
                                         const HeldContents* made_from, bool last_try) {
  EntriesSource source(list, crlf, made_from);
  const IoResult result = s_.files->ReplaceFileFrom(hosts_path_, source);
  if (result.ok) return Written::kDone;
  if (result.changed_meanwhile && !last_try) return Written::kChangedMeanwhile;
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
  // A write that waited for the rights may find that another program changed
  // the file meanwhile: then it is compared and merged again (the rights
  // given are kept for a while, so the user is not asked again).
  constexpr int kTries = 3;
  for (int tries = 1;; ++tries) {
    const Written written = WriteListOnce(tries == kTries);
    if (written != Written::kChangedMeanwhile) return written == Written::kDone;
  }
}

MainCore::Written MainCore::WriteListOnce(bool last_try) {
  // The file as it is now, compared with what the list last agreed with.
  // Missing or unreadable, it holds nothing of another program's to keep.
  HeldContents held;
  const FileState state = CompareWithFile(&held);
  std::string bytes;
  if (state != FileState::kChanged || !s_.files->ReadFile(hosts_path_, bytes).ok) {
    const bool known = state == FileState::kSame || state == FileState::kMissing;
    const Written written = WriteEntries(hosts_, hosts_crlf_, known ? &held : nullptr, last_try);
    if (written == Written::kDone) base_.Synced(hosts_.Count());
    return written;
  }

  // Another program changed the file: its changes and the user's are merged.
  held = ContentHash::Of(bytes);
  EntryList merged;
  const std::string_view file = merged.KeepReadBytes(std::move(bytes));
  bool file_crlf = false;
  const std::vector<std::string_view> theirs = HostsLines(file, file_crlf);
  const std::vector<uint64_t> base = base_.Hashes(hosts_);
  const std::vector<OurLine> ours = base_.Ours(hosts_);
  std::vector<std::string_view> appended;
  for (std::size_t i = base_.InList(); i < hosts_.Count(); ++i) {
    appended.push_back(hosts_.Unfilled(i));
  }
  const std::vector<MergedLine> lines = MergeHostsLines({&base, &ours, &appended, &theirs});
  merged.Reserve(lines.size(), 0);
  for (const MergedLine& line : lines) {
    if (line.from_list) {
      merged.Append(line.text);
    } else {
      merged.AppendFilledQuietly(line.text);
    }
  }
  const bool crlf = HasLineEnd(file) ? file_crlf : hosts_crlf_;
  const Written written = WriteEntries(merged, crlf, &held, last_try);
  if (written != Written::kDone) return written;

  hosts_.Clear();
  hosts_.TakeEntries(merged);
  hosts_.NotifyAppended(0);
  hosts_crlf_ = crlf;
  base_.Synced(hosts_.Count());
  Message(kMergedWithOthers, kMbOkInformation);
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
