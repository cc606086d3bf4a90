// The hosts file kept aside while Verify all runs, and its return: the
// document's MoveAside and RecoverAside (core/hosts_document.h).
//
// Verify all keeps the user's file under the aside name "c:\windows\host" so
// that its look-ups are answered by the name server. So that the rest of the
// system does not lose every other answer of the file meanwhile, the hosts
// file holds, for the run, the user's file without the lines that name a host
// being looked up (the reduced file). Every line of the reduced file is a
// line of the aside file, in the same order.
//
// What another program sees of the hosts file over a run, never a moment
// without one:
//   1. the user's file, until the move aside, which gives it the aside name
//      too and then renames the reduced file (made from the file as read,
//      and only while it still holds that) over the hosts file;
//   2. the reduced file, for the run;
//   3. the user's file again, as itself, renamed back over the reduced file
//      in one step; or the two merged, written over the hosts file, when
//      another program wrote lines of its own into it meanwhile, and then
//      the aside file goes.
// A kill between the two steps of the move aside leaves the user's file
// under both names: the next start-up's return then only removes the aside
// name.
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
  // The reduced file is made from the file as read; the move is made only
  // while the file still holds that, so every line of the reduced file is a
  // line of the aside file. Another program's change in between makes it
  // read the file again.
  constexpr int kTries = 3;
  for (int tries = 1;; ++tries) {
    std::string bytes;
    const FileStamp before = files_.Stamp(kHostsPath);
    if (IoResult read = files_.ReadFile(kHostsPath, bytes); !read.ok) return read;
    HeldContents held = ContentHash::Of(bytes);
    if (const FileStamp after = files_.Stamp(kHostsPath); after.known && after == before) {
      held.stamp = after;
    }
    PiecesSource source(ReducedPieces(bytes, hosts), &held);
    const HeldContents reduced = ContentHash::Of(source);
    const IoResult moved = files_.SetAside(kHostsPath, kAsidePath, source);
    if (moved.ok) reduced_ = reduced;
    if (moved.ok || !moved.changed_meanwhile || tries == kTries) return moved;
  }
}

bool HostsDocument::AsideKept() {
  if (!files_.FindFileName(kAsidePath).empty()) return true;
  reduced_.reset();
  return false;
}

HostsDocument::Recovered HostsDocument::RecoverAside() {
  Recovered recovered;
  const auto failed = [&recovered](const std::string& reason) {
    recovered.kind = Recovered::kMergeFailed;
    recovered.reason = reason;
    return recovered;
  };

  if (files_.FindFileName(kHostsPath).empty()) {
    // The move never replaces a hosts file that appears meanwhile.
    const IoResult moved = files_.MoveFile(kAsidePath, kHostsPath);
    if (moved.ok) {
      reduced_.reset();
      recovered.reduced_forgotten = true;
      recovered.kind = Recovered::kBack;
      return recovered;
    }
    if (files_.FindFileName(kHostsPath).empty()) {
      recovered.kind = Recovered::kMoveFailed;
      recovered.reason = moved.reason;
      return recovered;
    }
  }

  // A change that waits for rights may find that another program wrote the
  // hosts file meanwhile: it is read and compared again.
  constexpr int kTries = 3;
  for (int tries = 1;; ++tries) {
    std::string users;
    std::string others;
    IoResult read = files_.ReadFile(kAsidePath, users);
    if (read.ok) read = files_.ReadFile(kHostsPath, others);
    if (!read.ok) return failed(read.reason);
    const HeldContents hosts_held = ContentHash::Of(others);

    // The reduced file as written, or a file that holds nothing but lines of
    // the user's (each at most as often as the user's file has it) adds
    // nothing: the user's file goes back over it as itself (its owner, mode
    // and attributes), in one rename. Otherwise another program wrote lines
    // of its own, which the union keeps after the user's.
    EntryList united;
    bool merged = false;
    IoResult written;
    if (!(reduced_ && hosts_held == *reduced_)) {
      const std::string_view kept = united.KeepReadBytes(std::move(users));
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
    if (!merged) written = files_.PutBack(kAsidePath, kHostsPath, hosts_held);
    if (!written.ok) {
      if (written.changed_meanwhile && tries < kTries) continue;
      return failed(written.reason);
    }

    const IoResult removed = merged ? files_.RemoveFile(kAsidePath) : IoResult::Ok();
    reduced_.reset();
    recovered.reduced_forgotten = true;
    recovered.kind = merged ? Recovered::kMerged : Recovered::kBack;
    recovered.removed = removed.ok;
    recovered.remove_reason = removed.reason;
    return recovered;
  }
}

}  // namespace tarvolin::core
