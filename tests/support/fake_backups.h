// A backup folder in memory, and a core wired to fakes that keeps backups in
// it, its clock set by the test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/backups.h"
#include "tests/support/fakes.h"

namespace tarvolin::testing {

class FakeBackupStore : public BackupStore {
 public:
  struct Held {
    std::string bytes;
    uint64_t size = 0;   // on disk: the bytes' size unless a test sets it
    uint64_t times = 1;  // what it holds: bytes, this many times over
  };
  IoResult List(std::vector<Entry>& entries) override {
    entries.clear();
    for (const auto& [name, held] : backups) entries.push_back({name, held.size});
    return IoResult::Ok();
  }
  // Hands a backup over in pieces of piece_size bytes; a damaged one, none
  // of them and the failure. Read again, it may hold other bytes
  // (after_rewind).
  class Reader : public BackupReader {
   public:
    Reader(const Held& held, std::size_t piece_size, bool damaged, std::string after_rewind)
        : held_(held),
          piece_size_(piece_size),
          damaged_(damaged),
          after_rewind_(std::move(after_rewind)) {}
    bool Next(std::string_view& piece) override {
      if (at_ >= held_.bytes.size() && time_ + 1 < held_.times) {
        ++time_;
        at_ = 0;
      }
      if (damaged_ || at_ >= held_.bytes.size()) return false;
      piece = std::string_view(held_.bytes).substr(at_, piece_size_);
      at_ += piece.size();
      return true;
    }
    void Rewind() override {
      at_ = 0;
      time_ = 0;
      if (!after_rewind_.empty()) held_.bytes = after_rewind_;
    }
    IoResult Result() const override {
      return damaged_ ? IoResult::Fail("the backup is damaged: incorrect data check")
                      : IoResult::Ok();
    }

   private:
    Held held_;
    std::size_t piece_size_;
    bool damaged_;
    std::string after_rewind_;
    std::size_t at_ = 0;
    uint64_t time_ = 0;
  };
  IoResult Open(const std::string& name, std::unique_ptr<BackupReader>& reader) override {
    const auto it = backups.find(name);
    if (it == backups.end()) return IoResult::Fail("No such file or directory");
    const auto again = read_again.find(name);
    reader = std::make_unique<Reader>(it->second, piece_size, damaged.count(name) > 0,
                                      again != read_again.end() ? again->second : "");
    return IoResult::Ok();
  }
  IoResult WritePieces(const std::string& name, const GivePieces& give) override {
    if (fail_writes) return IoResult::Fail("Not a directory");
    if (backups.count(name)) return IoResult::Fail("File exists");
    std::string bytes;
    const IoResult given = give([&bytes](std::string_view piece) {
      bytes.append(piece);
      return true;
    });
    if (!given.ok) return given;
    const uint64_t size = next_size != 0 ? next_size : bytes.size();
    backups[name] = {std::move(bytes), size};
    return IoResult::Ok();
  }
  IoResult Remove(const std::string& name) override {
    return backups.erase(name) ? IoResult::Ok() : IoResult::Fail("No such file or directory");
  }
  std::string Folder() override { return "/home/user/.local/state/tarvolin/backups"; }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& [name, held] : backups) names.push_back(name);
    return names;
  }

  std::map<std::string, Held> backups;
  std::set<std::string> damaged;
  bool fail_writes = false;
  uint64_t next_size = 0;      // the size on disk of the backups written, when set
  std::size_t piece_size = 7;  // the pieces a backup is read in
  // What a backup holds when it is read again after a first read.
  std::map<std::string, std::string> read_again;
};

// 2026-12-13 12:00:00 UTC.
inline constexpr int64_t kNoon = 1797163200;

// A CoreFixture whose core keeps backups in a FakeBackupStore.
struct BackupsParts {
  FakeBackupStore store;
  int64_t now = kNoon;
  Backups backups{store, [this] { return now; }};
};
struct BackupsCore : BackupsParts, CoreFixture {
  BackupsCore() : CoreFixture(&backups) {}
};

}  // namespace tarvolin::testing
