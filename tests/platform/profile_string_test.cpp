// The profile-string calls on real files: the reading rules, the writes that
// keep everything else of a file, the buffer limits and the key listings.
#include "platform/profile_string.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/support/real_files.h"

namespace tarvolin::platform {
namespace {

using tarvolin::testing::ReadBytes;
using tarvolin::testing::ScopedEnv;
using tarvolin::testing::TempDir;
using tarvolin::testing::WriteBytes;

// Buffer size used by Get and the direct calls below.
constexpr std::uint32_t kSize = 255;

std::string Get(const std::string& path, const char* section, const char* key, const char* def = "",
                std::uint32_t size = kSize) {
  // Filled with '#', so any byte the call does not write shows up.
  std::string buffer(size, '#');
  const std::uint32_t n =
      GetPrivateProfileStringA(section, key, def, buffer.data(), size, path.c_str());
  // The returned count leaves out the closing NUL, so n bytes are the value.
  return buffer.substr(0, n);
}

struct ReadCase {
  const char* name;
  std::string file;
  const char* section;
  const char* key;
  const char* expected;
};

TEST(ProfileStringRead, FollowsTheProfileConventions) {
  // Names match in any letter case, blanks around names and values are trimmed, and one matching
  // pair of quotes is removed. Only a line starting with ';' is a comment, and the first match
  // wins. CR, LF and CR LF all end lines, and a leading byte-order mark is skipped.
  const std::vector<ReadCase> cases = {
      {"plain", "[verify]\nsndenabled=1\n", "verify", "sndenabled", "1"},
      {"letter case of names", "[VeRiFy]\nSndEnabled=yes\n", "verify", "SNDENABLED", "yes"},
      {"blanks around names, = and value", " [ verify ] \n\t sndenabled \t=  a b \t\n", "verify",
       "sndenabled", "a b"},
      {"double quotes removed", "[s]\nk=\" a b \"\n", "s", "k", " a b "},
      {"single quotes removed", "[s]\nk = 'x'\n", "s", "k", "x"},
      {"only one pair removed", "[s]\nk=\"\"x\"\"\n", "s", "k", "\"x\""},
      {"unmatched quotes kept", "[s]\nk=\"x'\n", "s", "k", "\"x'"},
      {"a lone quote kept", "[s]\nk=\"\n", "s", "k", "\""},
      {"comment line skipped", "[s]\n;k=1\n  ; k=2\nk=3\n", "s", "k", "3"},
      {"no comment inside a value", "[s]\nk=a ;b\n", "s", "k", "a ;b"},
      {"equals sign inside a value", "[s]\nk=a=b\n", "s", "k", "a=b"},
      {"first of two keys", "[s]\nk=1\nK=2\n", "s", "k", "1"},
      {"first of two sections", "[s]\nk=1\n[S]\nk=2\n", "s", "k", "1"},
      {"key of another section", "[a]\nk=1\n[s]\nj=2\n", "s", "k", "dflt"},
      {"key before any section", "k=1\n[s]\n", "s", "k", "dflt"},
      {"key without =", "[s]\nk\n", "s", "k", "dflt"},
      {"present but empty", "[s]\nk=\n", "s", "k", ""},
      {"missing section", "[a]\nk=1\n", "s", "k", "dflt"},
      {"CR LF line ends", "[s]\r\nk=v\r\n", "s", "k", "v"},
      {"lone CR line ends", "[s]\rk=v\r", "s", "k", "v"},
      {"no final line end", "[s]\nk=v", "s", "k", "v"},
      {"byte-order mark", "\xEF\xBB\xBF[s]\nk=v\n", "s", "k", "v"},
      {"text after the header", "[s] ; note\nk=v\n", "s", "k", "v"},
      {"bracket without close is a key", "[s\nk=v\n", "s", "k", "dflt"},
      {"8-bit bytes kept", "[s]\nk=caf\xE9\n", "s", "k", "caf\xE9"},
  };
  TempDir dir;
  const std::string path = dir / "t.ini";
  for (const auto& c : cases) {
    // One file, rewritten for each case.
    WriteBytes(path, c.file);
    EXPECT_EQ(Get(path, c.section, c.key, "dflt"), c.expected) << c.name;
  }
}

TEST(ProfileStringRead, DefaultForMissingFileNullDefaultAndTrailingBlanks) {
  TempDir dir;
  EXPECT_EQ(Get(dir / "none.ini", "s", "k", "d"), "d");
  // The default's trailing blanks are trimmed too: "d  " gives "d".
  EXPECT_EQ(Get(dir / "none.ini", "s", "k", "d  "), "d");
  // A null default gives an empty string.
  EXPECT_EQ(Get(dir / "none.ini", "s", "k", nullptr), "");
  EXPECT_EQ(Get(dir.path(), "s", "k", "dir"), "dir");  // a directory is no file
}

TEST(ProfileStringRead, BackslashesAreSeparators) {
  TempDir dir;
  WriteBytes(dir / "t.ini", "[s]\nk=v\n");
  // The backslash before the file name is read as a path separator.
  std::string dos = dir.path() + "\\t.ini";
  EXPECT_EQ(Get(dos, "s", "k"), "v");
}

// The profile calls map a DOS path as every other file call does: "c:\windows"
// is the folder the program stands it for.
TEST(ProfileString, TheWindowsDirectoryIsItsNativeFolder) {
  TempDir dir;
  ScopedEnv windows("TARVOLIN_WINDOWS_DIR", dir.path());
  // "C:\Windows" in mixed case maps to the folder named by TARVOLIN_WINDOWS_DIR.
  EXPECT_NE(WritePrivateProfileStringA("verify", "k", "v", "C:\\Windows\\t.ini"), 0);
  EXPECT_EQ(ReadBytes(dir / "t.ini"), "[verify]\nk=v\n");
  EXPECT_EQ(Get("c:\\windows\\t.ini", "verify", "k"), "v");
}

TEST(ProfileStringRead, CutsToTheBufferAndEndsWithNul) {
  TempDir dir;
  const std::string path = dir / "t.ini";
  WriteBytes(path, "[s]\nk=" + std::string(300, 'x') + "\n");
  char buffer[kSize];
  std::fill(std::begin(buffer), std::end(buffer), '#');
  // 300 bytes in a 255-byte buffer: 254 bytes are copied, the last byte is NUL, and 254 is
  // returned.
  EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", buffer, kSize, path.c_str()), 254u);
  EXPECT_EQ(std::string(buffer, 254), std::string(254, 'x'));
  EXPECT_EQ(buffer[254], '\0');
  // The default is cut the same way.
  const std::string long_default(300, 'd');
  EXPECT_EQ(Get(path, "s", "none", long_default.c_str()), std::string(254, 'd'));
}

TEST(ProfileStringRead, NullKeyListsKeyNamesEachFollowedByNul) {
  TempDir dir;
  const std::string path = dir / "t.ini";
  WriteBytes(path, "[s]\na=1\n;c=2\nB=3\nb=4\nflag\n\n[t]\nx=1\n");
  std::string buffer(kSize, '#');
  const std::uint32_t n =
      GetPrivateProfileStringA("s", nullptr, "", buffer.data(), kSize, path.c_str());
  // B is kept and the later b dropped as the same name; flag has no '=' but is listed; the ';c'
  // comment is not. a, B and flag with their NULs make 9 bytes, and the extra NUL after them ends
  // the list.
  EXPECT_EQ(buffer.substr(0, n + 1), std::string("a\0B\0flag\0\0", 10));
  EXPECT_EQ(Get(path, "none", nullptr), "");
  // A null section lists the section names in the same form.
  EXPECT_EQ(Get(path, nullptr, nullptr), std::string("s\0t\0", 4));

  // A list that does not fit: the last name cut and followed by two NULs.
  buffer.assign(8, '#');
  EXPECT_EQ(GetPrivateProfileStringA("s", nullptr, "", buffer.data(), 8, path.c_str()), 6u);
  // In 8 bytes, "a" and "B" take 4; "flag" is cut to "fl", filling up to 6, then two NULs; 6 is
  // returned.
  EXPECT_EQ(buffer, std::string("a\0B\0fl\0\0", 8));
}

TEST(ProfileStringWrite, CreatesAMissingFileWithLfLineEnds) {
  TempDir dir;
  const std::string path = dir / "new.ini";
  EXPECT_NE(WritePrivateProfileStringA("verify", "soundfile", "c:\\ding.wav", path.c_str()), 0);
  // A new file gets the section header and the key, with LF line ends.
  EXPECT_EQ(ReadBytes(path), "[verify]\nsoundfile=c:\\ding.wav\n");
  EXPECT_EQ(Get(path, "verify", "soundfile"), "c:\\ding.wav");
}

TEST(ProfileStringWrite, KeepsEveryOtherLineOfAHandEditedFile) {
  TempDir dir;
  const std::string path = dir / "t.ini";
  // CR LF lines, comments, blank lines, key spellings and a duplicate key that must all survive.
  WriteBytes(path,
             "; my settings\r\n"
             "[Other]\r\n"
             "soundfile = keep\r\n"
             "\r\n"
             "[VERIFY]\r\n"
             "  SoundFile = \"old.wav\"\r\n"
             "sndenabled=0\r\n"
             "SNDENABLED=9\r\n"
             "; left alone\r\n"
             "\r\n"
             "[last]\r\n"
             "z=1");
  // Only the value after '=' changes; the leading blanks, the key's spelling and " = " stay, and
  // the quotes go since the new value needs none.
  EXPECT_NE(WritePrivateProfileStringA("verify", "soundfile", "new.wav", path.c_str()), 0);
  // The first of the two matching keys is changed, and SNDENABLED=9 is left alone.
  EXPECT_NE(WritePrivateProfileStringA("verify", "sndenabled", "1", path.c_str()), 0);
  // A new key goes after the section's last key, ahead of the comment and blank line that follow.
  EXPECT_NE(WritePrivateProfileStringA("verify", "flhenabled", "1", path.c_str()), 0);
  // A new section is added at the end; the unterminated "z=1" gets a line end first, in the file's
  // own CR LF style.
  EXPECT_NE(WritePrivateProfileStringA("added", "a", "b", path.c_str()), 0);
  EXPECT_EQ(ReadBytes(path),
            "; my settings\r\n"
            "[Other]\r\n"
            "soundfile = keep\r\n"
            "\r\n"
            "[VERIFY]\r\n"
            "  SoundFile = new.wav\r\n"
            "sndenabled=1\r\n"
            "SNDENABLED=9\r\n"
            "flhenabled=1\r\n"
            "; left alone\r\n"
            "\r\n"
            "[last]\r\n"
            "z=1\r\n"
            "[added]\r\n"
            "a=b\r\n");
}

TEST(ProfileStringWrite, NewKeyGoesToTheEndOfItsSection) {
  struct Case {
    std::string before, after;
  };
  // Cases: an empty section before another, a trailing blank line, no final line end, an empty
  // file, a key with no '=', blanks before the old value, and lone CR line ends.
  const std::vector<Case> cases = {
      {"[s]\n[t]\nx=1\n", "[s]\nk=v\n[t]\nx=1\n"},
      {"[s]\na=1\n\n[t]\n", "[s]\na=1\nk=v\n\n[t]\n"},
      {"[s]", "[s]\nk=v\n"},
      {"", "[s]\nk=v\n"},
      {"[s]\nk\n", "[s]\nk=v\n"},
      {"[s]\n  k  =  old  \n", "[s]\n  k  =  v\n"},
      {"[a]\rx=1\r", "[a]\rx=1\r[s]\rk=v\r"},
  };
  TempDir dir;
  const std::string path = dir / "t.ini";
  for (const auto& c : cases) {
    WriteBytes(path, c.before);
    EXPECT_NE(WritePrivateProfileStringA("s", "k", "v", path.c_str()), 0) << c.before;
    EXPECT_EQ(ReadBytes(path), c.after) << c.before;
  }
}

// Values with leading or trailing blanks, or a matched pair of quotes, are stored in double
// quotes, so that the read's trimming and quote removal give them back unchanged.
TEST(ProfileStringWrite, ValuesReadBackUnchanged) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"", ""},
      {" lead", "\" lead\""},
      {"trail ", "\"trail \""},
      {"\ttab", "\"\ttab\""},
      {"\"quoted\"", "\"\"quoted\"\""},
      {"'single'", "\"'single'\""},
      {"\"mixed'", "\"mixed'"},
      {"\"", "\""},
      {"in ner", "in ner"},
      {"; not a comment", "; not a comment"},
  };
  TempDir dir;
  const std::string path = dir / "t.ini";
  for (const auto& [value, stored] : cases) {
    // Each value starts from a missing file.
    std::remove(path.c_str());
    EXPECT_NE(WritePrivateProfileStringA("s", "k", value.c_str(), path.c_str()), 0);
    EXPECT_EQ(ReadBytes(path), "[s]\nk=" + stored + "\n") << value;
    EXPECT_EQ(Get(path, "s", "k", "dflt"), value);
  }
}

