#include "core/backups.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/content_hash.h"
#include "core/file_system.h"

namespace tarvolin::core {

namespace {

constexpr std::string_view kPrefix = "hosts-";
constexpr std::string_view kSuffix = "Z.gz";
// "hosts-" "YYYYMMDD" "T" "HHMMSS" "Z.gz"
constexpr std::size_t kNameSize = kPrefix.size() + 8 + 1 + 6 + kSuffix.size();

// The number written by the digits of text, or nothing for anything else.
std::optional<int> Digits(std::string_view text) {
  int value = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
  }
  return value;
}

// Hands bytes over whole.
GivePieces GiveWhole(std::string_view bytes) {
  return [bytes](const TakePiece& take) {
    if (!bytes.empty()) take(bytes);
    return IoResult::Ok();
  };
}

// What no file can hold: a write made from it finds the file changed.
constexpr HeldContents kNothingHeld{true, UINT64_MAX, 0, {}};

// A backup's bytes streamed from its reader into a write, made from what the
// file it replaces held. The first pass over the backup found what it holds;
// a later pass that finds otherwise (the disk failed it, or the file was
// written into meanwhile) is failed, and the source then claims to be made
// from what no file holds, so that the write's last check before its
// rename refuses it.
class BackupSource : public ByteSource {
 public:
  BackupSource(BackupReader& reader, const HeldContents& bytes, const HeldContents& made_from)
      : reader_(reader), bytes_(bytes), made_from_(made_from) {}
  std::size_t Size() const override { return static_cast<std::size_t>(bytes_.size); }
  void Rewind() override {
    reader_.Rewind();
    hash_ = {};
  }
  bool Next(std::string_view& piece) override {
    if (reader_.Next(piece)) {
      hash_.Update(piece);
      if (hash_.Size() > bytes_.size) failed_ = true;
      return true;
    }
    if (!reader_.Result().ok || hash_.Held() != bytes_) failed_ = true;
    return false;
  }
  const HeldContents* MadeFrom() const override { return failed_ ? &kNothingHeld : &made_from_; }
  bool Failed() const { return failed_; }

 private:
  BackupReader& reader_;
  const HeldContents bytes_;
  const HeldContents made_from_;
  ContentHash hash_;
  bool failed_ = false;
};

}  // namespace

IoResult BackupStore::ReadPieces(const std::string& name, const TakePiece& take) {
  std::unique_ptr<BackupReader> reader;
  if (const IoResult opened = Open(name, reader); !opened.ok) return opened;
  std::string_view piece;
  while (reader->Next(piece)) {
    if (!take(piece)) return IoResult::Ok();
  }
  return reader->Result();
}

IoResult BackupStore::Read(const std::string& name, std::string& bytes) {
  bytes.clear();
  const IoResult read = ReadPieces(name, [&bytes](std::string_view piece) {
    bytes.append(piece);
    return true;
  });
  if (!read.ok) bytes.clear();
  return read;
}

IoResult BackupStore::Write(const std::string& name, std::string_view bytes) {
  return WritePieces(name, GiveWhole(bytes));
}

std::string BackupName(int64_t utc_seconds) {
  using namespace std::chrono;
  const sys_seconds at{seconds{utc_seconds}};
  const sys_days day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss time{at - day};
  char text[32];
  std::snprintf(text, sizeof text, "hosts-%04d%02u%02uT%02d%02d%02dZ.gz",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
  return text;
}

std::optional<int64_t> BackupTime(std::string_view name) {
  using namespace std::chrono;
  if (name.size() != kNameSize || !name.starts_with(kPrefix) || !name.ends_with(kSuffix) ||
      name[kPrefix.size() + 8] != 'T') {
    return std::nullopt;
  }
  const std::string_view stamp = name.substr(kPrefix.size(), 15);
  const auto y = Digits(stamp.substr(0, 4));
  const auto mo = Digits(stamp.substr(4, 2));
  const auto d = Digits(stamp.substr(6, 2));
  const auto h = Digits(stamp.substr(9, 2));
  const auto mi = Digits(stamp.substr(11, 2));
  const auto s = Digits(stamp.substr(13, 2));
  if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
  const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)},
                            day{static_cast<unsigned>(*d)}};
  if (!date.ok()) return std::nullopt;
  const sys_seconds at = sys_days{date} + hours{*h} + minutes{*mi} + seconds{*s};
  return at.time_since_epoch().count();
}

