// The sound call returns when the sound is over; without a usable file or
// sound device it returns at once.
#include "platform/sound.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <vector>

#include "tests/support/real_files.h"

namespace tarvolin::platform {
namespace {

using tarvolin::testing::ReadBytes;
using tarvolin::testing::ScopedEnv;
using tarvolin::testing::TempDir;
using tarvolin::testing::WriteBytes;

// A tenth of a second of a quiet tone, 16-bit mono.
std::vector<short> Tone() {
  std::vector<short> samples(800);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 8) % 2 ? 200 : -200;
  return samples;
}

void MakeWav(const std::string& path) {
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  const std::vector<short> samples = Tone();
  EXPECT_EQ(sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size())), 800);
  sf_close(file);
}

double SecondsToPlay(const std::string& file) {
  const auto start = std::chrono::steady_clock::now();
  sndPlaySoundA(file.c_str(), 0);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(Sound, ShortWavFileReturnsOnceOver) {
  TempDir dir;
  MakeWav(dir / "ding.wav");
  // Played through a device, or refused at once where there is none.
  EXPECT_LT(SecondsToPlay(dir / "ding.wav"), 10.0);
  // A DOS path to the same file.
  EXPECT_LT(SecondsToPlay(dir.path() + "\\ding.wav"), 10.0);
}

// The sound library's configuration, replaced for one test: the default
// device writes what it plays into a file, or names a card that is not there.
// This one writes it into played.raw beside it.
void WriteFileDevice(const TempDir& dir) {
  WriteBytes(dir / "asound.conf", "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"" +
                                      (dir / "played.raw") +
                                      "\"\n  format \"raw\"\n}\npcm.null { type null }\n");
}

TEST(Sound, PlaysEveryFrameToTheDefaultDevice) {
  TempDir dir;
  MakeWav(dir / "ding.wav");
  WriteFileDevice(dir);
  ScopedEnv config("ALSA_CONFIG_PATH", dir / "asound.conf");
  EXPECT_EQ(sndPlaySoundA((dir / "ding.wav").c_str(), 0), 1);
  // The device takes the samples in the machine's own 16-bit format.
  const std::vector<short> tone = Tone();
  const std::string expected(reinterpret_cast<const char*>(tone.data()),
                             tone.size() * sizeof(short));
  EXPECT_EQ(ReadBytes(dir / "played.raw"), expected);
}

// A DOS path in the Windows directory plays the file in the folder the
// program stands that directory for, as the other file calls find it.
TEST(Sound, TheWindowsDirectoryIsItsNativeFolder) {
  TempDir dir;
  MakeWav(dir / "ding.wav");
  WriteFileDevice(dir);
  ScopedEnv config("ALSA_CONFIG_PATH", dir / "asound.conf");
  ScopedEnv windows("TARVOLIN_WINDOWS_DIR", dir.path());
  EXPECT_EQ(sndPlaySoundA("C:\\Windows\\ding.wav", 0), 1);
  EXPECT_EQ(ReadBytes(dir / "played.raw").size(), Tone().size() * sizeof(short));
}

TEST(Sound, NoSoundDeviceReturnsAtOnce) {
  TempDir dir;
  MakeWav(dir / "ding.wav");
  WriteBytes(dir / "asound.conf", "pcm.!default {\n  type hw\n  card 31\n}\n");
  ScopedEnv config("ALSA_CONFIG_PATH", dir / "asound.conf");
  EXPECT_EQ(sndPlaySoundA((dir / "ding.wav").c_str(), 0), 0);
  EXPECT_LT(SecondsToPlay(dir / "ding.wav"), 1.0);
}

TEST(Sound, UnplayableFilesReturnAtOnceWithNothing) {
  TempDir dir;
  WriteBytes(dir / "text.wav", "not a sound");
  WriteBytes(dir / "empty.wav", "");
  for (const std::string& file :
       {dir / "missing.wav", dir / "text.wav", dir / "empty.wav", dir.path(), std::string()}) {
    EXPECT_EQ(sndPlaySoundA(file.c_str(), 0), 0) << file;
  }
  EXPECT_EQ(sndPlaySoundA(nullptr, 0), 0);
  EXPECT_LT(SecondsToPlay(dir / "missing.wav"), 1.0);
}

TEST(Sound, SystemSoundPlaysThroughTheCall) {
  TempDir dir;
  MakeWav(dir / "ding.wav");
  SystemSound sound;
  const auto start = std::chrono::steady_clock::now();
  sound.PlaySync(dir / "ding.wav");
  sound.PlaySync(dir / "missing.wav");
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
}

}  // namespace
}  // namespace tarvolin::platform
