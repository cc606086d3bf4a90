// The file system as the core sees it, in DOS paths ("c:\windows\hosts"; the
// implementation maps them): FileReader for those that only read, and
// FileSystem under it for those that also change files. Called on the
// event-loop thread only, but for the hosts file's read ahead.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/byte_source.h"
#include "core/held_contents.h"
#include "core/io_result.h"

namespace tarvolin::core {

// Reading files: the whole file or a piece at a time, its name and stamp, and
// the path as the operating system writes it.
class FileReader {
 public:
  virtual ~FileReader() = default;
  // The file-name search: the name (without directory) of the ordinary file
  // at the path, or "" for a missing file or a directory.
  virtual std::string FindFileName(const std::string& path) = 0;
  // Reads the whole file as bytes.
  virtual IoResult ReadFile(const std::string& path, std::string& bytes) = 0;
  // Reads the file a piece at a time, handing each piece in order to take,
  // which answers false to stop early. Without a reader of its own an
  // implementation reads the whole file and hands it over as one piece.
  virtual IoResult ReadPieces(const std::string& path,
                              const std::function<bool(std::string_view)>& take) {
    std::string bytes;
    IoResult result = ReadFile(path, bytes);
    if (result.ok && !bytes.empty()) take(bytes);
    return result;
  }
  // The path as the operating system sees it, for messages.
  virtual std::string NativePath(const std::string& path) = 0;
  // The stamp of the file at the path now (a symbolic link followed); not
  // known for a missing file, or where the implementation cannot tell.
  virtual FileStamp Stamp(const std::string& /*path*/) { return {}; }
};

// The hosts file lives in a system directory. Where a change to it (a
// replace, move or removal of the hosts file or its aside name) is refused
// for want of rights, an implementation may ask the system for them, and
// while the user answers it lets the event loop run: callers guard the list
// against changes during such a call. Each change of the hosts file is made
// by one writer at a time: one that waited too long for another program's
// change to end fails with busy, changing nothing.
class FileSystem : public FileReader {
 public:
  // The Windows directory as the platform reports it ("c:\windows").
  virtual std::string WindowsDirectory() = 0;
  // Renames from to to; fails, changing nothing, when to exists or from is
  // missing.
  virtual IoResult MoveFile(const std::string& from, const std::string& to) = 0;
  // Removes the file; fails when it is missing or may not be removed.
  virtual IoResult RemoveFile(const std::string& path) = 0;
  // Keeps the file at path under the name aside (beside it, never replacing
  // a file there) while path takes what source gives, with a file at path at
  // every instant: the file gets its second name first, then the new one is
  // renamed over path. Only while path still holds what source says it was
  // made from (which it must tell); otherwise changed_meanwhile, and nothing
  // changed.
  virtual IoResult SetAside(const std::string& path, const std::string& aside,
                            ByteSource& source) = 0;
  // Puts the file kept under the name aside back at path in one rename, only
  // while path holds what holds says (otherwise changed_meanwhile, nothing
  // changed), or when nothing is at path. When both names are one file (a
  // move aside cut short between its two steps), the aside name goes.
  virtual IoResult PutBack(const std::string& aside, const std::string& path,
                           const HeldContents& holds) = 0;
  // Removes what writes of the file at path that were killed before their
  // end left beside it, as far as the program may.
  virtual void RemoveLeftovers(const std::string& /*path*/) {}
  // Creates an empty file when nothing exists at the path; never empties one.
  virtual IoResult CreateIfMissing(const std::string& path) = 0;
  // Replaces the file's contents with what source gives, safely: a reader
  // sees the old file or the new one, never a part. Keeps its permissions
  // and owner; a symbolic link stays a link and the file it names is
  // replaced. When source tells what it was made from, the file is replaced
  // only while it still holds that: checked after the new contents are
  // written and synced, right before they take the file's place (the same
  // stamp, else the same size and hash); otherwise the replace fails with
  // changed_meanwhile, changing nothing.
  virtual IoResult ReplaceFileFrom(const std::string& path, ByteSource& source) = 0;
  // The same with the new contents at hand.
  IoResult ReplaceFile(const std::string& path, std::string_view bytes) {
    StringSource source(bytes);
    return ReplaceFileFrom(path, source);
  }
  // The file system's clock: the modification time that a change made now
  // would carry, in ns since the epoch; 0 where the implementation has none.
  virtual int64_t ClockNs() { return 0; }
};

}  // namespace tarvolin::core