TEST(ProfileStringWrite, NullValueDeletesTheKeyAndNullKeyTheSection) {
  TempDir dir;
  const std::string path = dir / "t.ini";
  WriteBytes(path, "[s]\na=1\nb=2\n[t]\nc=3\n");
  // The section and key match in any letter case; the whole a=1 line goes.
  EXPECT_NE(WritePrivateProfileStringA("S", "A", nullptr, path.c_str()), 0);
  EXPECT_EQ(ReadBytes(path), "[s]\nb=2\n[t]\nc=3\n");
  // A null key removes the section header with all of its lines.
  EXPECT_NE(WritePrivateProfileStringA("s", nullptr, nullptr, path.c_str()), 0);
  EXPECT_EQ(ReadBytes(path), "[t]\nc=3\n");
  // Deleting from a missing file creates nothing.
  EXPECT_NE(WritePrivateProfileStringA("s", "k", nullptr, (dir / "none.ini").c_str()), 0);
  EXPECT_FALSE(tarvolin::testing::PathExists(dir / "none.ini"));
}

TEST(ProfileStringWrite, FailsWithZeroWhereNothingCanBeWritten) {
  TempDir dir;
  // Zero for a missing folder, a directory as the file, and a null section.
  EXPECT_EQ(WritePrivateProfileStringA("s", "k", "v", (dir / "no/such/dir.ini").c_str()), 0);
  EXPECT_EQ(WritePrivateProfileStringA("s", "k", "v", dir.path().c_str()), 0);
  EXPECT_EQ(WritePrivateProfileStringA(nullptr, "k", "v", (dir / "t.ini").c_str()), 0);

  // Line ends in a name or the value: refused, the file unchanged.
  const std::string ini = dir / "t.ini";
  WriteBytes(ini, "[s]\r\nk=old\r\n");
  // A CR or LF anywhere in the section, key or value is refused, since it would split the line.
  for (const auto& [section, key, value] :
       std::vector<std::tuple<const char*, const char*, const char*>>{{"s", "k", "two\nlines"},
                                                                      {"s", "k", "cr\rname"},
                                                                      {"s", "k", "x\r\nj=1"},
                                                                      {"s", "k\nj", "v"},
                                                                      {"s\r", "k", "v"},
                                                                      {"s", "new", "a\nb"}}) {
    EXPECT_EQ(WritePrivateProfileStringA(section, key, value, ini.c_str()), 0) << value;
  }
  // None of the refused writes touched the file.
  EXPECT_EQ(ReadBytes(ini), "[s]\r\nk=old\r\n");

  // A read-only file stays as it was.
  const std::string path = dir / "ro.ini";
  WriteBytes(path, "[s]\nk=old\n");
  // The folder and the file are both closed to writing for anyone but their owner, and the call
  // runs through RunUnprivileged.
  chmod(dir.path().c_str(), 0755);
  chmod(path.c_str(), 0444);
  EXPECT_EQ(tarvolin::testing::RunUnprivileged([&] {
              return std::to_string(WritePrivateProfileStringA("s", "k", "new", path.c_str()));
            }),
            "0");
  EXPECT_EQ(ReadBytes(path), "[s]\nk=old\n");
}

}  // namespace
}  // namespace tarvolin::platform
