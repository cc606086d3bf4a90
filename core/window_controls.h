// The main window's controls that the core drives: its text fields, keys,
// option buttons, lists' visibility, captions, progress bar, tray icon and
// open-file dialog. Called on the event-loop thread only.
#pragma once

#include <string>

namespace tarvolin::core {

class TextField {
 public:
  virtual ~TextField() = default;
  virtual std::string Text() const = 0;
  // Setting the text raises the field's change handler like a user's edit.
  virtual void SetText(const std::string& text) = 0;
  // A locked field is read-only for the user; the program still sets it.
  virtual void SetLocked(bool locked) = 0;
};

class Button {
 public:
  virtual ~Button() = default;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool IsEnabled() const = 0;
};

// The four option buttons of the entry frame; at most one is selected.
enum class Option { kNone, kVerifyAll, kFindIp, kDelete, kManual };

class OptionGroup {
 public:
  virtual ~OptionGroup() = default;
  virtual Option Selected() const = 0;
};

// Anything that can be shown and hidden: the two lists.
class Visibility {
 public:
  virtual ~Visibility() = default;
  virtual void SetVisible(bool visible) = 0;
  virtual bool IsVisible() const = 0;
};

class Caption {
 public:
  virtual ~Caption() = default;
  virtual void SetCaption(const std::string& caption) = 0;
};

class ProgressBar {
 public:
  virtual ~ProgressBar() = default;
  virtual void SetVisible(bool visible) = 0;
  // 0 to 100; the bar rounds to its own position.
  virtual void SetValue(float value) = 0;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual void SetFlashing(bool flashing) = 0;
};

// The open-file dialog. Its filter and file name stay set between uses.
class FileDialog {
 public:
  virtual ~FileDialog() = default;
  // Filter text in the form "Caption (*.ext)|*.ext".
  virtual void SetFilter(const std::string& filter) = 0;
  // Shows the dialog. Returns true when the user chose a file, which is then
  // the file name; false on cancel, leaving the file name as it was.
  virtual bool ShowOpen() = 0;
  virtual std::string FileName() const = 0;
  virtual void SetFileName(const std::string& name) = 0;
};

}  // namespace tarvolin::core
