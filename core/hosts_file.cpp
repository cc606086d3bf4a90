// Reading, writing and locating the hosts file; refresh, save and the two
// ways the program ends.
//
// The hosts file is the system's own, so it is read line by line and written
// back whole: every line becomes one entry (its leading blanks and tabs
// dropped, filled with blanks to 52 characters, never cut), and a read
// followed by a save changes nothing else. Bytes pass through unchanged.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/content_hash.h"
#include "core/hosts_lines.h"
#include "core/hosts_merge.h"
#include "core/main_core.h"

namespace tarvolin::core {

namespace {

// The length of the line end at pos (CR LF, LF or CR alone), 0 when none.
std::size_t LineEndLength(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  if (text[pos] == '\n') return 1;
  if (text[pos] == '\r') return (pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
  return 0;
}

constexpr std::string_view kAskToSave =
    "You have made changes that have not been saved yet, if you wish to save them now press Yes "
    "or press No to ignor the changes.";

}  // namespace

// ---------------------------------------------------------------------------
// The field reader (bookmark files).

std::string_view FieldReader::ReadField() {
  // Blanks and tabs before the field are skipped; never past a line end.
  while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;

  // Where the line that pos_ is on ends (its CR or LF, or the text's end),
  // found once per line.
  if (pos_ >= text_.size()) {
    line_end_ = text_.size();
  } else if (line_end_ < pos_ || line_end_ == kUnknown) {
    const char* const text = text_.data();
    const std::size_t rest = text_.size() - pos_;
    const void* lf = std::memchr(text + pos_, '\n', rest);
    const std::size_t lf_at =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text) : text_.size();
    const void* cr = std::memchr(text + pos_, '\r', lf_at - pos_);
    line_end_ = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - text) : lf_at;
  }
  // The first stop character at or after from on this line, or the line's end.
  const auto find = [this](char stop, std::size_t from) {
    if (from >= line_end_) return line_end_;
    const void* at = std::memchr(text_.data() + from, stop, line_end_ - from);
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text_.data()) : line_end_;
  };

  std::string_view field;
  std::size_t next;  // where the comma or line end that ends the field stands
  if (pos_ < text_.size() && text_[pos_] == '"') {
    // A quoted field ends at its closing quote; a quote without a partner on
    // its line ends at the line end. What follows a closing quote up to the
    // next comma or line end belongs to no field and is dropped.
    const std::size_t open = pos_ + 1;
    const std::size_t close = find('"', open);
    field = text_.substr(open, close - open);
    next = (close < text_.size() && text_[close] == '"') ? find(',', close + 1) : close;
  } else {
    next = find(',', pos_);
    field = text_.substr(pos_, next - pos_);
  }

  // Consume the comma or the line end with the field; the end of the text
  // ends the last field as a line end would.
  if (next < text_.size()) {
    pos_ = next + (text_[next] == ',' ? 1 : LineEndLength(text_, next));
  } else {
    pos_ = text_.size();
  }
  return field;
}

// ---------------------------------------------------------------------------
// Lines, entries.

std::vector<std::string> ParseHostsFile(std::string_view bytes, bool& crlf) {
  std::vector<std::string> entries;
  crlf = ForEachHostsLine(bytes, [&entries](std::string_view text) {
    std::string entry(text);
    if (entry.size() < kReadEntryWidth) entry.append(kReadEntryWidth - entry.size(), ' ');
    entries.push_back(std::move(entry));
  });
  return entries;
}

SplitResult SplitEntry(std::string_view entry) {
  const std::size_t blank = entry.find(' ');
  if (blank == std::string_view::npos) return {"", std::string(TrimBlanks(entry))};
  return {std::string(TrimBlanks(entry.substr(0, blank + 1))),
          std::string(TrimBlanks(entry.substr(blank + 1)))};
}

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

