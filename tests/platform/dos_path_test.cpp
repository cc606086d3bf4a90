/*
 * Checks how DOS-style paths become native ones: the Windows directory's DOS name, the native
 * directory taken from TARVOLIN_WINDOWS_DIR (/etc when that is empty), and the program's own
 * directory and name. Each mapping test sets the variable through ScopedEnv before calling
 * ToNativePath, and the expected results change with it, so the mapping follows the variable's
 * current value.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include "tests/support/real_files.h"

namespace tarvolin::platform {
namespace {

using testing::ScopedEnv;

TEST(DosPathTest, WindowsDirectoryIsTheDosName) { EXPECT_EQ(WindowsDirectory(), "c:\\windows"); }

TEST(DosPathTest, DefaultsToEtc) {
  ScopedEnv env("TARVOLIN_WINDOWS_DIR", "");
  EXPECT_EQ(NativeWindowsDirectory(), "/etc");
  EXPECT_EQ(ToNativePath("c:\\windows\\hosts"), "/etc/hosts");
  // A name one letter short of hosts maps the same way: only the directory part is replaced.
  EXPECT_EQ(ToNativePath("c:\\windows\\host"), "/etc/host");
}

struct PathCase {
  const char* dos;
  const char* native;
};

class DosPathMappingTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(DosPathMappingTest, MapsTheWindowsDirectoryAndBackslashes) {
  ScopedEnv env("TARVOLIN_WINDOWS_DIR", "/srv/win/");
  EXPECT_EQ(ToNativePath(GetParam().dos), GetParam().native);
}

// Only a whole c:\windows component, in any letter case, is replaced; windowsxp or drive d keep
// their text, with backslashes turned to slashes.
INSTANTIATE_TEST_SUITE_P(
    Cases, DosPathMappingTest,
    ::testing::Values(PathCase{"c:\\windows\\hosts", "/srv/win/hosts"},
                      PathCase{"C:\\WINDOWS\\Hosts", "/srv/win/Hosts"},
                      PathCase{"c:\\Windows", "/srv/win"}, PathCase{"c:\\windows\\", "/srv/win/"},
                      PathCase{"c:\\windows/hosts", "/srv/win/hosts"},
                      PathCase{"c:\\windows\\system\\x.ini", "/srv/win/system/x.ini"},
                      PathCase{"c:\\windowsxp\\hosts", "c:/windowsxp/hosts"},
                      PathCase{"d:\\windows\\hosts", "d:/windows/hosts"},
                      PathCase{"/opt/tarvolin\\tarvolin.ini", "/opt/tarvolin/tarvolin.ini"},
                      PathCase{"relative\\dir\\file", "relative/dir/file"}, PathCase{"", ""}));

// With the root as the directory, the trim keeps a single slash: hosts becomes /hosts, not
// //hosts.
TEST(DosPathTest, RootAsTheWindowsDirectory) {
  ScopedEnv env("TARVOLIN_WINDOWS_DIR", "/");
  EXPECT_EQ(NativeWindowsDirectory(), "/");
  EXPECT_EQ(ToNativePath("c:\\windows\\hosts"), "/hosts");
  EXPECT_EQ(ToNativePath("c:\\windows"), "/");
}

// The directory has no trailing slash, so joining it with one separator names the test binary
// itself.
TEST(DosPathTest, ProgramDirectoryAndName) {
  const std::string dir = ProgramDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.front(), '/');
  EXPECT_NE(dir.back(), '/');
  EXPECT_EQ(ProgramName(), "platform_tests");
  EXPECT_TRUE(testing::PathExists(dir + "/" + ProgramName()));
  // Joined the DOS way, the path still names a native file.
  EXPECT_EQ(ToNativePath(dir + "\\" + ProgramName()), dir + "/" + ProgramName());
}

}  // namespace
}  // namespace tarvolin::platform
