/*
 * Builds the Preferences window from fixed twip rectangles, sends each control's event to
 * PrefLogic, and serves PrefLogic as its PrefControls. The constructor makes the dialog before
 * logic_, then sets the font, builds and connects the controls, and centres the window. The sound
 * path crosses the field as text, while the bytes last set are kept so that a path that is not
 * UTF-8 reads back unchanged. A frame close is ignored and goes to the logic's CloseWindow.
 */
#include "ui/pref_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <utility>

#include "ui/accessible_role.h"
#include "ui/bytes_text.h"
#include "ui/caption_fit.h"
#include "ui/option_keys.h"
#include "ui/qt_file_dialog.h"
#include "ui/twips.h"

namespace tarvolin::ui {
namespace {

// Client area, in twips.
constexpr int kClientWidth = 3495;
constexpr int kClientHeight = 2835;

// A rectangle in twips, relative to its parent's client area.
struct Place {
  int left, top, width, height;
};

// Creates one control with its caption, object name and geometry in twips converted for the
// current screen; the parent owns it.
template <typename W>
W* Make(QWidget* parent, const char* name, const QString& caption, const Place& place) {
  auto* widget = new W(caption, parent);
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(Twips::ForScreen().Rect(place.left, place.top, place.width, place.height));
  return widget;
}

}  // namespace

// sound_dialog_ is declared before logic_, so it exists when logic_ binds to it; an empty factory
// falls back to a QtFileDialog parented to this window.
PrefWindow::PrefWindow(const DialogFactory& make_dialog, settings::PrefServices services)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      sound_dialog_(make_dialog ? make_dialog(this) : std::make_unique<QtFileDialog>(this)),
      logic_(*this, *sound_dialog_, std::move(services)) {
  ExposeWithRole(this, QAccessible::Window);
  setObjectName(QStringLiteral("Pref"));
  setWindowTitle(QStringLiteral("Preferences"));
  // The layout was designed for a small 8-point face.
  QFont small = font();
  small.setPointSizeF(8);
  setFont(small);
  BuildControls();
  ConnectEvents();

  // The window opens in the centre of the screen.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // BuildControls has already set the size, so half of it offsets the centre; with no primary
    // screen the window keeps its default position.
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

PrefWindow::~PrefWindow() = default;

void PrefWindow::BuildControls() {
  const Twips twips = Twips::ForScreen();
  resize(twips.X(kClientWidth), twips.Y(kClientHeight));

  frame2_ = Make<QGroupBox>(this, "frame2", QStringLiteral("General settings"), {0, 0, 3495, 2295});
  flash_ = Make<QCheckBox>(frame2_, "Flash", QStringLiteral("Flash Icon when verify  finished"),
                           {120, 360, 2655, 195});
  sound_en_ = Make<QRadioButton>(frame2_, "SoundEn", QStringLiteral("Enable verify finished sound"),
                                 {120, 720, 2895, 195});
  sound_dis_ = Make<QRadioButton>(
      frame2_, "SoundDis", QStringLiteral("Disable verify finished sound"), {120, 960, 2895, 195});
  label1_ =
      Make<QLabel>(frame2_, "Label1", QStringLiteral("Selected sound"), {120, 1320, 1215, 255});
  sound_file_t_ = Make<QLineEdit>(frame2_, "SoundFileT", QString(), {120, 1560, 2415, 285});
  browse_b_ =
      Make<QPushButton>(frame2_, "BrowseB", QStringLiteral("&Browse"), {2640, 1560, 735, 255});
  test_ = Make<QPushButton>(frame2_, "Test", QStringLiteral("&Test"), {2640, 1920, 735, 255});
  save_b_ = Make<QPushButton>(this, "SaveB", QStringLiteral("&Save"), {0, 2400, 975, 375});
  exit_b_ = Make<QPushButton>(this, "ExitB", QStringLiteral("&Exit"), {1200, 2400, 855, 375});

  // Every caption shows whole in the window's one font (caption_fit.h): a
  // control may grow up to the frame's inner edge, where Browse and Test end.
  const int frame_inner_right = frame2_->width() - twips.X(120);
  NarrowFontUntil(this, [this, frame_inner_right] {
    bool fits = TitleFits(frame2_, frame2_->title());
    for (QWidget* captioned : {static_cast<QWidget*>(flash_), static_cast<QWidget*>(sound_en_),
                               static_cast<QWidget*>(sound_dis_), static_cast<QWidget*>(label1_)}) {
      // WidenToCaption comes before the && so that every control is widened even after one has
      // failed; fits stays false once any caption overflows.
      fits = WidenToCaption(captioned, frame_inner_right) && fits;
    }
    return fits;
  });

  // Neither option is selected until the load fills them.
  sound_en_->setChecked(false);
  sound_dis_->setChecked(false);

  // The label names the field under it (its buddy; the caption has no access
  // key), and Tab enters the sound options at the selected one.
  label1_->setBuddy(sound_file_t_);
  // The filter is a child of the window, which deletes it.
  new OptionKeys({sound_en_, sound_dis_}, this);

  // The chain runs from top to bottom, except that Test comes last, after Exit.
  setTabOrder(flash_, sound_en_);
  setTabOrder(sound_en_, sound_dis_);
  setTabOrder(sound_dis_, sound_file_t_);
  setTabOrder(sound_file_t_, browse_b_);
  setTabOrder(browse_b_, save_b_);
  setTabOrder(save_b_, exit_b_);
  setTabOrder(exit_b_, test_);
}

void PrefWindow::ConnectEvents() {
  // Only the button being checked acts; the other one of the exclusive pair reports false and is
  // ignored.
  connect(sound_en_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) logic_.ChooseSoundOn();
  });
  connect(sound_dis_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) logic_.ChooseSoundOff();
  });
  connect(flash_, &QCheckBox::toggled, this, [this] { logic_.FlashToggled(); });
  // textChanged fires for setText too, so SetSoundFileText also reaches SoundFileEdited unless it
  // returns early.
  connect(sound_file_t_, &QLineEdit::textChanged, this, [this] { logic_.SoundFileEdited(); });
  connect(browse_b_, &QPushButton::clicked, this, [this] { logic_.BrowseForSound(); });
  connect(test_, &QPushButton::clicked, this, [this] { logic_.TestSound(); });
  connect(save_b_, &QPushButton::clicked, this, [this] { logic_.SavePreferences(); });
  connect(exit_b_, &QPushButton::clicked, this, [this] { logic_.CloseWindow(); });
}

