// Shared pieces of the fault tests: the check that a read and a save changed
// a hosts file only as its rules allow, and the core fixture over the real
// file system. Temporary directories and whole-file access are the tests'
// common ones (tests/support/real_files.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/main_core.h"
#include "platform/files.h"
#include "tests/support/fakes.h"
#include "tests/support/real_files.h"
#include "tests/support/texts.h"

namespace tarvolin::fault {

using testing::Lines;
using testing::Names;
using testing::PathExists;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// A hosts file read and saved may change only this: each line loses its
// leading blanks and tabs and is filled with blanks to 52 characters, and the
// line ends become one kind, CR LF or LF, with one after the last line. Every
// other byte stays, in its line and in its order. Failure messages stay short,
// since the files may be large.
inline ::testing::AssertionResult ChangedOnlyAsAllowed(std::string_view before,
                                                       std::string_view after) {
  if (!after.empty() && after.back() != '\n') {
    return ::testing::AssertionFailure() << "the saved file does not end with a line end";
  }
  const auto old_lines = Lines(before);
  const auto new_lines = Lines(after);
  if (old_lines.size() != new_lines.size()) {
    return ::testing::AssertionFailure()
           << old_lines.size() << " lines before, " << new_lines.size() << " after";
  }
  // One kind of line end: no CR at all, or a CR before every LF and nowhere else.
  std::size_t crs = 0, lfs = 0, crlfs = 0;
  for (std::size_t i = 0; i < after.size(); ++i) {
    crs += after[i] == '\r';
    lfs += after[i] == '\n';
    crlfs += after[i] == '\r' && i + 1 < after.size() && after[i + 1] == '\n';
  }
  if (lfs != new_lines.size() || (crs != 0 && (crs != lfs || crlfs != lfs))) {
    return ::testing::AssertionFailure() << "the saved file's line ends are mixed";
  }
  for (std::size_t i = 0; i < old_lines.size(); ++i) {
    std::string_view old_line = old_lines[i];
    while (!old_line.empty() && (old_line.front() == ' ' || old_line.front() == '\t')) {
      old_line.remove_prefix(1);
    }
    const std::string_view new_line = new_lines[i];
    const bool kept = new_line.substr(0, old_line.size()) == old_line;
    const bool filled = new_line.size() >= core::kReadEntryWidth &&
                        new_line.find_first_not_of(' ', old_line.size()) == std::string_view::npos;
    if (!kept || !filled) {
      return ::testing::AssertionFailure() << "line " << i + 1 << " changed beyond the fill: \""
                                           << std::string(old_line.substr(0, 80)) << "\" became \""
                                           << std::string(new_line.substr(0, 80)) << "\"";
    }
  }
  return ::testing::AssertionSuccess();
}

// The real file system, its Windows directory a temporary one, set up before
// the core that uses it.
struct RealFileSystem {
  explicit RealFileSystem(const std::string& windows_dir)
      : env_set(setenv("TARVOLIN_WINDOWS_DIR", windows_dir.c_str(), 1) == 0) {}
  ~RealFileSystem() { unsetenv("TARVOLIN_WINDOWS_DIR"); }
  RealFileSystem(const RealFileSystem&) = delete;
  RealFileSystem& operator=(const RealFileSystem&) = delete;

  bool env_set;
  platform::PosixFileSystem real_files;
};

// The core fixture (tests/support/fakes.h) over the real file system: its
// recording fakes for the controls, the network and the shell.
struct RealFilesCore : RealFileSystem, testing::CoreFixture {
  explicit RealFilesCore(const std::string& windows_dir)
      : RealFileSystem(windows_dir), testing::CoreFixture(&real_files) {}
};

}  // namespace tarvolin::fault
