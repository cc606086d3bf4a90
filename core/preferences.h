// The current preferences as the Preferences window holds them: what Verify
// all reads at its end. Called on the event-loop thread only.
#pragma once

#include <string>

namespace tarvolin::core {

class Preferences {
 public:
  virtual ~Preferences() = default;
  // LoadPreferences: reads the INI file into the window's controls.
  virtual void Load() = 0;
  // Read at the end of Verify all; create the window hidden when needed.
  virtual bool SoundEnabled() = 0;
  virtual std::string SoundFile() = 0;
  virtual bool FlashEnabled() = 0;
};

}  // namespace tarvolin::core
