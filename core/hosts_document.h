// The hosts file as a document: the list's side of what the file holds, and
// the one protocol by which the list is read from the file, follows it,
// and is written back to it.
//
// The hosts file is the system's own, shared with other programs, so:
//   - it is read line by line and written back whole (core/hosts_text.h): a
//     line the user did not change is written back byte for byte, with its
//     own line end, so a read followed by a write gives the same bytes;
//   - the document remembers the file as the list last agreed with it (the
//     base, core/list_base.h), so that a write carries the user's removals,
//     replacements and appended entries over into a file that another program
//     changed meanwhile (core/hosts_merge.h), and the list follows another
//     program's change while it holds none of the user's;
//   - every write of the hosts file's contents, the list's and the aside
//     file's, passes through Replace.
// While Verify all runs, the user's file is kept under the aside name, with a
// reduced file in its place (hosts_aside.cpp); MoveAside and RecoverAside
// keep that protocol.
//
// The document shows nothing: each step returns an outcome, which the
// window's core (core/main_core.h) turns into its messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/entry_list.h"
#include "core/event_loop.h"
#include "core/file_system.h"
#include "core/list_base.h"

namespace tarvolin::core {

class Backups;

// Fixed names of the hosts file and of its aside name during Verify all.
inline constexpr const char* kHostsPath = "c:\\windows\\hosts";
inline constexpr const char* kAsidePath = "c:\\windows\\host";

class HostsDocument {
 public:
  // The document of list, which it reads into and writes from, on files; a
  // write that waits for the file to stand still lets loop run meanwhile.
  HostsDocument(EntryList& list, FileSystem& files, EventLoop& loop)
      : list_(list), files_(files), loop_(loop) {}
  HostsDocument(const HostsDocument&) = delete;
  HostsDocument& operator=(const HostsDocument&) = delete;

  // Keeps a backup before the first write of a run that changes the file
  // (core/backups.h); a backup that cannot be made stops no write.
  void KeepBackups(Backups* backups) { backups_ = backups; }
  // Why the backup before the last step's write could not be made; empty
  // when it was made or none was wanted. Taken once the step's outcome is
  // known, so that the user hears of it after the outcome.
  std::string TakeBackupMissed() { return std::exchange(backup_missed_, {}); }

  const std::string& Path() const { return path_; }
  void SetPath(std::string path) { path_ = std::move(path); }
  // Finds the hosts file in the Windows directory: the fixed path when it is
  // there, in any letter case; otherwise an empty one is made (an existing
  // file is never emptied) and its path kept.
  void Locate();

  // ---- Reading and following ----------------------------------------------
  // Appends the file's lines to the list, or, into an empty list, takes what
  // ahead (optional) read before; the list then agrees with the file. False
  // when the file could not be read: then nothing changed.
  bool Read(HostsFileAhead* ahead);
  // Takes the list, as it now stands, as what the file holds.
  void Synced() { base_.Synced(list_.Count()); }
  // Whether the list holds entries removed, replaced or appended since it
  // last agreed with the file.
  bool Edited() const { return base_.Edited(list_); }
  // The user's removal and replacement of an entry, which a later write
  // carries over. Every removal and replacement of the list goes through
  // these.
  void RemoveEntry(std::size_t index);
  void ReplaceEntry(std::size_t index, std::string_view text);
  // Reads the file into the list again when it holds other lines; when it
  // grew after what the list last followed, only the new lines are added.
  // A file gone or unreadable leaves the list.
  void Follow();

  // ---- Writing --------------------------------------------------------------
  struct WriteOutcome {
    enum Kind {
      kDone,
      // Another program had changed the file: both sets of changes were
      // written, and the list shows the file as written. told: the user has
      // been told of this very merge already (the aside file's).
      kMerged,
      // Another program had changed the file, and the list held no change
      // of the user's: nothing was written, and the list shows the file as
      // the other program left it.
      kFollowed,
      // Another program kept changing the file, or the wait for it was
      // stopped; nothing was written.
      kChangedMeanwhile,
      // Another program was saving the file (it held the writer lock) for
      // longer than a write waits; nothing was written.
      kBusy,
      kFailed,  // reason says why
    };
    Kind kind = kDone;
    bool told = false;
    std::string reason;
  };
  // While a write waits for another program to finish writing the file.
  struct WriteWait {
    // Told true as the first wait begins and false once the write is over.
    std::function<void(bool)> waiting;
    // Answers true to end the wait at once; nothing is written then.
    std::function<bool()> stop;
  };
  // Writes the whole list. Another program that changes the file while it is
  // merged, written or waited for (the rights) makes the write compare and
  // merge again, once the file has stood still for a moment; a file that
  // never stands still is not written.
  WriteOutcome Write(const WriteWait& wait = {});

