// INI values that could break the file's lines: a value written must read back
// unchanged (or the write must fail and change nothing), and it may never
// turn into lines or keys of its own.
#include <gtest/gtest.h>

#include <string>

#include "settings/ini_file.h"
#include "tests/fault/fault_support.h"

namespace tarvolin::fault {
namespace {

// A sound file's name may hold a line end on this system.
TEST(IniValueTest, ALineEndInAValueNeverBecomesALineOfTheFile) {
  TempDir dir;
  settings::IniKey sound_file;
  sound_file.SetPath(dir / "tarvolin.ini");
  sound_file.SetSection("verify");
  sound_file.SetKey("SoundFile");

  for (const std::string value :
       {"/music/two\nlines.wav", "/music/cr\rname.wav", "/music/x.wav\r\nFlash=1"}) {
    SCOPED_TRACE(value);
    WriteBytes(sound_file.Path(), "[verify]\r\nSoundEn=1\r\nFlash=0\r\n");
    sound_file.SetValue(value);
    if (sound_file.LastReturnCode() != 0) {
      EXPECT_EQ(sound_file.Value(), value);
    } else {
      EXPECT_EQ(sound_file.Value(), "");
    }
    EXPECT_EQ(settings::ReadIniValue(sound_file.Path(), "verify", "Flash"), "0");
    EXPECT_LE(Lines(ReadBytes(sound_file.Path())).size(), 4u);
    const std::string keys = sound_file.INISection();
    EXPECT_TRUE(keys == std::string("SoundEn\0Flash\0SoundFile\0", 25) ||
                keys == std::string("SoundEn\0Flash\0", 14))
        << "keys: " << ::testing::PrintToString(keys);
  }
}

}  // namespace
}  // namespace tarvolin::fault
