// The hosts file kept aside while Verify all runs, and its return: the
// document's MoveAside and RecoverAside (core/hosts_document.h).
//
// Verify all keeps the user's file under the aside name "c:\windows\host" so
// that its look-ups are answered by the name server. So that the rest of the
// system does not lose every other answer of the file meanwhile, the hosts
// file holds, for the run, the user's file without the lines that name a host
// being looked up (the reduced file), written with the usual safe write right
// after the move aside. Every line of the reduced file is a line of the aside
// file, in the same order.
//
// What another program sees of the hosts file over a run:
//   1. the user's file, until the move aside;
//   2. no hosts file, from the move aside until the reduced file's rename
//      (the reduced file is made before the move: the time it takes to hash
//      the aside file and write the reduced one; through the rights helper,
//      one more run of the helper);
//   3. the reduced file, for the run;
//   4. the user's file again, as itself, the two names swapped at once (no
//      gap; where the file system cannot swap names, or only the rights
//      helper may change them, written over the reduced file with the usual
//      safe write, no gap either), or the two merged when another program
//      wrote lines of its own into the hosts file meanwhile; then the aside
//      file (by then the reduced one) goes.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/content_hash.h"
#include "core/entry_words.h"
#include "core/hosts_document.h"
#include "core/hosts_lines.h"
#include "core/hosts_merge.h"
#include "core/hosts_text.h"
#include "core/text.h"

namespace tarvolin::core {

namespace {

// Bytes handed over as the pieces they lie in, made from what a file held.
class PiecesSource : public ByteSource {
 public:
  PiecesSource(std::vector<std::string_view> pieces, const HeldContents* made_from)
      : pieces_(std::move(pieces)), made_from_(made_from) {
    for (const std::string_view piece : pieces_) size_ += piece.size();
  }
  std::size_t Size() const override { return size_; }
  void Rewind() override { next_ = 0; }
  bool Next(std::string_view& piece) override {
    while (next_ < pieces_.size() && pieces_[next_].empty()) ++next_;
    if (next_ == pieces_.size()) return false;
    piece = pieces_[next_++];
    return true;
  }
  const HeldContents* MadeFrom() const override { return made_from_; }

 private:
  std::vector<std::string_view> pieces_;
  const HeldContents* made_from_;
  std::size_t size_ = 0;
  std::size_t next_ = 0;
};

// The text in lower case, in scratch, which keeps its room from call to call.
const std::string& LowerInto(std::string_view text, std::string& scratch) {
  scratch.assign(text);
  LowerAsciiInPlace(scratch);
  return scratch;
}

// Whether a hosts file's line (with its line end) names one of the hosts, as
// an entry names them (core/entry_words.h).
bool NamesAny(std::string_view line, const std::unordered_set<std::string>& hosts,
              std::string& scratch) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  bool names = false;
  ForEachName(line, [&](std::string_view name) {
    names = hosts.count(LowerInto(name, scratch)) > 0;
    return !names;
  });
  return names;
}

// The pieces of bytes that make the reduced file: every line, with its line
// end, but for those that name one of the hosts. Lines end at LF, or, in a
// file without any, at CR (as the list reads them).
std::vector<std::string_view> ReducedPieces(std::string_view bytes,
                                            const std::unordered_set<std::string>& hosts) {
  const char end_char = bytes.find('\n') != std::string_view::npos ? '\n' : '\r';
  std::vector<std::string_view> pieces;
  std::string scratch;
  std::size_t run = 0;  // start of the run of kept lines
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find(end_char, at);
    end = end == std::string_view::npos ? bytes.size() : end + 1;
    if (NamesAny(bytes.substr(at, end - at), hosts, scratch)) {
      if (at > run) pieces.push_back(bytes.substr(run, at - run));
      run = end;
    }
    at = end;
  }
  if (bytes.size() > run) pieces.push_back(bytes.substr(run));
  return pieces;
}

}  // namespace

IoResult HostsDocument::MoveAside(const std::vector<std::string>& looked_up_hosts) {
  reduced_.reset();
  std::unordered_set<std::string> hosts;
  for (const std::string& host : looked_up_hosts) hosts.insert(LowerAsciiCopy(host));
  // The reduced file is made before the move, so that the time without a
  // hosts file is only that of the check below and the write.
  std::string bytes;
  const bool read = files_.ReadFile(kHostsPath, bytes).ok;
  std::vector<std::string_view> pieces;
  if (read) pieces = ReducedPieces(bytes, hosts);

  const IoResult moved = files_.MoveFile(kHostsPath, kAsidePath);
  if (!moved.ok) return moved;
  // Without the reduced file the run still goes on, as before: the answers
  // come from the name server either way.
  if (!read) return moved;
  // Another program may have changed the file between the read and the
  // move: every line of the reduced file must be a line of the aside file.
  ContentHash aside;
  if (!files_
           .ReadPieces(kAsidePath,
                       [&aside](std::string_view piece) {
                         aside.Update(piece);
                         return true;
                       })
           .ok) {
    return moved;
  }
  if (aside.Held() != ContentHash::Of(bytes)) {
    if (!files_.ReadFile(kAsidePath, bytes).ok) return moved;
    pieces = ReducedPieces(bytes, hosts);
  }
  // Written only where no hosts file has appeared since the move.
  const HeldContents absent;
  PiecesSource source(std::move(pieces), &absent);
  const HeldContents reduced = ContentHash::Of(source);
  if (Replace(kHostsPath, source).ok) reduced_ = reduced;
  return moved;
}