void PrefWindow::SelectSoundEn() { sound_en_->setChecked(true); }

void PrefWindow::SelectSoundDis() { sound_dis_->setChecked(true); }

bool PrefWindow::SoundEnSelected() const { return sound_en_->isChecked(); }

bool PrefWindow::SoundDisSelected() const { return sound_dis_->isChecked(); }

bool PrefWindow::FlashChecked() const { return flash_->isChecked(); }

void PrefWindow::SetFlashChecked(bool checked) { flash_->setChecked(checked); }

std::string PrefWindow::SoundFileText() const {
  const QString shown = sound_file_t_->text();
  // While the field shows the decoded stored bytes, those bytes come back instead of a re-encoding
  // that could differ; after any edit, the text decides.
  if (shown == BytesToText(sound_file_bytes_)) return sound_file_bytes_;
  return TextToBytes(shown);
}

void PrefWindow::SetSoundFileText(const std::string& text) {
  if (text == SoundFileText()) return;  // the same value raises no change
  sound_file_bytes_ = text;
  sound_file_t_->setText(BytesToText(text));
}

void PrefWindow::SetSoundControlEnabled(settings::SoundControl control, bool enabled) {
  switch (control) {
    case settings::SoundControl::kSoundFileT:
      sound_file_t_->setEnabled(enabled);
      break;
    case settings::SoundControl::kBrowseB:
      browse_b_->setEnabled(enabled);
      break;
    case settings::SoundControl::kSoundFileLabel:
      label1_->setEnabled(enabled);
      break;
    case settings::SoundControl::kTest:
      test_->setEnabled(enabled);
      break;
  }
}

void PrefWindow::closeEvent(QCloseEvent* event) {
  // Ignoring the close keeps the window alive and leaves hiding or unloading to CloseWindow, just
  // as Exit does.
  event->ignore();
  logic_.CloseWindow();
}

}  // namespace tarvolin::ui
