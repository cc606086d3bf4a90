// Main: the program's one permanent window. It lays out the controls, hands
// the core adapters over them, and passes every event on to the core.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "core/main_controls.h"

class QAction;
class QButtonGroup;
class QCloseEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPaintEvent;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QShowEvent;
class QStatusBar;
class QToolBar;

namespace tarvolin::core {
class MainCore;
}  // namespace tarvolin::core

namespace tarvolin::ui {

class EntryListModel;
class EntryListView;
class QtButton;
class QtFileDialog;
class QtGroupCaption;
class QtMessageBox;
class QtOptionGroup;
class QtProgressBar;
class QtStatusText;
class QtTextField;
class QtTrayIcon;
class QtVisibility;

class Main : public QWidget {
  Q_OBJECT

 public:
  // The toolbar's buttons, left to right; "" marks a separator and "-" the
  // blank placeholder. Each command also has its keyboard shortcut, which
  // works while the main window is active and triggers the button's own
  // action: a disabled button refuses it too.
  struct ToolbarButton {
    const char* key;
    core::ToolbarCommand command;  // what the button runs
    const char* tooltip;
    const char* picture;
    QKeyCombination shortcut;
  };

  // Without a system tray the window keeps its taskbar button, since nothing
  // else could bring it back from the minimized state.
  explicit Main(bool tray_available, QWidget* parent = nullptr);
  // True when the window asks the window manager for no taskbar button.
  bool SkipsTaskbar() const { return skips_taskbar_; }
  ~Main() override;

  // The adapters over the window's controls; they live as long as the window.
  core::MainControls Controls();
  // Passes the window's events to the core and shows its two lists.
  void AttachCore(core::MainCore* core);

  // Places the window in the centre of its screen.
  void CenterOnScreen();
  // The left click on the tray icon: the window's state becomes normal; a
  // minimized window comes back. A hidden window stays hidden, and a window
  // already shown is neither raised nor activated.
  void RestoreWindow();
  // After the program's end the frame close no longer asks the core.
  void SetEnded() { ended_ = true; }
  // Puts the hosts file's path, as the start-up found it, in the hidden
  // field HostsFileT.
  void ShowHostsPath(const std::string& path);

  QtTrayIcon& Tray() { return *tray_; }
  QtMessageBox& Messages() { return *messages_; }
  QtFileDialog& Dialog() { return *dialog_; }
  QToolBar* Toolbar() const { return toolbar_; }
  // The toolbar's action with this key, or nullptr.
  QAction* ToolbarAction(const QString& key) const;

  static const std::vector<ToolbarButton>& ToolbarLayout();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildToolbar();
  void BuildControls();
  // Every caption shows whole: see caption_fit.h.
  void FitCaptions();
  void SetTabOrder();

  bool skips_taskbar_;
  bool ended_ = false;
  core::MainCore* core_ = nullptr;

  QToolBar* toolbar_ = nullptr;
  QLineEdit* hosts_file_t_ = nullptr;
  QProgressBar* pro_bar_ = nullptr;
  QGroupBox* frame1_ = nullptr;
  EntryListView* list1_ = nullptr;
  EntryListView* list2_ = nullptr;
  QGroupBox* frame2_ = nullptr;
  QRadioButton* manual_opt_ = nullptr;
  QLineEdit* ip_number_t_ = nullptr;
  QPushButton* add_b_ = nullptr;
  QPushButton* go_b_ = nullptr;
  QRadioButton* delete_opt_ = nullptr;
  QRadioButton* verify_all_opt_ = nullptr;
  QRadioButton* find_ip_opt_ = nullptr;
  QLineEdit* site_address_t_ = nullptr;
  QLabel* label2_ = nullptr;
  QLabel* label1_ = nullptr;
  QStatusBar* status_bar_ = nullptr;
  QLabel* status_text_ = nullptr;
  QButtonGroup* options_ = nullptr;

  std::unique_ptr<EntryListModel> list1_model_;
  std::unique_ptr<EntryListModel> list2_model_;
  std::unique_ptr<QtTextField> site_;
  std::unique_ptr<QtTextField> ip_;
  std::unique_ptr<QtButton> go_;
  std::unique_ptr<QtButton> add_;
  std::unique_ptr<QtOptionGroup> option_group_;
  std::unique_ptr<QtVisibility> list1_visibility_;
  std::unique_ptr<QtVisibility> list2_visibility_;
  std::unique_ptr<QtGroupCaption> frame1_caption_;
  std::unique_ptr<QtProgressBar> progress_;
  std::unique_ptr<QtStatusText> status_;
  QtTrayIcon* tray_ = nullptr;
  std::unique_ptr<QtFileDialog> dialog_;
  std::unique_ptr<QtMessageBox> messages_;
};

}  // namespace tarvolin::ui