std::size_t CountLines(std::string_view bytes) {
  LineCounter counter;
  counter.Add(bytes);
  return counter.Lines();
}

void LineCounter::Add(std::string_view piece) {
  if (piece.empty()) return;
  lfs_ += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n'));
  crs_ += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\r'));
  last_ = piece.back();
  any_ = true;
}

std::size_t LineCounter::Lines() const {
  const char end = lfs_ > 0 ? '\n' : '\r';
  return (lfs_ > 0 ? lfs_ : crs_) + (any_ && last_ != end ? 1 : 0);
}

Backups::Backups(BackupStore& store, std::function<int64_t()> clock)
    : store_(store), clock_(std::move(clock)) {
  if (!clock_) {
    clock_ = [] {
      return std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
          .count();
    };
  }
}

std::vector<BackupStore::Entry> Backups::Newest() {
  std::vector<BackupStore::Entry> entries;
  store_.List(entries);
  std::erase_if(entries, [](const BackupStore::Entry& e) { return !IsBackupName(e.name); });
  std::sort(
      entries.begin(), entries.end(),
      [](const BackupStore::Entry& a, const BackupStore::Entry& b) { return a.name > b.name; });
  return entries;
}

IoResult Backups::Keep(std::string_view bytes, std::string& name) {
  bool made = false;
  const IoResult kept = Keep(ContentHash::Of(bytes), GiveWhole(bytes), name, made);
  if (made) Prune();
  return kept;
}

IoResult Backups::Keep(const HeldContents& held, const GivePieces& give, std::string& name,
                       bool& made) {
  made = false;
  std::vector<BackupStore::Entry> entries;
  if (const IoResult listed = store_.List(entries); !listed.ok) return listed;
  std::erase_if(entries, [](const BackupStore::Entry& e) { return !IsBackupName(e.name); });
  const auto newest = std::max_element(
      entries.begin(), entries.end(),
      [](const BackupStore::Entry& a, const BackupStore::Entry& b) { return a.name < b.name; });
  int64_t at = clock_();
  if (newest != entries.end()) {
    ContentHash newest_held;
    const IoResult read = store_.ReadPieces(newest->name, [&](std::string_view piece) {
      newest_held.Update(piece);
      return newest_held.Size() <= held.size;  // longer: not the same
    });
    if (read.ok && newest_held.Held() == held) {
      name = newest->name;
      return IoResult::Ok();
    }
    // Made in the same second, or the clock was set back: the new backup
    // still sorts after it.
    at = std::max(at, *BackupTime(newest->name) + 1);
  }
  name = BackupName(at);
  if (const IoResult written = store_.WritePieces(name, give); !written.ok) return written;
  made = true;
  return IoResult::Ok();
}

void Backups::Prune(const std::string& spared) {
  std::vector<BackupStore::Entry> entries = Newest();
  std::erase_if(entries, [&spared](const BackupStore::Entry& e) { return e.name == spared; });
  uint64_t total = 0;
  bool over = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    total += entries[i].size;
    over = over || (i > 0 && (i >= kBackupsKept || total > kBackupBytesKept));
    // One that cannot go now goes at a later backup.
    if (over) store_.Remove(entries[i].name);
  }
}

IoResult Backups::BeforeWrite(FileSystem& files, const std::string& path, ByteSource& source) {
  if (kept_) return IoResult::Ok();
  // The file is read a piece at a time, once for its hash and once into the
  // backup; changed in between by another program, the backup holds it as
  // the second read found it.
  const GivePieces read = [&](const TakePiece& take) {
    IoResult result = files.ReadPieces(path, take);
    if (!result.ok) result.reason = "the hosts file could not be read: " + result.reason;
    return result;
  };
  ContentHash before;
  const IoResult hashed = read([&before](std::string_view piece) {
    before.Update(piece);
    return true;
  });
  if (!hashed.ok) {
    if (files.FindFileName(path).empty()) return IoResult::Ok();  // nothing to keep yet
    return hashed;
  }
  // A file that holds nothing, as a new hosts file made at the start, has
  // nothing to keep: its backup would put back an empty hosts file.
  if (before.Size() == 0) return IoResult::Ok();
  const bool same = source.Size() == before.Size() && ContentHash::Of(source) == before.Held();
  source.Rewind();
  if (same) return IoResult::Ok();  // a write that changes nothing
  std::string name;
  bool made = false;
  if (const IoResult kept = Keep(before.Held(), read, name, made); !kept.ok) return kept;
  if (made) Prune();
  kept_ = true;
  return IoResult::Ok();
}

