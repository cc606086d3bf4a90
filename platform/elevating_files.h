// The file system of a program run as an ordinary user: where a change to the
// system's hosts file or its aside name is refused for want of rights, it asks
// the system for them through polkit, running our helper with pkexec, and
// lets the event loop run while the user answers the system's dialog.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_system.h"
#include "platform/child_process.h"

namespace tarvolin::platform {

// Where the rights come from and what they are asked for. The installed
// program's come from the build (InstalledRights); tests make their own.
struct RightsHelper {
  std::string pkexec;  // absolute path of polkit's pkexec
  std::string helper;  // absolute path of our helper
  // The native paths that the helper changes: a refused change to any other
  // file is reported as it stands.
  std::string hosts_file;
  std::string aside_file;
};

// The reasons given when the rights could not be had.
inline constexpr const char* kRightsNotGiven =
    "administrator rights are needed to change the hosts file, and they were not given";
// pkexec could not ask anyone: no authentication agent runs in the user's
// session, or polkit itself is not running or cannot be reached.
inline constexpr const char* kNoAgentReason =
    "administrator rights are needed to change the hosts file, and nobody could be asked for "
    "them: no authentication agent, which shows the password dialog, runs in this session";
inline constexpr const char* kNoPolkitReason =
    "administrator rights are needed to change the hosts file, and nobody could be asked for "
    "them: polkit, which gives them, is not running or cannot be reached";
std::string NoPkexecReason();
std::string NoHelperReason(const std::string& helper);

class ElevatingFileSystem : public core::FileSystem {
 public:
  // Changes files through inner, and asks for rights with helper while wait
  // keeps the events flowing.
  ElevatingFileSystem(core::FileSystem& inner, RightsHelper helper, Waiter wait);

  std::string WindowsDirectory() override { return inner_.WindowsDirectory(); }
  std::string FindFileName(const std::string& path) override { return inner_.FindFileName(path); }
  core::IoResult MoveFile(const std::string& from, const std::string& to) override;
  core::IoResult RemoveFile(const std::string& path) override;
  core::IoResult SetAside(const std::string& path, const std::string& aside,
                          core::ByteSource& source) override;
  core::IoResult PutBack(const std::string& aside, const std::string& path,
                         const core::HeldContents& holds) override;
  // Only what the program may remove itself: the helper removes what its own
  // writes left at its next run.
  void RemoveLeftovers(const std::string& path) override { inner_.RemoveLeftovers(path); }
  core::IoResult CreateIfMissing(const std::string& path) override {
    return inner_.CreateIfMissing(path);
  }
  core::IoResult ReadFile(const std::string& path, std::string& bytes) override {
    return inner_.ReadFile(path, bytes);
  }
  core::IoResult ReadPieces(const std::string& path,
                            const std::function<bool(std::string_view)>& take) override {
    return inner_.ReadPieces(path, take);
  }
  core::IoResult ReplaceFileFrom(const std::string& path, core::ByteSource& source) override;
  std::string NativePath(const std::string& path) override { return inner_.NativePath(path); }
  core::FileStamp Stamp(const std::string& path) override { return inner_.Stamp(path); }
  int64_t ClockNs() override { return inner_.ClockNs(); }

 private:
  // Whether path and other are the hosts file and its aside name.
  bool AreHostsAndAside(const std::string& path, const std::string& aside);
  // Checks new contents as the helper would and announces them (SIZE:HASH);
  // a failure when the helper would refuse them.
  core::IoResult Announce(core::ByteSource& source, std::string& announced);
  // Runs the helper's command with its arguments through pkexec, streaming
  // input to it (none when null), and tells what came of it.
  core::IoResult Ask(std::string_view command, core::ByteSource* input,
                     const std::vector<std::string>& arguments = {});

  core::FileSystem& inner_;
  const RightsHelper helper_;
  const Waiter wait_;
  bool asking_ = false;  // a helper run is under way (the events flow meanwhile)
};

}  // namespace tarvolin::platform
