// The Preferences window `Pref`: its controls, placed from twips, and the
// forwarding of every event to the preferences logic.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "core/window_controls.h"
#include "settings/preferences.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tarvolin::ui {

class PrefWindow : public QWidget, public settings::PrefControls {
  Q_OBJECT

 public:
  // Makes the window's open-file dialog ComD1, with the window as parent.
  using DialogFactory = std::function<std::unique_ptr<core::FileDialog>(QWidget* parent)>;

  // Builds the window, hidden and not yet loaded; Load runs LoadWindow.
  PrefWindow(const DialogFactory& make_dialog, settings::PrefServices services);
  ~PrefWindow() override;

  void Load() { logic_.LoadWindow(); }
  settings::PrefLogic& Logic() { return logic_; }

  // settings::PrefControls
  void SelectSoundEn() override;
  void SelectSoundDis() override;
  bool SoundEnSelected() const override;
  bool SoundDisSelected() const override;
  bool FlashChecked() const override;
  void SetFlashChecked(bool checked) override;
  std::string SoundFileText() const override;
  void SetSoundFileText(const std::string& text) override;
  void SetSoundControlEnabled(settings::SoundControl control, bool enabled) override;

 protected:
  // Closing through the frame acts as Exit.
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void ConnectEvents();

  std::unique_ptr<core::FileDialog> sound_dialog_;
  settings::PrefLogic logic_;

  QGroupBox* frame2_ = nullptr;
  QCheckBox* flash_ = nullptr;
  QRadioButton* sound_en_ = nullptr;
  QRadioButton* sound_dis_ = nullptr;
  QLabel* label1_ = nullptr;
  QLineEdit* sound_file_t_ = nullptr;
  QPushButton* browse_b_ = nullptr;
  QPushButton* test_ = nullptr;
  QPushButton* save_b_ = nullptr;
  QPushButton* exit_b_ = nullptr;

  // The bytes last put into SoundFileT, given back unchanged while the field
  // still shows them (a file name need not be valid UTF-8).
  std::string sound_file_bytes_;
};

}  // namespace tarvolin::ui
