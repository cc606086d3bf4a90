#include "core/backups.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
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

// The bytes of one string, made from what a file held.
class MadeFromSource : public StringSource {
 public:
  MadeFromSource(std::string_view bytes, const HeldContents& made_from)
      : StringSource(bytes), made_from_(made_from) {}
  const HeldContents* MadeFrom() const override { return &made_from_; }

 private:
  HeldContents made_from_;
};

}  // namespace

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
  const char end = bytes.find('\n') != std::string_view::npos ? '\n' : '\r';
  const auto ends = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), end));
  return ends + (!bytes.empty() && bytes.back() != end ? 1 : 0);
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
  return Keep(ContentHash::Of(bytes), GiveWhole(bytes), name);
}

IoResult Backups::Keep(const HeldContents& held, const GivePieces& give, std::string& name) {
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
  Prune();
  return IoResult::Ok();
}

void Backups::Prune() {
  const std::vector<BackupStore::Entry> entries = Newest();
  uint64_t total = 0;
  bool over = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    total += entries[i].size;
    over = over || (i > 0 && (i >= kBackupsKept || total > kBackupBytesKept));
    // One that cannot go now goes at a later backup.
    if (over) store_.Remove(entries[i].name);
  }
}

void Backups::BeforeWrite(FileSystem& files, const std::string& path, ByteSource& source,
                          const std::function<void(const std::string&)>& tell) {
  if (kept_) return;
  // The file is read a piece at a time, once for its hash and once into the
  // backup; changed in between by another program, the backup holds it as
  // the second read found it.
  const GivePieces read = [&](const TakePiece& take) {
    IoResult result = files.ReadPieces(path, take);
    if (!result.ok) result.reason = "the hosts file could not be read: " + result.reason;
    return result;
  };
  ContentHash before;
  IoResult result = read([&before](std::string_view piece) {
    before.Update(piece);
    return true;
  });
  if (!result.ok && files.FindFileName(path).empty()) return;  // nothing to keep yet
  if (result.ok) {
    const bool same = source.Size() == before.Size() && ContentHash::Of(source) == before.Held();
    source.Rewind();
    if (same) return;  // a write that changes nothing
    std::string name;
    result = Keep(before.Held(), read, name);
  }
  if (result.ok) {
    kept_ = true;
    return;
  }
  if (told_) return;
  told_ = true;
  tell("No backup of the hosts file " + files.NativePath(path) + " could be made in " +
       store_.Folder() + ": " + result.reason + ". The hosts file is saved without one.");
}

RestoreOutcome RestoreBackup(Backups& backups, FileSystem& files, const std::string& path,
                             const std::string& name) {
  const std::string native = files.NativePath(path);
  const std::string nothing = " The hosts file was not changed.";
  if (!IsBackupName(name)) {
    return {false, "\"" + name + "\" is not the name of a backup: backups are named " +
                       "hosts-YYYYMMDDTHHMMSSZ.gz, as tarvolin --backups lists them." + nothing};
  }
  std::string bytes;
  if (const IoResult read = backups.Store().Read(name, bytes); !read.ok) {
    return {false, "The backup " + name + " in " + backups.Store().Folder() +
                       " could not be read: " + read.reason + "." + nothing};
  }
  std::string current;
  HeldContents held;  // nothing there: the restore puts the file back
  if (const IoResult read = files.ReadFile(path, current); read.ok) {
    held = ContentHash::Of(current);
  } else if (!files.FindFileName(path).empty()) {
    return {false,
            "The hosts file " + native + " could not be read: " + read.reason + "." + nothing};
  }
  if (held.exists && current == bytes) {
    return {true, "The hosts file " + native + " holds just what the backup " + name +
                      " holds already." + nothing};
  }
  std::string kept;
  if (held.exists) {
    if (const IoResult keep = backups.Keep(current, kept); !keep.ok) {
      return {false, "No backup of the hosts file " + native + " could be made in " +
                         backups.Store().Folder() + ": " + keep.reason +
                         ". A restore without one could not be undone." + nothing};
    }
  }
  MadeFromSource source(bytes, held);
  const IoResult written = files.ReplaceFileFrom(path, source);
  if (!written.ok) {
    const std::string why = written.changed_meanwhile
                                ? "another program changed it meanwhile; try again in a moment"
                                : written.reason;
    return {false, "The backup " + name + " could not be put back as the hosts file " + native +
                       ": " + why + "." + nothing};
  }
  std::string text = "The backup " + name + " was put back as the hosts file " + native + ".";
  if (held.exists) text += " The file it replaced is kept as the backup " + kept + ".";
  return {true, text};
}

}  // namespace tarvolin::core
