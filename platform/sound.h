// Sound playback: the stand-in for sndPlaySoundA with the flags 0, which plays
// a sound file and returns when it has finished.
#pragma once

#include <cstdint>
#include <string>

#include "core/sound.h"

namespace tarvolin::platform {

// Decodes the file (a DOS path) and plays it on the default sound device,
// returning when the sound has ended. A null name, a missing, unreadable or
// undecodable file, a format the device cannot play, or no sound device: the
// call returns at once. Nothing is ever reported. Returns non-zero when the
// sound was played to its end. Only the flags 0 (play, then return) exist.
std::int32_t sndPlaySoundA(const char* file, std::uint32_t flags);

// The program's sound: each play goes through sndPlaySoundA(file, 0).
class SystemSound : public core::Sound {
 public:
  void PlaySync(const std::string& file) override;
};

}  // namespace tarvolin::platform