bool HostsDocument::AsideKept() {
  if (!files_.FindFileName(kAsidePath).empty()) return true;
  reduced_.reset();
  return false;
}

HostsDocument::Recovered HostsDocument::RecoverAside() {
  Recovered recovered;
  const auto forget_reduced = [this, &recovered] {
    reduced_.reset();
    recovered.reduced_forgotten = true;
  };
  bool swapped = false;
  const auto failed = [&](const std::string& reason) {
    // Each file back under the name it had.
    if (swapped) files_.ExchangeFiles(kAsidePath, kHostsPath);
    recovered.kind = Recovered::kMergeFailed;
    recovered.reason = reason;
    return recovered;
  };

  if (files_.FindFileName(kHostsPath).empty()) {
    // The move never replaces a hosts file that appears meanwhile.
    const IoResult moved = files_.MoveFile(kAsidePath, kHostsPath);
    if (moved.ok) {
      forget_reduced();
      recovered.kind = Recovered::kBack;
      return recovered;
    }
    if (files_.FindFileName(kHostsPath).empty()) {
      recovered.kind = Recovered::kMoveFailed;
      recovered.reason = moved.reason;
      return recovered;
    }
  }

  // Where the file system swaps two names at once, the user's file goes back
  // as itself (its owner, mode and attributes), with no moment without a
  // hosts file; what the hosts file held then lies under the aside name.
  swapped = files_.ExchangeFiles(kAsidePath, kHostsPath).ok;
  const char* users_path = swapped ? kHostsPath : kAsidePath;
  const char* others_path = swapped ? kAsidePath : kHostsPath;

  // A change that waits for rights may find that another program wrote the
  // hosts file meanwhile: it is read and compared again.
  constexpr int kTries = 3;
  for (int tries = 1;; ++tries) {
    std::string users;
    std::string others;
    IoResult read = files_.ReadFile(users_path, users);
    if (read.ok) read = files_.ReadFile(others_path, others);
    if (!read.ok) return failed(read.reason);
    const HeldContents users_held = ContentHash::Of(users);
    const HeldContents hosts_held = swapped ? users_held : ContentHash::Of(others);

    // The reduced file as written, or a file that holds nothing but lines of
    // the user's (each at most as often as the user's file has it) adds
    // nothing. Otherwise another program wrote lines of its own, which the
    // union keeps after the user's.
    EntryList united;
    bool merged = false;
    IoResult written;
    if (!(reduced_ && ContentHash::Of(others) == *reduced_)) {
      const std::string_view kept = united.KeepReadBytes(std::move(users));
      users = std::string(kept);  // the list keeps the bytes; a copy for the plain write
      LineEnd usual = LineEnd::kNone;
      LineEnd others_usual = LineEnd::kNone;
      const std::vector<HostsLine> users_lines = HostsLines(kept, usual);
      const std::vector<HostsLine> others_lines = HostsLines(others, others_usual);
      const std::vector<HostsLine> lines = UniteAsideLines(users_lines, others_lines);
      merged = lines.size() > users_lines.size();
      if (merged) {
        // The user's file's usual line end, else the other file's.
        if (usual == LineEnd::kNone) usual = others_usual;
        for (const HostsLine& line : lines) united.AppendLineQuietly(line.text, line.end);
        EntriesSource source(united, usual, &hosts_held);
        written = Replace(kHostsPath, source, true);
        // The user is told of this merge below; a save that finds the file
        // just so says nothing more.
        if (written.ok) told_merge_ = ContentHash::Of(source);
      }
    }
    if (!merged && !swapped) {
      PiecesSource source({users}, &hosts_held);
      written = Replace(kHostsPath, source);
    }
    if (!written.ok) {
      if (written.changed_meanwhile && tries < kTries) continue;
      return failed(written.reason);
    }

    const IoResult removed = files_.RemoveFile(kAsidePath);
    forget_reduced();
    recovered.kind = merged ? Recovered::kMerged : Recovered::kBack;
    recovered.removed = removed.ok;
    recovered.remove_reason = removed.reason;
    return recovered;
  }
}

}  // namespace tarvolin::core
