// The start-up's two paths: the help file beside the program, the INI file in
// the directory the shell keeps the settings in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fakes.h"

namespace tarvolin::testing {
namespace {

struct PathCase {
  const char* name;
  std::string program_dir;
  std::string config_dir;
  std::string help_path;
  std::string ini_path;
};

class StartupPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(StartupPaths, HelpBesideTheProgramAndIniInTheSettingsDirectory) {
  const PathCase& c = GetParam();
  CoreFixture f;
  f.files.files[FakeFileSystem::Key("c:\\windows\\hosts")] = "127.0.0.1 localhost\r\n";
  f.shell.program_dir = c.program_dir;
  f.shell.config_dir = c.config_dir;
  f.core.StartUp();
  f.core.RunToolbarCommand(ToolbarCommand::kHelp);
  EXPECT_EQ(f.shell.help_opened, std::vector<std::string>{c.help_path});
  EXPECT_EQ(f.core.IniPath(), c.ini_path);
  EXPECT_EQ(f.preferences.loads, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupPaths,
    ::testing::Values(
        // A build folder: both beside the program.
        PathCase{"BuildFolder", "/home/ann/src/tarvolin/build/ui",
                 "/home/ann/src/tarvolin/build/ui", "/home/ann/src/tarvolin/build/ui\\tarvolin.hlp",
                 "/home/ann/src/tarvolin/build/ui\\tarvolin.ini"},
        // Installed: the settings in the user's own configuration directory.
        PathCase{"Installed", "/usr/bin", "/home/ann/.config/tarvolin", "/usr/bin\\tarvolin.hlp",
                 "/home/ann/.config/tarvolin\\tarvolin.ini"},
        // A root reported with its final backslash: plain joining.
        PathCase{"DriveRoot", "d:\\", "d:\\", "d:\\\\tarvolin.hlp", "d:\\\\tarvolin.ini"}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvolin::testing