RestoreOutcome RestoreBackup(Backups& backups, FileSystem& files, const std::string& path,
                             const std::string& name) {
  BackupStore& store = backups.Store();
  const std::string native = files.NativePath(path);
  const std::string nothing = " The hosts file was not changed.";
  if (!IsBackupName(name)) {
    return {false, "\"" + name + "\" is not the name of a backup: backups are named " +
                       "hosts-YYYYMMDDTHHMMSSZ.gz, as tarvolin --backups lists them." + nothing};
  }
  const auto unreadable = [&](const IoResult& read) -> RestoreOutcome {
    return {false, "The backup " + name + " in " + store.Folder() +
                       " could not be read: " + read.reason + "." + nothing};
  };
  // A first pass over the backup: what it holds, and whether a hosts file
  // may hold it (the rights helper's limits, also where the program writes
  // the file itself). Nothing of it is held.
  std::unique_ptr<BackupReader> reader;
  if (const IoResult opened = store.Open(name, reader); !opened.ok) return unreadable(opened);
  ContentHash backup;
  bool nul = false;
  std::string_view piece;
  while (!nul && backup.Size() <= kMaxRestoreBytes && reader->Next(piece)) {
    backup.Update(piece);
    nul = piece.find('\0') != std::string_view::npos;
  }
  const std::string refused = "The backup " + name + " in " + store.Folder() +
                              " cannot be put back as the hosts file: it holds ";
  if (backup.Size() > kMaxRestoreBytes) {
    return {false, refused + "more than 256 MB, more than a hosts file may hold." + nothing};
  }
  if (nul) return {false, refused + "a NUL byte, which a hosts file cannot hold." + nothing};
  if (const IoResult read = reader->Result(); !read.ok) return unreadable(read);

  // The file it replaces, a piece at a time too.
  const GivePieces current = [&](const TakePiece& take) {
    IoResult result = files.ReadPieces(path, take);
    if (!result.ok) result.reason = "the hosts file could not be read: " + result.reason;
    return result;
  };
  ContentHash current_hash;
  HeldContents held;  // nothing there: the restore puts the file back
  const IoResult read = files.ReadPieces(path, [&current_hash](std::string_view bytes) {
    current_hash.Update(bytes);
    return true;
  });
  if (read.ok) {
    held = current_hash.Held();
  } else if (!files.FindFileName(path).empty()) {
    return {false,
            "The hosts file " + native + " could not be read: " + read.reason + "." + nothing};
  }
  if (held.exists && held == backup.Held()) {
    return {true, "The hosts file " + native + " holds just what the backup " + name +
                      " holds already." + nothing};
  }
  std::string kept;
  bool made = false;
  if (held.exists && held.size > 0) {
    if (const IoResult keep = backups.Keep(held, current, kept, made); !keep.ok) {
      return {false, "No backup of the hosts file " + native + " could be made in " +
                         store.Folder() + ": " + keep.reason +
                         ". A restore without one could not be undone." + nothing};
    }
  }
  BackupSource source(*reader, backup.Held(), held);
  const IoResult written = files.ReplaceFileFrom(path, source);
  const std::string kept_words =
      !held.exists   ? std::string()
      : kept.empty() ? " The file it replaced held nothing; no backup of it was kept."
                     : " The file it replaced is kept as the backup " + kept + ".";
  const std::string second_read =
      reader->Result().ok ? std::string("it changed while it was read")
                          : "it could not be read a second time: " + reader->Result().reason;
  if (!written.ok) {
    // The backups stay as they were.
    if (made) store.Remove(kept);
    const std::string why = source.Failed() ? second_read
                            : written.changed_meanwhile
                                ? "another program changed it meanwhile; try "
                                  "again in a moment"
                                : written.reason;
    return {false, "The backup " + name + " could not be put back as the hosts file " + native +
                       ": " + why + "." + nothing};
  }
  backups.Prune(name);
  if (source.Failed()) {
    return {false, "The backup " + name + " was not put back whole as the hosts file " + native +
                       ": " + second_read + ". The hosts file may hold a part of it." + kept_words};
  }
  return {true,
          "The backup " + name + " was put back as the hosts file " + native + "." + kept_words};
}

}  // namespace tarvolin::core
