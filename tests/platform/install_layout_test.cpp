// Where the program finds what was installed with it and keeps its settings.
#include "platform/install_layout.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/dos_path.h"
#include "tests/support/real_files.h"

namespace tarvolin::platform {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::WriteBytes;

TEST(InstallLayoutTest, TheInstalledFilesLieBesideTheProgramsFolder) {
  const std::string bin = ProgramDirectory();
  const std::string prefix = bin.substr(0, bin.rfind('/'));
  EXPECT_EQ(InstalledHelperPath(), prefix + "/libexec/tarvolin/tarvolin-helper");
  EXPECT_EQ(InstalledDataDirectory(), prefix + "/share/tarvolin");
  const RightsHelper rights = InstalledRights();
  EXPECT_EQ(rights.pkexec, "/usr/bin/pkexec");
  EXPECT_EQ(rights.helper, InstalledHelperPath());
  EXPECT_EQ(rights.hosts_file, "/etc/hosts");
  EXPECT_EQ(rights.aside_file, "/etc/host");
}

TEST(InstallLayoutTest, ABuildFolderKeepsTheSettingsBesideTheProgram) {
  ASSERT_FALSE(RunsInstalled());
  EXPECT_EQ(ConfigurationDirectory(), ProgramDirectory());
}

TEST(InstallLayoutTest, TheUsersConfigurationDirectoryFollowsXdg) {
  ScopedEnv home("HOME", "/home/ann");
  {
    ScopedEnv config("XDG_CONFIG_HOME", "/srv/conf/");
    EXPECT_EQ(UserConfigurationDirectory(), "/srv/conf/tarvolin");
  }
  for (const char* ignored : {"", "relative/conf"}) {
    ScopedEnv config("XDG_CONFIG_HOME", ignored);
    EXPECT_EQ(UserConfigurationDirectory(), "/home/ann/.config/tarvolin") << ignored;
  }
}

TEST(InstallLayoutTest, TheHelpFileIsFoundInTheInstalledDataFolder) {
  TempDir dir;
  WriteBytes(dir / "beside.hlp", "<p>help</p>");
  EXPECT_EQ(HelpFileToOpen(dir / "beside.hlp"), dir / "beside.hlp");
  // Neither here nor installed: the name as given, for the help window to
  // say it cannot be read.
  EXPECT_EQ(HelpFileToOpen(dir / "nowhere-tarvolin-test.hlp"), dir / "nowhere-tarvolin-test.hlp");

  // This test's own "installed" data folder, in the build tree.
  const std::string data = InstalledDataDirectory();
  std::error_code ec;
  const bool made = std::filesystem::create_directories(data, ec);
  ASSERT_FALSE(ec) << data;
  WriteBytes(data + "/layout-test.hlp", "<p>installed</p>");
  EXPECT_EQ(HelpFileToOpen(dir / "layout-test.hlp"), data + "/layout-test.hlp");
  std::filesystem::remove(data + "/layout-test.hlp", ec);
  if (made) std::filesystem::remove(data, ec);
}

}  // namespace
}  // namespace tarvolin::platform