  // ---- The aside file of Verify all ---------------------------------------
  // Keeps the hosts file under its aside name and puts in its place the
  // file's lines that name none of the hosts looked up (words, letter case
  // not counting), with a hosts file at every instant (FileSystem::SetAside).
  IoResult MoveAside(const std::vector<std::string>& looked_up_hosts);
  // What the hosts file holds while the user's file is aside: the reduced
  // file as written; nullptr when none was written.
  const HeldContents* Reduced() const { return reduced_ ? &*reduced_ : nullptr; }
  // Whether a file lies under the aside name; without one, the reduced file
  // is forgotten.
  bool AsideKept();
  struct Recovered {
    enum Kind {
      kNone,         // nothing lay aside
      kBack,         // the user's file is the hosts file again
      kMerged,       // merged with another program's hosts file, as the hosts file
      kMoveFailed,   // could not be put back; reason says why
      kMergeFailed,  // both stay where they are; reason says why
    };
    Kind kind = kNone;
    std::string reason;
    // kBack and kMerged: whether the aside file could be removed.
    bool removed = true;
    std::string remove_reason;
    // The reduced file was forgotten (the hosts file is the user's again).
    bool reduced_forgotten = false;
  };
  // Once AsideKept said so, puts the hosts file kept under the aside name
  // back: renamed when no hosts file exists, or over the hosts file when that
  // holds nothing but lines of the aside file (the aside name alone goes when
  // both names are the user's file); merged with one into which another
  // program wrote lines of its own meanwhile.
  Recovered RecoverAside();

 private:
  enum class FileState { kSame, kChanged, kMissing, kUnreadable };
  enum class Written { kDone, kFollowed, kFailed, kChangedMeanwhile, kBusy };
  // When the file holds what the list last followed (followed_) with more
  // bytes after it, adds the lines of those bytes (taking up again a last
  // line left without its line end). True when the list then agrees with
  // the file, also when it was unchanged; false when the file must be read
  // whole.
  bool FollowGrowth();
  // Whether the hosts file still holds the lines the list last agreed with,
  // byte for byte. The same, it sets held (when given) to what the file
  // holds; missing, held says so.
  FileState CompareWithFile(HeldContents* held = nullptr);
  // Writes the list's entries, made from what the file held when known.
  Written WriteEntries(const HeldContents* made_from);
  // Writes source as the list's file; a failure leaves its reason in reason_.
  Written WriteFrom(ByteSource& source);
  // Every write of the hosts file's contents, under either name, passes here.
  // One that changes what the user's file holds (not the reduced file of
  // Verify all, nor the user's file put back over it) keeps a backup of the
  // file first, when backups are kept.
  IoResult Replace(const std::string& path, ByteSource& source, bool changes_contents = false);
  // Merges the user's edits with another program's changes of the file and
  // writes the result; the list then shows the file as written.
  Written MergeAndWrite();
  // One try of Write. kChangedMeanwhile also when another program changed
  // the file and has not stood still since.
  Written WriteOnce();
  // Whether the hosts file has stood still for a moment since another
  // program last changed it (a file this program wrote last counts as still).
  bool FileStill();
  // Lets the window run until the hosts file stands still; false when it
  // did not before the time a write may wait since started ran out, or the
  // wait was stopped. shown: the wait has been told of.
  bool WaitUntilFileStill(int64_t started, const WriteWait& wait, bool& shown);
  // A write waits this long after another program's last change, and gives
  // up after this many tries or this long (ns on the file system's clock).
  static constexpr int64_t kStillNs = 300'000'000;
  static constexpr int64_t kMaxWriteWaitNs = 5'000'000'000;
  static constexpr int kMaxWriteTries = 100;

  EntryList& list_;
  FileSystem& files_;
  EventLoop& loop_;
  Backups* backups_ = nullptr;
  std::string backup_missed_;  // why the last backup wanted was not made
  std::string path_;
  ListBase base_;            // the file as the list last agreed with it
  FileStamp written_stamp_;  // the file as this program last wrote it
  // What the file held after a merge that the user was told of.
  HeldContents told_merge_;
  // What the file held when the list last followed it or found it the same;
  // it stands for the base while base_.Syncs() is still syncs.
  struct Followed {
    HeldContents held;
    uint64_t syncs = 0;
  };
  Followed followed_;
  // A write's merge, and why a write failed.
  bool merged_ = false;
  bool merge_told_ = false;
  std::string reason_;
  // What the hosts file holds while a Verify all run keeps the user's file
  // aside: its reduced file, as written.
  std::optional<HeldContents> reduced_;
};

}  // namespace tarvolin::core