bool SplitHostsFile(std::string bytes, EntryList& list) {
  // Straight into the list; the list keeps the file's bytes rather than a
  // copy of every line.
  list.Reserve(bytes.size() / 16 + 1, 0);
  const std::string_view kept = list.KeepReadBytes(std::move(bytes));
  return ForEachHostsLine(kept, [&list](std::string_view text) { list.AppendFilledQuietly(text); });
}

namespace {

// The lines of a hosts file's bytes as the list reads them. Sets crlf when
// the first line end is CR LF.
std::vector<std::string_view> HostsLines(std::string_view bytes, bool& crlf) {
  std::vector<std::string_view> lines;
  crlf = ForEachHostsLine(bytes, [&lines](std::string_view text) { lines.push_back(text); });
  return lines;
}

// Whether the bytes hold a line end at all: a file without one keeps the
// line ends the list had.
bool HasLineEnd(std::string_view bytes) {
  return bytes.find_first_of("\r\n") != std::string_view::npos;
}

// The entries of a list as the bytes of a hosts file, handed over a piece of
// about a megabyte at a time.
class EntriesSource : public ByteSource {
 public:
  EntriesSource(const EntryList& list, bool crlf, const HeldContents* made_from = nullptr)
      : list_(list), line_end_(crlf ? "\r\n" : "\n"), made_from_(made_from) {
    for (std::size_t i = 0; i < list.Count(); ++i) size_ += list.LengthAt(i) + LineEnd(i).size();
  }
  const HeldContents* MadeFrom() const override { return made_from_; }
  std::size_t Size() const override { return size_; }
  void Rewind() override { next_ = 0; }
  bool Next(std::string_view& piece) override {
    buffer_.clear();
    while (next_ < list_.Count() && buffer_.size() < kPiece) {
      list_.AppendTextTo(next_, buffer_);
      buffer_.append(LineEnd(next_));
      ++next_;
    }
    if (buffer_.empty()) return false;
    piece = buffer_;
    return true;
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{1} << 20;
  // A line that ends with a CR of its own keeps it: with a LF alone after
  // it, the next read would take the pair for a line end.
  std::string_view LineEnd(std::size_t i) const {
    const std::string_view text = list_.Unfilled(i);
    const bool own_cr = list_.LengthAt(i) == text.size() && !text.empty() && text.back() == '\r';
    return own_cr ? std::string_view("\r\n") : line_end_;
  }

  const EntryList& list_;
  const std::string_view line_end_;
  const HeldContents* const made_from_;
  std::size_t size_ = 0;
  std::size_t next_ = 0;
  std::string buffer_;
};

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
// Reading.

bool MainCore::LoadHostsFile(bool quietly) {
  std::string bytes;
  if (!s_.files->ReadFile(hosts_path_, bytes).ok) {
    if (!quietly) c_.messages->Show("The hosts file could not be found", kMbOkCritical, "0");
    return false;
  }
  // One notice for the whole file.
  const std::size_t first = hosts_.Count();
  hosts_crlf_ = SplitHostsFile(std::move(bytes), hosts_);
  hosts_.NotifyAppended(first);
  return true;
}

void MainCore::ReadHostsFile() {
  bool crlf = false;
  if (hosts_.Empty() && s_.ahead != nullptr && s_.ahead->Take(hosts_path_, hosts_, crlf)) {
    hosts_crlf_ = crlf;
    hosts_.NotifyAppended(0);
  } else {
    LoadHostsFile(false);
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
  if (held != nullptr) *held = {true, hash.Size(), hash.Value()};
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
  ContentHash hash;
  hash.Update(bytes);
  held = {true, hash.Size(), hash.Value()};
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
// The aside file.

IoResult MainCore::MoveHostsAside() {
  WritingScope writing(writing_);
  return s_.files->MoveFile(kHostsPath, kAsidePath);
}

void MainCore::RecoverAsideFile() {
  if (s_.files->FindFileName(kAsidePath).empty()) return;
  BusyScope busy(*this);
  WritingScope writing(writing_);
  const std::string aside_native = s_.files->NativePath(kAsidePath);
  const std::string hosts_native = s_.files->NativePath(kHostsPath);
  if (s_.files->FindFileName(kHostsPath).empty()) {
    // The move never replaces a hosts file that appears meanwhile.
    const IoResult moved = s_.files->MoveFile(kAsidePath, kHostsPath);
    if (moved.ok) return;
    if (s_.files->FindFileName(kHostsPath).empty()) {
      Message("The hosts file kept aside as " + aside_native + " could not be put back as " +
                  hosts_native + ": " + moved.reason,
              kMbOkCritical);
      return;
    }
  }

  // Another program created a hosts file while the user's was aside: the
  // two are merged, the user's lines first, and the aside file goes only
  // once the merged file is written.
  const auto failed = [&](const std::string& reason) {
    Message("The hosts file kept aside as " + aside_native +
                " could not be merged with the new hosts file " + hosts_native + ": " + reason +
                ". It stays where it is; nothing was lost.",
            kMbOkCritical);
  };
  std::string aside;
  std::string fresh;
  IoResult read = s_.files->ReadFile(kAsidePath, aside);
  if (read.ok) read = s_.files->ReadFile(kHostsPath, fresh);
  if (!read.ok) return failed(read.reason);

  EntryList united;
  const std::string_view kept = united.KeepReadBytes(std::move(aside));
  bool crlf = false;
  bool fresh_crlf = false;
  const std::vector<std::string_view> aside_lines = HostsLines(kept, crlf);
  const std::vector<std::string_view> fresh_lines = HostsLines(fresh, fresh_crlf);
  if (!HasLineEnd(kept)) crlf = fresh_crlf;
  for (const std::string_view line : UniteAsideLines(aside_lines, fresh_lines)) {
    united.AppendFilledQuietly(line);
  }
  ContentHash fresh_hash;
  fresh_hash.Update(fresh);
  const HeldContents fresh_held{true, fresh_hash.Size(), fresh_hash.Value()};
  EntriesSource source(united, crlf, &fresh_held);
  const IoResult written = s_.files->ReplaceFileFrom(kHostsPath, source);
  if (!written.ok) return failed(written.reason);
  const IoResult removed = s_.files->RemoveFile(kAsidePath);
  Message("While the hosts file was kept aside as " + aside_native +
              ", another program created a new hosts file " + hosts_native +
              ". Tarvolin merged the two, keeping every line of both, and the hosts file is back "
              "in its place." +
              (removed.ok ? std::string()
                          : " The aside file could not be removed: " + removed.reason + "."),
          kMbOkInformation);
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
  if (saved_ != 1) return true;
  if (c_.messages->Show(std::string(kAskToSave), kMbYesNoQuestion, kAppTitle) == kIdYes) {
    // A failed save has shown its reason; the changes stay in the window.
    return WriteListToFile();
  }
  return true;
}

void MainCore::ExitProgram() {
  if (ending_) return;
  if (Busy()) {
    // The running loop stops at its next item; the exit follows when it has.
    stop_requested_ = 1;
    pending_end_ = PendingEnd::kExit;
    return;
  }
  ending_ = true;
  if (!ConfirmSaveOnExit()) {
    ending_ = false;
    return;
  }
  RecoverAsideFile();
  s_.shell->EndProgram();
}

bool MainCore::FormUnload() {
  if (ending_) return false;
  if (Busy()) {
    stop_requested_ = 1;
    pending_end_ = PendingEnd::kFrameClose;
    return false;
  }
  return EndAfterFrameClose();
}

bool MainCore::EndAfterFrameClose() {
  ending_ = true;
  if (!ConfirmSaveOnExit()) {
    ending_ = false;
    return false;
  }
  RecoverAsideFile();
  s_.shell->HelpQuit();
  s_.shell->EndProgram();
  return true;
}

}  // namespace tarvolin::core
