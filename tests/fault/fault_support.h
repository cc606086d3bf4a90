// Shared pieces of the fault tests: temporary directories, whole-file access,
// the check that a read and a save changed a hosts file only as its rules
// allow, and a MainCore over the real file system with faked controls.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/main_core.h"
#include "platform/files.h"
#include "tests/core/fakes.h"

namespace tarvolin::fault {

class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarvolin-fault-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& path) {
  std::string bytes;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char chunk[1 << 16];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<std::size_t>(n));
  close(fd);
  return bytes;
}

inline bool PathExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The names in a directory, hidden ones included.
inline std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(d);
  }
  return names;
}

// The lines of a file: each ended by CR LF, LF or CR, and text after the last
// line end is one more.
inline std::vector<std::string_view> Lines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = bytes.size();
    lines.push_back(bytes.substr(pos, end - pos));
    if (end == bytes.size()) break;
    pos = end + ((bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ? 2 : 1);
  }
  return lines;
}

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

// A MainCore over the real file system, its Windows directory a temporary
// one, with recording fakes for the controls, the network and the shell.
struct RealFilesCore {
  explicit RealFilesCore(const std::string& windows_dir)
      : env_set(setenv("TARVOLIN_WINDOWS_DIR", windows_dir.c_str(), 1) == 0),
        core(core::MainControls{&site, &ip, &go, &add, &options, &list1, &list2, &frame1, &progress,
                                &tray, &dialog, &messages},
             core::MainServices{&files, &loop, &network, &preferences, &sound, &shell}) {}
  ~RealFilesCore() { unsetenv("TARVOLIN_WINDOWS_DIR"); }

  std::vector<std::string> Hosts() {
    std::vector<std::string> v;
    for (std::size_t i = 0; i < core.Hosts().Count(); ++i) v.push_back(core.Hosts().At(i));
    return v;
  }

  bool env_set;
  testing::FakeMessageBox messages;
  testing::FakeTextField site, ip;
  testing::FakeButton go, add;
  testing::FakeOptionGroup options;
  testing::FakeVisibility list1{true}, list2{false};
  testing::FakeCaption frame1;
  testing::FakeProgressBar progress;
  testing::FakeTrayIcon tray;
  testing::FakeFileDialog dialog;
  testing::FakeEventLoop loop;
  platform::PosixFileSystem files;
  testing::FakeNetwork network{loop, messages};
  testing::FakePreferences preferences;
  testing::FakeSound sound;
  testing::FakeShell shell;
  core::MainCore core;
};

}  // namespace tarvolin::fault
