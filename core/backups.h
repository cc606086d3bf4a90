// Backups of the hosts file: before the first write of a run that changes
// the file, a copy of it as it stood, so that every change can be undone.
//
// A backup is named for the moment it was made, in UTC,
// "hosts-YYYYMMDDTHHMMSSZ.gz": the names sort as the backups were made. The
// newest kBackupsKept are kept, and no more than kBackupBytesKept of them in
// all; the newest is always kept. Older ones go only once a new one is
// safely written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_system.h"
#include "core/held_contents.h"

namespace tarvolin::core {

inline constexpr std::size_t kBackupsKept = 10;
inline constexpr uint64_t kBackupBytesKept = uint64_t{256} << 20;

// Takes the next piece of a file's bytes, valid during the call; answers
// false to stop early.
using TakePiece = std::function<bool(std::string_view)>;
// Hands the bytes to be written to take a piece at a time, in order; fails
// where they could not all be given.
using GivePieces = std::function<IoResult(const TakePiece& take)>;

// One backup's bytes, a piece at a time.
class BackupReader {
 public:
  virtual ~BackupReader() = default;
  // Sets piece to the next piece, valid until the next call; false at the
  // end, or where the backup could not be read on (Result says why then).
  virtual bool Next(std::string_view& piece) = 0;
  // Starts over from the first piece, of the same file as opened.
  virtual void Rewind() = 0;
  // Fails once a piece could not be read, or the backup turned out damaged.
  virtual IoResult Result() const = 0;
};

// The folder the backups are kept in, by name. The store compresses.
class BackupStore {
 public:
  struct Entry {
    std::string name;
    uint64_t size = 0;  // what it takes on disk
  };
  virtual ~BackupStore() = default;
  // Every file of the folder whose name is a backup's (IsBackupName), in any
  // order; none when the folder does not exist yet.
  virtual IoResult List(std::vector<Entry>& entries) = 0;
  // Opens a backup for reading a piece at a time; fails for a missing one.
  virtual IoResult Open(const std::string& name, std::unique_ptr<BackupReader>& reader) = 0;
  // Writes a new backup of the bytes give hands over: whole under its name or
  // not at all (nothing is kept where give fails), and never over an
  // existing one (fails then, changing nothing).
  virtual IoResult WritePieces(const std::string& name, const GivePieces& give) = 0;
  virtual IoResult Remove(const std::string& name) = 0;
  // Where the backups are, for messages.
  virtual std::string Folder() = 0;

  // Hands the bytes a backup holds to take a piece at a time; fails for a
  // missing or damaged one, where take may have had the pieces before the
  // damage.
  IoResult ReadPieces(const std::string& name, const TakePiece& take);
  // The same, with the bytes whole.
  IoResult Read(const std::string& name, std::string& bytes);
  IoResult Write(const std::string& name, std::string_view bytes);
};

// "hosts-YYYYMMDDTHHMMSSZ.gz" for the seconds since the epoch, in UTC.
std::string BackupName(int64_t utc_seconds);
// The seconds since the epoch that a backup's name stands for; nothing for a
// name that is not a backup's (a path, another file, an impossible date).
std::optional<int64_t> BackupTime(std::string_view name);
inline bool IsBackupName(std::string_view name) { return BackupTime(name).has_value(); }

// The number of lines of a file's bytes, as the hosts list reads them: lines
// end at LF, or in a file without any, at CR; text after the last end is one
// more line.
std::size_t CountLines(std::string_view bytes);
// The same, counted a piece at a time.
class LineCounter {
 public:
  void Add(std::string_view piece);
  std::size_t Lines() const;

 private:
  std::size_t lfs_ = 0;
  std::size_t crs_ = 0;
  char last_ = '\0';
  bool any_ = false;
};

// What a restore did, in the words for the user.
struct RestoreOutcome {
  bool ok = false;
  std::string text;
};

class Backups;

// The most a restore puts back: what the rights helper takes as the new
// contents of the hosts file.
inline constexpr uint64_t kMaxRestoreBytes = uint64_t{256} << 20;

// Puts backup name back as the hosts file at path, through files' safe
// write, made from the file it replaces, after a backup of that file. The
// backup is streamed, never held whole; one that holds a NUL byte or more
// than kMaxRestoreBytes is refused. Changes nothing where it is refused or
// the write fails, the backups included; the pruning after it spares the
// backup just restored.
RestoreOutcome RestoreBackup(Backups& backups, FileSystem& files, const std::string& path,
                             const std::string& name);

class Backups {
 public:
  // clock: the seconds since the epoch now; the system's clock when empty.
  explicit Backups(BackupStore& store, std::function<int64_t()> clock = {});

  BackupStore& Store() { return store_; }

  // Keeps a backup of bytes, unless the newest backup holds them already,
  // then lets older ones go beyond the limits. name: the backup that holds
  // them.
  IoResult Keep(std::string_view bytes, std::string& name);

  // Called right before the hosts file at path is replaced with what source
  // gives. The first such write of a run that changes the file keeps a copy
  // of it as it stands; a file that is not there or holds nothing has
  // nothing to keep. Fails where a backup was wanted and could not be made,
  // which stops no write: the caller tells the user once the write's outcome
  // is known.
  IoResult BeforeWrite(FileSystem& files, const std::string& path, ByteSource& source);

  // The backups, newest first.
  std::vector<BackupStore::Entry> Newest();

 private:
  friend RestoreOutcome RestoreBackup(Backups& backups, FileSystem& files, const std::string& path,
                                      const std::string& name);
  // Keeps a backup of the bytes give hands over, which held describes,
  // unless the newest backup holds them already. made: a new one was
  // written. Lets no older one go.
  IoResult Keep(const HeldContents& held, const GivePieces& give, std::string& name, bool& made);
  // Lets the backups beyond the limits go, oldest first, the newest always
  // kept; spared (a backup just restored) is neither removed nor counted.
  void Prune(const std::string& spared = {});

  BackupStore& store_;
  std::function<int64_t()> clock_;
  bool kept_ = false;  // this run's backup is made
};

}  // namespace tarvolin::core
