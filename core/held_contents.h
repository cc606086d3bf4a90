// What a file held, told by its stamp and by its size and content hash: all
// that the rights helper shares with the program about a file.
#pragma once

#include <cstdint>

namespace tarvolin::core {

// Which version of a file stands at a path, told cheaply: its identity, size
// and times. A different stamp means the file may have changed (only its
// contents can tell); the same stamp means it did not, but for a rewrite in
// place of the same size within the time granularity of the file system.
struct FileStamp {
  bool known = false;  // false: no file there, or it could not be looked at
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_ns = 0;  // since the epoch, on the file system's clock
  int64_t changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// What a file held when new contents were made from it: nothing, or bytes of
// this size and ContentHash (core/content_hash.h).
struct HeldContents {
  bool exists = false;
  uint64_t size = 0;
  uint64_t hash = 0;
  // The file's stamp when it was read, when it stood still during the read:
  // a replace may take the same stamp for the same contents without reading
  // them again. Not part of what the file held.
  FileStamp stamp{};
  bool operator==(const HeldContents& other) const {
    return exists == other.exists && size == other.size && hash == other.hash;
  }
};

}  // namespace tarvolin::core
