// What the core asks of the program around it: the caption, the program's
// paths, help, the Preferences window and the program's end. Called on the
// event-loop thread only.
#pragma once

#include <string>

#include "core/held_contents.h"

namespace tarvolin::core {

class Shell {
 public:
  virtual ~Shell() = default;
  virtual void SetCaption(const std::string& caption) = 0;
  // The running program's directory (DOS form, no final backslash unless a
  // root) and file name without extension.
  virtual std::string ProgramDirectory() = 0;
  virtual std::string ProgramName() = 0;
  // The directory that holds the program's settings (DOS form, like
  // ProgramDirectory): the program's own where it may keep them there.
  virtual std::string ConfigurationDirectory() { return ProgramDirectory(); }
  // Help engine: HELP_CONTENTS and HELP_QUIT.
  virtual void HelpContents(const std::string& help_file) = 0;
  virtual void HelpQuit() = 0;
  // Shows the Preferences window (creating it when needed), then hides the main window.
  virtual void ShowPreferences() = 0;
  // Ends the program normally after ExitProgram or the frame close.
  virtual void EndProgram() = 0;
  // What the hosts file holds while Verify all keeps the user's file aside
  // (the run's reduced file), or null once it no longer does: an ending that
  // cannot take the program's own steps may then put the aside file over it.
  virtual void HostsFileReduced(const HeldContents* /*held*/) {}
};

}  // namespace tarvolin::core
