#include "ui/main_window.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "core/main_core.h"
#include "ui/accessible_role.h"
#include "ui/bytes_text.h"
#include "ui/caption_fit.h"
#include "ui/controls.h"
#include "ui/entry_list_view.h"
#include "ui/list_model.h"
#include "ui/option_keys.h"
#include "ui/qt_file_dialog.h"
#include "ui/qt_message_box.h"
#include "ui/qt_tray_icon.h"
#include "ui/twips.h"
#include "ui/x11_window_state.h"

// The pictures are compiled into the library; a static library must ask for
// them by name.
static void InitPictures() { Q_INIT_RESOURCE(tarvolin); }

namespace tarvolin::ui {

namespace {

// The client area, in twips.
constexpr int kClientWidth = 3735;
constexpr int kClientHeight = 5895;

QIcon Picture(const char* name) {
  return QIcon(QStringLiteral(":/icons/%1.xpm").arg(QLatin1String(name)));
}

QIcon ProgramIcon() {
  QIcon icon;
  icon.addFile(QStringLiteral(":/icons/program16.xpm"), QSize(16, 16));
  icon.addFile(QStringLiteral(":/icons/program32.xpm"), QSize(32, 32));
  return icon;
}

// The text boxes have the tooltip background.
void UseTooltipColours(QLineEdit* edit) {
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
  palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
  edit->setPalette(palette);
}

template <typename W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

}  // namespace

const std::vector<Main::ToolbarButton>& Main::ToolbarLayout() {
  using Command = core::ToolbarCommand;
  static const std::vector<ToolbarButton> kLayout = {
      {"save", Command::kSave, "Save File", "save", Qt::CTRL | Qt::Key_S},
      {"refresh", Command::kRefresh, "Refresh list", "refresh", QKeyCombination(Qt::Key_F5)},
      {"", {}, "", "", {}},
      {"stop", Command::kStop, "Stop current process", "stop", QKeyCombination(Qt::Key_Escape)},
      {"", {}, "", "", {}},
      {"net", Command::kImportNetscape, "Add Book marks to hosts file", "netscape",
       Qt::CTRL | Qt::SHIFT | Qt::Key_N},
      {"opera", Command::kImportOpera, "Add Hot list to hosts file", "opera",
       Qt::CTRL | Qt::SHIFT | Qt::Key_O},
      {"ie4", Command::kImportFavourites, "Add Favourites to hosts file", "ie4",
       Qt::CTRL | Qt::SHIFT | Qt::Key_F},
      {"-", {}, "", "", {}},
      {"pref", Command::kPreferences, "Click to set preferences", "pref", Qt::CTRL | Qt::Key_Comma},
      {"exit", Command::kExit, "Exit", "exit", Qt::CTRL | Qt::Key_Q},
      {"help", Command::kHelp, "Help", "help", QKeyCombination(Qt::Key_F1)},
  };
  return kLayout;
}

Main::Main(bool tray_available, QWidget* parent) : QWidget(parent), skips_taskbar_(tray_available) {
  InitPictures();
  ExposeWithRole(this, QAccessible::Window);
  setObjectName(QStringLiteral("Main"));
  setWindowTitle(QStringLiteral("Form1"));
  // A plain window that can be minimized. Where the tray icon can bring it
  // back, its show event asks for no taskbar button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // Every window and box of the program carries its icon, also a box shown
  // while the main window is hidden (it then has no parent to take it from).
  const QIcon icon = ProgramIcon();
  QGuiApplication::setWindowIcon(icon);
  setWindowIcon(icon);
  // The layout was designed for a small 8-point face.
  QFont small = font();
  small.setPointSizeF(8);
  setFont(small);

  const Twips twips = Twips::ForScreen();
  setFixedSize(twips.X(kClientWidth), twips.Y(kClientHeight));

  BuildToolbar();
  BuildControls();
  FitCaptions();
  SetTabOrder();

  site_ = std::make_unique<QtTextField>(site_address_t_);
  ip_ = std::make_unique<QtTextField>(ip_number_t_);
  go_ = std::make_unique<QtButton>(go_b_);
  add_ = std::make_unique<QtButton>(add_b_);
  option_group_ =
      std::make_unique<QtOptionGroup>(verify_all_opt_, find_ip_opt_, delete_opt_, manual_opt_);
  list1_visibility_ = std::make_unique<QtVisibility>(list1_);
  list2_visibility_ = std::make_unique<QtVisibility>(list2_);
  // The lists are named by the frame's caption as it changes.
  frame1_caption_ =
      std::make_unique<QtGroupCaption>(frame1_, std::vector<QWidget*>{list1_, list2_});
  progress_ = std::make_unique<QtProgressBar>(pro_bar_);
  status_ = std::make_unique<QtStatusText>(status_text_);
  tray_ = new QtTrayIcon(Picture("tray_normal"), Picture("tray_flash"), this);
  dialog_ = std::make_unique<QtFileDialog>(this);
  messages_ = std::make_unique<QtMessageBox>(this);
}

Main::~Main() {
  // The views go before the models they show.
  delete list1_;
  delete list2_;
  list1_ = list2_ = nullptr;
}

void Main::BuildToolbar() {
  const Twips twips = Twips::ForScreen();
  toolbar_ = Named(new QToolBar(this), "Toolbar1");
  toolbar_->setAccessibleName(QStringLiteral("Toolbar"));
  toolbar_->setGeometry(twips.Rect(0, 0, kClientWidth, 420));
  toolbar_->setMovable(false);
  toolbar_->setFloatable(false);
  toolbar_->setIconSize(QSize(16, 16));
  toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  toolbar_->setContentsMargins(0, 0, 0, 0);
  toolbar_->layout()->setSpacing(0);
  toolbar_->setStyleSheet(
      QStringLiteral("QToolBar { border: none; spacing: 0px; padding: 0px; }"
                     "QToolButton { padding: 0px; margin: 0px; }"));
  for (const ToolbarButton& button : ToolbarLayout()) {
    const QString key = QLatin1String(button.key);
    if (key.isEmpty()) {
      // Qt's toolbar separator is a plain area to a reader: make it one.
      if (QWidget* line = toolbar_->widgetForAction(toolbar_->addSeparator())) {
        ExposeWithRole(line, QAccessible::Separator);
      }
      continue;
    }
    if (key == QLatin1String("-")) {
      // The placeholder: a blank space as wide as a button.
      auto* blank = Named(new QWidget(toolbar_), "Toolbar1_placeholder");
      blank->setFixedSize(twips.Rect(0, 0, 240, 330).size());
      // A gap between groups of buttons, as the separators are.
      ExposeWithRole(blank, QAccessible::Separator);
      toolbar_->addWidget(blank);
      continue;
    }
    QAction* action = toolbar_->addAction(Picture(button.picture), QString());
    action->setObjectName(key);
    action->setData(key);
    action->setToolTip(QLatin1String(button.tooltip));
    action->setShortcut(QKeySequence(button.shortcut));
    action->setShortcutContext(Qt::WindowShortcut);
    if (QWidget* tool = toolbar_->widgetForAction(action)) {
      tool->setObjectName(QStringLiteral("Toolbar1_%1").arg(key));
      // A screen reader names the button by its tooltip, which stays its
      // description.
      tool->setAccessibleName(QLatin1String(button.tooltip));
      tool->setFocusPolicy(Qt::NoFocus);
      tool->setFixedSize(twips.Rect(0, 0, 345, 330).size());
    }
    connect(action, &QAction::triggered, this, [this, command = button.command] {
      if (core_ != nullptr) core_->RunToolbarCommand(command);
    });
  }
}

void Main::BuildControls() {
  const Twips twips = Twips::ForScreen();

  hosts_file_t_ = Named(new QLineEdit(QStringLiteral("Text1"), this), "HostsFileT");
  hosts_file_t_->setGeometry(twips.Rect(2760, 4200, 150, 195));
  hosts_file_t_->hide();

  // Frame1 and its two lists, at the same place.
  frame1_ = Named(new QGroupBox(QLatin1String(core::kCaptionHostsDesign), this), "Frame1");
  frame1_->setGeometry(twips.Rect(60, 2640, 3615, 2775));
  for (auto [list, name] : {std::pair{&list2_, "List2"}, std::pair{&list1_, "List1"}}) {
    *list = Named(new EntryListView(frame1_), name);
    (*list)->setGeometry(twips.Rect(120, 240, 3375, 2400));
  }
  list2_->hide();

  // Frame2, the entry controls. The labels lie under the controls they touch.
  frame2_ = Named(new QGroupBox(QStringLiteral("Make new entry"), this), "Frame2");
  frame2_->setGeometry(twips.Rect(60, 600, 3615, 1935));
  label1_ = Named(new QLabel(QStringLiteral("Enter site (www.example.com)"), frame2_), "Label1");
  label1_->setGeometry(twips.Rect(120, 360, 2175, 255));
  label2_ = Named(new QLabel(QStringLiteral("Ip number of site"), frame2_), "Label2");
  label2_->setGeometry(twips.Rect(120, 960, 2295, 255));
  for (QLabel* label : {label1_, label2_}) {
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }

  manual_opt_ = Named(new QRadioButton(QStringLiteral("&Manual add"), frame2_), "ManualOpt");
  manual_opt_->setGeometry(twips.Rect(2280, 1320, 1215, 195));
  ip_number_t_ = Named(new QLineEdit(frame2_), "IpNumberT");
  ip_number_t_->setGeometry(twips.Rect(120, 1200, 2055, 285));
  ip_number_t_->setReadOnly(true);
  add_b_ = Named(new QPushButton(QStringLiteral("&Add"), frame2_), "AddB");
  add_b_->setGeometry(twips.Rect(1200, 1560, 735, 255));
  add_b_->setToolTip(QStringLiteral("Press to add new entry to hosts file"));
  go_b_ = Named(new QPushButton(QStringLiteral("&Go"), frame2_), "GoB");
  go_b_->setGeometry(twips.Rect(120, 1560, 735, 255));
  go_b_->setToolTip(QStringLiteral("Press to do selected function"));
  delete_opt_ = Named(new QRadioButton(QStringLiteral("&Delete"), frame2_), "DeleteOpt");
  delete_opt_->setGeometry(twips.Rect(2280, 1080, 855, 195));
  verify_all_opt_ = Named(new QRadioButton(QStringLiteral("&Verify all"), frame2_), "VerifyAllOpt");
  verify_all_opt_->setGeometry(twips.Rect(2280, 600, 975, 195));
  find_ip_opt_ = Named(new QRadioButton(QStringLiteral("&Find Ip"), frame2_), "FindIpOpt");
  find_ip_opt_->setGeometry(twips.Rect(2280, 840, 855, 195));
  site_address_t_ = Named(new QLineEdit(frame2_), "SiteAddressT");
  site_address_t_->setGeometry(twips.Rect(120, 600, 2055, 285));
  UseTooltipColours(site_address_t_);
  UseTooltipColours(ip_number_t_);
  // Each label names the text box under it for a screen reader (its buddy;
  // neither caption has an access key, so no key changes).
  label1_->setBuddy(site_address_t_);
  label2_->setBuddy(ip_number_t_);
  label1_->lower();
  label2_->lower();

  options_ = new QButtonGroup(this);
  options_->setExclusive(true);
  for (QRadioButton* option : {verify_all_opt_, find_ip_opt_, delete_opt_, manual_opt_}) {
    options_->addButton(option);
  }
  new OptionKeys({verify_all_opt_, find_ip_opt_, delete_opt_, manual_opt_}, this);

  status_bar_ = Named(new QStatusBar(this), "StatusBar1");
  status_bar_->setGeometry(twips.Rect(0, 5520, kClientWidth, 375));
  status_bar_->setSizeGripEnabled(false);
  status_bar_->setAccessibleName(QStringLiteral("Status"));
  // What the status bar says (a save that waits for another program), in
  // two lines where they are needed: over the bar and the gap above it, up
  // to the frame of the lists.
  status_text_ = Named(new QLabel(this), "StatusBar1_text");
  status_text_->setGeometry(
      QRect(QPoint(twips.X(60), twips.Y(2640 + 2775) + 1),
            QPoint(twips.X(kClientWidth - 60) - 1, twips.Y(kClientHeight) - 1)));
  status_text_->setWordWrap(true);
  status_text_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  status_text_->hide();

  pro_bar_ = Named(new QProgressBar(this), "ProBar1");
  pro_bar_->setGeometry(twips.Rect(40, 5575, 3660, 270));
  pro_bar_->setRange(0, 100);
  pro_bar_->setValue(0);
  pro_bar_->setTextVisible(false);
  pro_bar_->setAccessibleName(QStringLiteral("Progress"));
  pro_bar_->setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
  pro_bar_->setStyleSheet(
      QStringLiteral("QProgressBar { border: none; background: transparent; }"
                     "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                     " stop:0 #f0c0c0, stop:1 #c00000); }"));
  pro_bar_->hide();
  pro_bar_->raise();  // over the status bar when shown

  for (QWidget* passive : std::initializer_list<QWidget*>{
           frame1_, frame2_, status_bar_, status_text_, pro_bar_, label1_, label2_}) {
    passive->setFocusPolicy(Qt::NoFocus);
  }
}

void Main::FitCaptions() {
  // A caption wider than its designed place may use the room up to the
  // frame's right edge; Frame1's captions have the frame's width.
  const int frame_inner_right = frame2_->width() - Twips::ForScreen().X(60);
  NarrowFontUntil(this, [this, frame_inner_right] {
    bool fits = true;
    for (QWidget* captioned : std::initializer_list<QWidget*>{
             label1_, label2_, verify_all_opt_, find_ip_opt_, delete_opt_, manual_opt_}) {
      fits = WidenToCaption(captioned, frame_inner_right) && fits;
    }
    for (const char* caption :
         {core::kCaptionHostsDesign, core::kCaptionHosts, core::kCaptionStaged}) {
      fits = fits && TitleFits(frame1_, QLatin1String(caption));
    }
    return fits && TitleFits(frame2_, frame2_->title());
  });
}

void Main::SetTabOrder() {
  const QWidget* order[] = {site_address_t_, find_ip_opt_, verify_all_opt_, delete_opt_,
                            go_b_,           add_b_,       list1_,          list2_,
                            ip_number_t_,    manual_opt_};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    QWidget::setTabOrder(const_cast<QWidget*>(order[i]), const_cast<QWidget*>(order[i + 1]));
  }
}

core::MainControls Main::Controls() {
  core::MainControls controls;
  controls.site = site_.get();
  controls.ip = ip_.get();
  controls.go = go_.get();
  controls.add = add_.get();
  controls.options = option_group_.get();
  controls.list1 = list1_visibility_.get();
  controls.list2 = list2_visibility_.get();
  controls.frame1 = frame1_caption_.get();
  controls.progress = progress_.get();
  controls.tray = tray_;
  controls.dialog = dialog_.get();
  controls.messages = messages_.get();
  controls.status = status_.get();
  return controls;
}

void Main::AttachCore(core::MainCore* core) {
  core_ = core;
  list1_model_ = std::make_unique<EntryListModel>(core->Hosts());
  list2_model_ = std::make_unique<EntryListModel>(core->Staging());
  list1_->setModel(list1_model_.get());
  list2_->setModel(list2_model_.get());

  list1_->OnPick([this](int row) { core_->PickEntry(static_cast<std::size_t>(row)); });
  connect(verify_all_opt_, &QRadioButton::clicked, this, [this] { core_->ChooseVerifyAll(); });
  connect(find_ip_opt_, &QRadioButton::clicked, this, [this] { core_->ChooseFindIp(); });
  connect(delete_opt_, &QRadioButton::clicked, this, [this] { core_->ChooseDelete(); });
  connect(manual_opt_, &QRadioButton::clicked, this, [this] { core_->ChooseManualAdd(); });
  connect(go_b_, &QPushButton::clicked, this, [this] { core_->RunSelectedOption(); });
  connect(add_b_, &QPushButton::clicked, this, [this] { core_->AddToList(); });
}

void Main::ShowHostsPath(const std::string& path) { hosts_file_t_->setText(BytesToText(path)); }

QAction* Main::ToolbarAction(const QString& key) const {
  for (QAction* action : toolbar_->actions()) {
    if (action->data().toString() == key) return action;
  }
  return nullptr;
}

void Main::CenterOnScreen() {
  const QScreen* where = screen();
  if (where == nullptr) return;
  const QRect area = where->availableGeometry();
  move(area.center() - rect().center());
}

void Main::RestoreWindow() {
  if (isHidden()) {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    return;
  }
  // A window shown in its normal state stays where it is in the stack, and
  // the active window stays active.
  if (!isMinimized()) return;
  showNormal();
  raise();
  activateWindow();
}

void Main::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  // The etched rule under the toolbar, clipped at the window's right edge: a
  // decoration, drawn by the window so that no reader lists it.
  const Twips twips = Twips::ForScreen();
  QPainter painter(this);
  painter.fillRect(QRect(0, twips.Y(480), twips.X(4560), 1), palette().color(QPalette::Dark));
  painter.fillRect(QRect(0, twips.Y(500), twips.X(4560), 1), palette().color(QPalette::Base));
}

void Main::showEvent(QShowEvent* event) {
  if (skips_taskbar_ && !event->spontaneous()) SkipTaskbar(this);
  QWidget::showEvent(event);
}

void Main::closeEvent(QCloseEvent* event) {
  if (ended_ || core_ == nullptr || core_->CloseFrame()) {
    event->accept();
  } else {
    // A change of the hosts file waits for rights (the core ends the program
    // once it is done), or the program stays open after a failed save.
    event->ignore();
  }
}

}  // namespace tarvolin::ui
