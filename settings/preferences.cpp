/*
 * Backs the preferences window. LoadPreferences reads the three keys and sets the controls from
 * them. PrefLogic tracks in prefs_clean_ whether the window may differ from the file: each user
 * edit clears it, and a load or a full save sets it. Saving writes the keys in turn and stops at
 * the first failure with a message. Closing offers to save unsaved changes and stays open only
 * when the user chose to save and the save failed.
 */
#include "settings/preferences.h"

#include <utility>

#include "core/text.h"
#include "platform/dos_path.h"
#include "settings/ini_file.h"

namespace tarvolin::settings {

// True for text that reads as the number 1: "1", "+1", " 001 ", "1.00" and "1." pass, while "1.5",
// "-1", "." and "" fail.
bool ReadsAsOne(std::string_view text) {
  text = core::TrimBlanksAndTabs(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // A fraction of zeros leaves the number as it is: "1.0", "1.", "01.00".
  if (const std::size_t point = text.find('.'); point != std::string_view::npos) {
    if (text.find_first_not_of('0', point + 1) != std::string_view::npos) return false;
    text = text.substr(0, point);
  }
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  return text == "1";
}

void LoadPreferences(const std::string& ini_path, const std::function<PrefControls&()>& window) {
  const std::string sound_enabled = ReadIniValue(ini_path, kPrefSection, kKeySoundEnabled);
  const std::string flash_enabled = ReadIniValue(ini_path, kPrefSection, kKeyFlashEnabled);
  const std::string sound_file = ReadIniValue(ini_path, kPrefSection, kKeySoundFile);

  // The controls are fetched only after all three reads are done.
  PrefControls& controls = window();
  controls.SetSoundFileText(sound_file);
  if (ReadsAsOne(sound_enabled)) {
    controls.SelectSoundEn();
  } else {
    controls.SelectSoundDis();
  }
  controls.SetFlashChecked(ReadsAsOne(flash_enabled));
}

PrefLogic::PrefLogic(PrefControls& controls, core::FileDialog& sound_dialog, PrefServices services)
    : controls_(controls), sound_dialog_(sound_dialog), services_(std::move(services)) {}

void PrefLogic::LoadWindow() {
  LoadPreferences(services_.ini_path(), [this]() -> PrefControls& { return controls_; });
  // The controls now show what the file holds, so nothing is unsaved.
  prefs_clean_ = true;
  services_.loop->Yield();
  // The sound controls are disabled only when the "off" choice is selected.
  EnableSoundControls(!controls_.SoundDisSelected());
}

void PrefLogic::ChooseSoundOn() {
  prefs_clean_ = false;
  EnableSoundControls(true);
}

void PrefLogic::ChooseSoundOff() {
  prefs_clean_ = false;
  EnableSoundControls(false);
}

void PrefLogic::FlashToggled() { prefs_clean_ = false; }

void PrefLogic::SoundFileEdited() { prefs_clean_ = false; }

void PrefLogic::BrowseForSound() {
  prefs_clean_ = false;
  sound_dialog_.SetFilter(kSoundFilter);
  // A cancelled dialog leaves the field as it was.
  if (sound_dialog_.ShowOpen()) controls_.SetSoundFileText(sound_dialog_.FileName());
}

void PrefLogic::TestSound() {
  const std::string file = controls_.SoundFileText();
  // An empty field, or one of spaces only, plays nothing.
  if (file.find_first_not_of(' ') == std::string::npos) return;
  services_.sound->PlaySync(file);
}

bool PrefLogic::SavePreferences() {
  const std::string path = services_.ini_path();
  // Written in this order; a failure stops the loop, leaving the earlier keys written and the
  // later ones as they were.
  const std::pair<const char*, std::string> keys[] = {
      {kKeySoundEnabled, controls_.SoundEnSelected() ? "1" : "0"},
      {kKeySoundFile, controls_.SoundFileText()},
      {kKeyFlashEnabled, controls_.FlashChecked() ? "1" : "0"},
  };
  for (const auto& [key, value] : keys) {
    std::string reason;
    if (!WriteIniValue(path, kPrefSection, key, value, &reason)) {
      // Unsaved they stay: the exit asks for them again.
      prefs_clean_ = false;
      services_.messages->Show("The preferences could not be saved in the file " +
                                   platform::ToNativePath(path) + ": " + reason + ".",
                               core::kMbOkExclamation, core::kAppTitle);
      return false;
    }
  }
  prefs_clean_ = true;
  return true;
}

void PrefLogic::CloseWindow() {
  // Closes when nothing is unsaved, when the user declines to save, or when the save succeeds.
  if (!prefs_clean_ &&
      services_.messages->Show(kUnsavedQuestion, core::kMbYesNo, core::kAppTitle) == core::kIdYes &&
      !SavePreferences()) {
    return;  // the changes the user asked to keep are not dropped
  }
  // The unload may drop this object, and the services with it: run copies.
  const std::function<void()> unload = services_.unload;
  const std::function<void()> show_main = services_.show_main;
  if (unload) unload();
  if (show_main) show_main();
}

void PrefLogic::EnableSoundControls(bool enabled) {
  for (SoundControl control : {SoundControl::kSoundFileT, SoundControl::kBrowseB,
                               SoundControl::kSoundFileLabel, SoundControl::kTest}) {
    controls_.SetSoundControlEnabled(control, enabled);
  }
}

}  // namespace tarvolin::settings
