// Shared pieces of the fault tests: the core fixture over the real file
// system. Temporary directories and whole-file access are the tests'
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
