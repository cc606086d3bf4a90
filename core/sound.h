// The sound played at the end of Verify all and by the Preferences window's
// test. Called on the event-loop thread only.
#pragma once

#include <string>

namespace tarvolin::core {

class Sound {
 public:
  virtual ~Sound() = default;
  // Plays the file and returns when it has ended; reports nothing.
  virtual void PlaySync(const std::string& file) = 0;
};

}  // namespace tarvolin::core
