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

namespace {

// Calls line(text) for every line of a hosts file, the text without its
// leading blanks and tabs and without its line end. In a file that holds a
// LF, lines end with LF or CR LF, and a CR elsewhere stays in its line (the
// resolver reads it as a blank: splitting the line there would change what
// the line says). A file without LF is split at each CR. A final line end
// does not open an empty line. Returns whether the first line end is CR LF.
template <typename Line>
bool ForEachHostsLine(std::string_view bytes, Line&& line) {
  const bool lf_file = std::memchr(bytes.data(), '\n', bytes.size()) != nullptr;
  const char end_char = lf_file ? '\n' : '\r';
  bool crlf = false;
  bool first_end = true;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const void* found = std::memchr(bytes.data() + pos, end_char, bytes.size() - pos);
    const std::size_t mark =
        found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data())
              : bytes.size();
    std::size_t end = mark;  // where the line's text stops
    std::size_t end_length = found ? 1 : 0;
    if (found && lf_file && end > pos && bytes[end - 1] == '\r') {
      --end;
      end_length = 2;
    }
    std::size_t start = pos;
    while (start < end && (bytes[start] == ' ' || bytes[start] == '\t')) ++start;
    line(bytes.substr(start, end - start));

    if (first_end && end_length > 0) {
      crlf = end_length == 2;
      first_end = false;
    }
    pos = end + end_length;
  }
  return crlf;
}

}  // namespace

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

void MainCore::RecoverAsideFile() {
  // An interrupted verification may have left the hosts file under its aside
  // name. The move never replaces an existing file.
  if (!s_.files->FindFileName(kAsidePath).empty() && s_.files->FindFileName(kHostsPath).empty()) {
    s_.files->MoveFile(kAsidePath, kHostsPath);
  }
}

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

void MainCore::ReadHostsFile() {
  const std::size_t first = hosts_.Count();
  bool crlf = false;
  if (first == 0 && s_.ahead != nullptr && s_.ahead->Take(hosts_path_, hosts_, crlf)) {
    hosts_crlf_ = crlf;
    hosts_.NotifyAppended(0);
    return;
  }
  std::string bytes;
  if (!s_.files->ReadFile(hosts_path_, bytes).ok) {
    c_.messages->Show("The hosts file could not be found", kMbOkCritical, "0");
    return;
  }
  // One notice for the whole file.
  hosts_crlf_ = SplitHostsFile(std::move(bytes), hosts_);
  hosts_.NotifyAppended(first);
}

bool MainCore::WriteListToFile() {
  const std::string_view line_end = hosts_crlf_ ? "\r\n" : "\n";
  std::string bytes;
  bytes.reserve(hosts_.Count() * (kReadEntryWidth + line_end.size()));
  for (std::size_t i = 0; i < hosts_.Count(); ++i) {
    const std::string entry = hosts_.At(i);
    bytes.append(entry);
    // A line that ends with a CR of its own keeps it: with a LF alone after
    // it, the next read would take the pair for a line end.
    bytes.append(!entry.empty() && entry.back() == '\r' ? std::string_view("\r\n") : line_end);
  }

  const IoResult result = s_.files->ReplaceFile(hosts_path_, bytes);
  if (!result.ok) {
    Message("The hosts file " + s_.files->NativePath(hosts_path_) +
                " could not be saved: " + result.reason,
            kMbOkCritical);
    return false;
  }
  return true;
}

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
  if (Busy()) {
    // The running loop stops at its next item; the exit follows when it has.
    stop_requested_ = 1;
    pending_end_ = PendingEnd::kExit;
    return;
  }
  if (!ConfirmSaveOnExit()) return;
  s_.files->MoveFile(kAsidePath, kHostsPath);
  s_.shell->EndProgram();
}

bool MainCore::FormUnload() {
  if (Busy()) {
    stop_requested_ = 1;
    pending_end_ = PendingEnd::kFrameClose;
    return false;
  }
  return EndAfterFrameClose();
}

bool MainCore::EndAfterFrameClose() {
  if (!ConfirmSaveOnExit()) return false;
  s_.files->MoveFile(kAsidePath, kHostsPath);
  s_.shell->HelpQuit();
  s_.shell->EndProgram();
  return true;
}

}  // namespace tarvolin::core
