// The preferences: their keys in the INI file, LoadPreferences, and the logic
// of the Preferences window behind its controls.
//
// The Preferences window's controls hold the current preferences; there are
// no other copies. The window's view implements PrefControls and forwards each
// of its events to a PrefLogic. A change the program makes to a control raises
// the control's event as a user's change does; writing a control with the
// value it already holds raises nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/event_loop.h"
#include "core/message_box.h"
#include "core/sound.h"
#include "core/window_controls.h"

namespace tarvolin::settings {

inline constexpr const char* kIniFileName = "tarvolin.ini";
inline constexpr const char* kPrefSection = "verify";
inline constexpr const char* kKeySoundEnabled = "sndenabled";
inline constexpr const char* kKeySoundFile = "soundfile";
inline constexpr const char* kKeyFlashEnabled = "flhenabled";

inline constexpr const char* kSoundFilter = "Sound file (*.wav)|*.wav";
inline constexpr const char* kUnsavedQuestion =
    "You have not saved your preferences yet, do you wish to save them now ? ";

// True when the text, taken as a decimal number, equals 1: "1", "001",
// " 1 ", "+1", "1.0", " 01.00 ", "1.". Empty text and text that is not a
// number are false, and so are "1.5", "10" and "1x".
bool ReadsAsOne(std::string_view text);

// The four sound controls, in the order they are enabled and disabled.
enum class SoundControl { kSoundFileT, kBrowseB, kSoundFileLabel, kTest };

// The controls of the Preferences window as the logic drives them.
class PrefControls {
 public:
  virtual ~PrefControls() = default;
  // Selecting an option raises its click; the other option is cleared.
  virtual void SelectSoundEn() = 0;
  virtual void SelectSoundDis() = 0;
  virtual bool SoundEnSelected() const = 0;
  virtual bool SoundDisSelected() const = 0;
  // Changing the check box raises FlashToggled.
  virtual bool FlashChecked() const = 0;
  virtual void SetFlashChecked(bool checked) = 0;
  // Changing the text raises SoundFileEdited.
  virtual std::string SoundFileText() const = 0;
  virtual void SetSoundFileText(const std::string& text) = 0;
  virtual void SetSoundControlEnabled(SoundControl control, bool enabled) = 0;
};

// LoadPreferences: reads "sndenabled", "flhenabled" and "soundfile" from the
// section "verify" of the INI file, then fills the window's controls. window()
// is the first use of the window and may create it, running its load (which
// calls LoadPreferences itself) before the fill goes on.
void LoadPreferences(const std::string& ini_path, const std::function<PrefControls&()>& window);

// What the Preferences window's logic uses besides its controls.
struct PrefServices {
  std::function<std::string()> ini_path;  // IniPath of the main window
  core::MessageBox* messages = nullptr;
  core::EventLoop* loop = nullptr;
  core::Sound* sound = nullptr;
  // Unloads the window: hides it and drops it with its controls' values (and
  // this logic with them, possibly at once).
  std::function<void()> unload;
  std::function<void()> show_main;  // shows the main window again
};

// The Preferences window's event handlers and its flag PrefsClean.
class PrefLogic {
 public:
  // controls and sound_dialog (the window's open-file dialog) outlive the logic.
  PrefLogic(PrefControls& controls, core::FileDialog& sound_dialog, PrefServices services);

  // 1 when the window holds no change since its load or its last save.
  bool PrefsClean() const { return prefs_clean_; }

  // The window's load: reads the preferences into the controls.
  void LoadWindow();
  void ChooseSoundOn();
  void ChooseSoundOff();
  void FlashToggled();
  void SoundFileEdited();
  void BrowseForSound();
  void TestSound();
  // Writes the three keys. A write that fails tells the user which file and
  // why, and leaves the preferences unsaved; returns false then.
  bool SavePreferences();
  // Asks to save unsaved changes, unloads the window, shows the main window.
  // A save asked for that fails keeps the window open with its changes.
  // The unload may destroy this object; nothing of it is used afterwards.
  void CloseWindow();

 private:
  void EnableSoundControls(bool enabled);

  PrefControls& controls_;
  core::FileDialog& sound_dialog_;
  PrefServices services_;
  bool prefs_clean_ = false;
};

}  // namespace tarvolin::settings
