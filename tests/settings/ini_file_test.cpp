// IniKey and the one-shot helpers on real files.
#include "settings/ini_file.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/real_files.h"

namespace tarvolin::settings {
namespace {

using tarvolin::testing::PathExists;
using tarvolin::testing::ReadBytes;
using tarvolin::testing::TempDir;
using tarvolin::testing::WriteBytes;

// Builds a key addressed by path, section and key, with the default left empty.
IniKey Addressed(const std::string& path, const std::string& section, const std::string& key) {
  IniKey ini;
  ini.SetPath(path);
  ini.SetSection(section);
  ini.SetKey(key);
  return ini;
}

// Setters keep their text exactly, blanks included, and setting the path alone creates no file.
TEST(IniFile, StartsEmptyAndStoringTouchesNoFile) {
  TempDir dir;
  IniKey ini;
  EXPECT_EQ(ini.Path(), "");
  EXPECT_EQ(ini.Section(), "");
  EXPECT_EQ(ini.Key(), "");
  EXPECT_EQ(ini.Default(), "");
  EXPECT_EQ(ini.LastReturnCode(), 0);
  ini.SetPath(dir / "t.ini");
  ini.SetSection(" verify ");
  ini.SetKey("Key");
  ini.SetDefault("d ");
  EXPECT_EQ(ini.Path(), dir / "t.ini");
  EXPECT_EQ(ini.Section(), " verify ");
  EXPECT_EQ(ini.Key(), "Key");
  EXPECT_EQ(ini.Default(), "d ");
  EXPECT_TRUE(dir.Names().empty());
}

// A missing key or file gives the default, but a key present with an empty value gives the empty
// string.
TEST(IniFile, ReadsTheKeyOrTheDefault) {
  TempDir dir;
  const std::string path = dir / "t.ini";
  WriteBytes(path, "[verify]\nsoundfile=c:\\ding.wav\nempty=\n");
  IniKey ini = Addressed(path, "verify", "soundfile");
  EXPECT_EQ(ini.Value(), "c:\\ding.wav");
  ini.SetDefault("none");
  ini.SetKey("missing");
  EXPECT_EQ(ini.Value(), "none");
  ini.SetKey("empty");
  EXPECT_EQ(ini.Value(), "");
  ini.SetPath(dir / "missing.ini");
  EXPECT_EQ(ini.Value(), "none");
}

TEST(IniFile, LongValueReadsAsItsFirst254Characters) {
  TempDir dir;
  const std::string path = dir / "t.ini";
  const std::string value(300, 'v');
  WriteIniValue(path, "s", "k", value);
  // Reads keep only the first 254 characters of the 300 written.
  EXPECT_EQ(ReadIniValue(path, "s", "k"), value.substr(0, 254));
}

TEST(IniFile, WriteDropsNulsAndKeepsOnlyTheLastValue) {
  TempDir dir;
  const std::string path = dir / "t.ini";
  IniKey ini = Addressed(path, "verify", "soundfile");
  ini.SetValue(std::string("a\0b", 3));
  // A successful write leaves a nonzero return code.
  EXPECT_NE(ini.LastReturnCode(), 0);
  EXPECT_EQ(ini.Value(), "ab");
  ini.SetValue(std::string("\0\0x\0", 4));
  // NULs are removed before writing, so "\0\0x\0" is stored as "x", and the second write replaces
  // the first in the file.
  EXPECT_EQ(ini.Value(), "x");
  EXPECT_EQ(ReadBytes(path), "[verify]\nsoundfile=x\n");
}

TEST(IniFile, MissingFileIsCreatedByTheFirstWrite) {
  TempDir dir;
  const std::string path = dir / "tarvolin.ini";
  // Reading a missing file gives "" and does not create it.
  EXPECT_EQ(ReadIniValue(path, "verify", "sndenabled"), "");
  EXPECT_FALSE(PathExists(path));
  WriteIniValue(path, "verify", "sndenabled", " 1 ");
  EXPECT_EQ(ReadIniValue(path, "verify", "sndenabled"), " 1 ");
  // Section and key names match regardless of case, while the value keeps its blanks.
  EXPECT_EQ(ReadIniValue(path, "VERIFY", "SndEnabled"), " 1 ");
  EXPECT_EQ(ReadIniValue(path, "other", "sndenabled"), "");
}

TEST(IniFile, DosPathBesideTheProgram) {
  TempDir dir;
  const std::string dos = dir.path() + "\\tarvolin.ini";
  WriteIniValue(dos, "verify", "flhenabled", "1");
  // A path with a backslash before the file name writes the same native file.
  EXPECT_EQ(ReadBytes(dir / "tarvolin.ini"), "[verify]\nflhenabled=1\n");
  EXPECT_EQ(ReadIniValue(dos, "verify", "flhenabled"), "1");
}

TEST(IniFile, FailedWriteLeavesLastReturnCodeZero) {
  TempDir dir;
  IniKey ini = Addressed(dir / "t.ini", "s", "k");
  ini.SetValue("1");
  EXPECT_NE(ini.LastReturnCode(), 0);
  ini.SetPath(dir / "no/dir.ini");
  ini.SetValue("1");
  // A write into a missing folder leaves the code at 0 and creates no folder.
  EXPECT_EQ(ini.LastReturnCode(), 0);
  WriteIniValue(dir / "no/dir.ini", "s", "k", "1");  // reports nothing
  EXPECT_FALSE(PathExists(dir / "no"));
}

TEST(IniFile, SectionListsKeyNamesEachFollowedByNul) {
  TempDir dir;
  const std::string path = dir / "t.ini";
  WriteBytes(path, "[verify]\nsndenabled=1\nsoundfile=\n; note\nflhenabled=0\n[x]\ny=1\n");
  IniKey ini = Addressed(path, "verify", "ignored");
  // The set key is ignored; the comment line is skipped, and the 32 bytes are 10 + 9 + 10 name
  // characters plus three NULs.
  EXPECT_EQ(ini.INISection(), std::string("sndenabled\0soundfile\0flhenabled\0", 32));
  ini.SetSection("none");
  EXPECT_EQ(ini.INISection(), "");
  // As far as the names fit into the buffer.
  std::string many = "[s]\n";
  for (int i = 0; i < 40; ++i) many += "key" + std::to_string(100 + i) + "=1\n";
  WriteBytes(path, many);
  ini.SetSection("s");
  const std::string list = ini.INISection();
  // The names are 7 bytes each with their NUL, so 36 whole names fill 252 bytes, and the list
  // stops at 253.
  EXPECT_EQ(list.size(), 253u);
  EXPECT_EQ(list.substr(0, 14), std::string("key100\0key101\0", 14));
}

}  // namespace
}  // namespace tarvolin::settings
