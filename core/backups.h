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
  // Hands the bytes a backup holds to take a piece at a time; fails for a
  // missing or damaged one, where take may have had the pieces before the
  // damage.
  virtual IoResult ReadPieces(const std::string& name, const TakePiece& take) = 0;
  // Writes a new backup of the bytes give hands over: whole under its name or
  // not at all (nothing is kept where give fails), and never over an
  // existing one (fails then, changing nothing).
  virtual IoResult WritePieces(const std::string& name, const GivePieces& give) = 0;
  // The same, with the bytes whole.
  IoResult Read(const std::string& name, std::string& bytes);
  IoResult Write(const std::string& name, std::string_view bytes);
  virtual IoResult Remove(const std::string& name) = 0;
  // Where the backups are, for messages.
  virtual std::string Folder() = 0;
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
  // of it as it stands. A backup that cannot be made stops nothing: tell is
  // given, once a run, the words for the user.
  void BeforeWrite(FileSystem& files, const std::string& path, ByteSource& source,
                   const std::function<void(const std::string&)>& tell);

  // The backups, newest first.
  std::vector<BackupStore::Entry> Newest();

 private:
  // Keeps a backup of the bytes give hands over, which held describes,
  // unless the newest backup holds them already.
  IoResult Keep(const HeldContents& held, const GivePieces& give, std::string& name);
  void Prune();

  BackupStore& store_;
  std::function<int64_t()> clock_;
  bool kept_ = false;  // this run's backup is made
  bool told_ = false;  // the user heard that it could not be
};

// What a restore did, in the words for the user.
struct RestoreOutcome {
  bool ok = false;
  std::string text;
};

// Puts backup name back as the hosts file at path, through files' safe
// write, made from the file it replaces, after a backup of that file.
// Changes nothing where it is refused.
RestoreOutcome RestoreBackup(Backups& backups, FileSystem& files, const std::string& path,
                             const std::string& name);

}  // namespace tarvolin::core
