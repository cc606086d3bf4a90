// The main window on the offscreen platform, over the real core and real
// files in a temporary Windows directory: its controls and layout, the
// start-up, the toolbar's dispatch, the tray icon, the list and option
// events, and the close through the frame.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dos_path.h"
#include "platform/files.h"
#include "tests/support/fakes.h"
#include "tests/support/program_env.h"
#include "ui/controls.h"
#include "ui/help_window.h"
#include "ui/list_model.h"
#include "ui/program.h"
#include "ui/qt_event_loop.h"
#include "ui/qt_file_dialog.h"
#include "ui/qt_message_box.h"
#include "ui/qt_tray_icon.h"
#include "ui/twips.h"

namespace tarvolin::ui {
namespace {

const char* const kFixture =
    "127.0.0.1\tlocalhost\n"
    "# a comment, with commas\n"
    "\t192.0.2.10  www.example.com  \n";

const char* const kSaveQuestion =
    "You have made changes that have not been saved yet, if you wish to save them now press Yes "
    "or press No to ignor the changes.";

std::string ReadAll(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const QString& path, const std::string& bytes) {
  std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << bytes;
}

// A started program over a temporary Windows directory holding the fixture,
// with its ending, Preferences window and file dialog recorded.
struct Env : tarvolin::testing::ProgramEnv {
  std::vector<QtFileDialog::Request> dialogs;

  explicit Env(bool record_end = true) : ProgramEnv(kFixture, true, record_end) {
    QtFileDialog::SetChooserForTesting([this](const QtFileDialog::Request& request) {
      dialogs.push_back(request);
      return std::optional<QString>();
    });
  }
  ~Env() {
    QtFileDialog::SetChooserForTesting({});
    program.reset();
  }
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

  // A mouse click on a row of List1.
  void ClickRow(int row) {
    auto* list = Find<QListView>("List1");
    const QRect place = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place.center());
  }
  void Click(const char* key) {
    QAction* action = W().ToolbarAction(QLatin1String(key));
    if (action == nullptr) qFatal("no toolbar key %s", key);
    action->trigger();
  }
  // A Manual add through the controls, which leaves the list unsaved; its
  // box is not kept.
  void ManualAdd(const char* site, const char* ip) {
    Find<QRadioButton>("ManualOpt")->click();
    Find<QLineEdit>("SiteAddressT")->setText(QLatin1String(site));
    Find<QLineEdit>("IpNumberT")->setText(QLatin1String(ip));
    Find<QPushButton>("AddB")->click();
    QtMessageBox::TakeShownForTesting();
  }
  // Whether the stop key's request stands: a merge of staged hosts started
  // now stops before its first look-up. Merges one host staged for it (the
  // merge then takes the request back).
  bool StopStands() {
    const std::size_t looked_up = network->looked_up.size();
    Core().Staging().Append("stop-probe.example");
    W().Controls().list2->SetVisible(true);
    Core().AddToList();
    return network->looked_up.size() == looked_up;
  }
};

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QtMessageBox::SetRecordingForTesting(true); }
  void init() { QtMessageBox::TakeShownForTesting(); }

  void StartUpState() {
    Env env;
    QCOMPARE(env.W().windowTitle(), QStringLiteral("Tarvolin V 4.0"));
    QVERIFY(env.W().isVisible());
    QVERIFY(!env.Find<QPushButton>("AddB")->isEnabled());
    QVERIFY(env.Find<QPushButton>("GoB")->isEnabled());
    for (const char* name : {"VerifyAllOpt", "FindIpOpt", "DeleteOpt", "ManualOpt"}) {
      QVERIFY2(!env.Find<QRadioButton>(name)->isChecked(), name);
    }
    QVERIFY(env.Find<QLineEdit>("IpNumberT")->isReadOnly());
    QVERIFY(!env.Find<QLineEdit>("SiteAddressT")->isReadOnly());
    QVERIFY(env.Find<QListView>("List1")->isVisible());
    QVERIFY(!env.Find<QListView>("List2")->isVisible());
    QVERIFY(!env.Find<QProgressBar>("ProBar1")->isVisible());
    QVERIFY(!env.Find<QLineEdit>("HostsFileT")->isVisible());
    QCOMPARE(env.Find<QLineEdit>("HostsFileT")->text(), QStringLiteral("c:\\windows\\hosts"));
    QCOMPARE(env.Find<QGroupBox>("Frame1")->title(), QStringLiteral("Host file entries"));
    QVERIFY(!env.W().Tray().IsFlashing());

    const QStringList rows = env.List1Rows();
    QCOMPARE(rows.size(), 3);
    // The list shows the lines without the blanks and tabs at their ends,
    // which the entries keep; tabs show as blanks.
    QCOMPARE(rows[0], QStringLiteral("127.0.0.1       localhost"));
    QCOMPARE(rows[1], QStringLiteral("# a comment, with commas"));
    QCOMPARE(rows[2], QStringLiteral("192.0.2.10  www.example.com"));
    QCOMPARE(env.Core().Hosts().At(2), std::string("\t192.0.2.10  www.example.com  "));
    QVERIFY(QtMessageBox::TakeShownForTesting().empty());

    const std::string dir = platform::ProgramDirectory();
    QCOMPARE(env.Core().IniPath(), dir + "\\tarvolin.ini");
    QCOMPARE(env.preferences.loads, 1);
    // The help file beside the program, at its contents.
    env.Click("help");
    HelpWindow beside;
    beside.OpenContents(
        QString::fromStdString(platform::ToNativePath(dir + "\\main_window_test.hlp")));
    QVERIFY(!beside.PlainText().contains(QStringLiteral("could not be opened")));
    QCOMPARE(env.program->Shell().Help()->PlainText(), beside.PlainText());
  }

  void ControlsAndLayout() {
    Env env;
    const Twips twips = Twips::ForScreen();
    QCOMPARE(env.W().size(), twips.Rect(0, 0, 3735, 5895).size());
    QCOMPARE(env.W().minimumSize(), env.W().maximumSize());
    const Qt::WindowFlags flags = env.W().windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // A plain window, which asks for no taskbar button where a tray exists.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window);
    QVERIFY(env.W().SkipsTaskbar());
    QVERIFY(!Main(false).SkipsTaskbar());
    QVERIFY(!env.W().windowIcon().isNull());

    struct Place {
      const char* name;
      int left, top, width, height;
    };
    for (const Place& p : std::initializer_list<Place>{{"Toolbar1", 0, 0, 3735, 420},
                                                       {"Frame1", 60, 2640, 3615, 2775},
                                                       {"List1", 120, 240, 3375, 2400},
                                                       {"List2", 120, 240, 3375, 2400},
                                                       {"Frame2", 60, 600, 3615, 1935},
                                                       {"IpNumberT", 120, 1200, 2055, 285},
                                                       {"AddB", 1200, 1560, 735, 255},
                                                       {"GoB", 120, 1560, 735, 255},
                                                       {"SiteAddressT", 120, 600, 2055, 285},
                                                       {"StatusBar1", 0, 5520, 3735, 375},
                                                       {"ProBar1", 40, 5575, 3660, 270}}) {
      QCOMPARE(env.Find<QWidget>(p.name)->geometry(), twips.Rect(p.left, p.top, p.width, p.height));
    }
    // Option buttons keep their designed place; a caption may widen them.
    for (const Place& p : std::initializer_list<Place>{{"VerifyAllOpt", 2280, 600, 975, 195},
                                                       {"FindIpOpt", 2280, 840, 855, 195},
                                                       {"DeleteOpt", 2280, 1080, 855, 195},
                                                       {"ManualOpt", 2280, 1320, 1215, 195}}) {
      const QRect designed = twips.Rect(p.left, p.top, p.width, p.height);
      const QRect actual = env.Find<QWidget>(p.name)->geometry();
      QCOMPARE(actual.topLeft(), designed.topLeft());
      QCOMPARE(actual.height(), designed.height());
      QVERIFY(actual.width() >= designed.width());
      QVERIFY(actual.right() < env.Find<QWidget>("Frame2")->width());
    }

    QCOMPARE(env.Find<QRadioButton>("VerifyAllOpt")->text(), QStringLiteral("&Verify all"));
    QCOMPARE(env.Find<QRadioButton>("FindIpOpt")->text(), QStringLiteral("&Find Ip"));
    QCOMPARE(env.Find<QRadioButton>("DeleteOpt")->text(), QStringLiteral("&Delete"));
    QCOMPARE(env.Find<QRadioButton>("ManualOpt")->text(), QStringLiteral("&Manual add"));
    QCOMPARE(env.Find<QPushButton>("GoB")->text(), QStringLiteral("&Go"));
    QCOMPARE(env.Find<QPushButton>("AddB")->text(), QStringLiteral("&Add"));
    QCOMPARE(env.Find<QPushButton>("GoB")->toolTip(),
             QStringLiteral("Press to do selected function"));
    QCOMPARE(env.Find<QPushButton>("AddB")->toolTip(),
             QStringLiteral("Press to add new entry to hosts file"));
    QCOMPARE(env.Find<QGroupBox>("Frame2")->title(), QStringLiteral("Make new entry"));
    QCOMPARE(env.Find<QLabel>("Label2")->text(), QStringLiteral("Ip number of site"));
    QVERIFY(env.Find<QLabel>("Label1")->text().contains(QRegularExpression(R"(\(\S+\.\S+\)$)")));
    QCOMPARE(env.Find<QLineEdit>("HostsFileT")->geometry(), twips.Rect(2760, 4200, 150, 195));
    QVERIFY(env.Find<QListView>("List1")->uniformItemSizes());
    for (const char* name : {"SiteAddressT", "IpNumberT"}) {
      const QLineEdit* edit = env.Find<QLineEdit>(name);
      QCOMPARE(edit->palette().color(QPalette::Base), edit->palette().color(QPalette::ToolTipBase));
    }

    // The Tab order, hidden controls passed over.
    const QStringList expected = {"SiteAddressT", "FindIpOpt", "VerifyAllOpt", "DeleteOpt",
                                  "GoB",          "AddB",      "List1",        "List2",
                                  "IpNumberT",    "ManualOpt"};
    QStringList chain;
    QWidget* start = env.Find<QWidget>("SiteAddressT");
    QWidget* w = start;
    do {
      if (expected.contains(w->objectName())) chain << w->objectName();
      w = w->nextInFocusChain();
    } while (w != start);
    QCOMPARE(chain, expected);
    env.Find<QPushButton>("AddB")->setEnabled(true);
    env.W().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&env.W()));
    env.Find<QWidget>("SiteAddressT")->setFocus();
    QVERIFY(QApplication::focusWidget() != nullptr);
    QStringList tabbed = {QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 8; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      tabbed << QApplication::focusWidget()->objectName();
    }
    // The four option buttons are one stop, as option groups are: the
    // selected one, or the first in the order while none is.
    QCOMPARE(tabbed, QStringList({"SiteAddressT", "FindIpOpt", "GoB", "AddB", "List1", "IpNumberT",
                                  "SiteAddressT", "FindIpOpt", "GoB"}));
    env.Find<QRadioButton>("DeleteOpt")->setChecked(true);
    env.Find<QWidget>("SiteAddressT")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("DeleteOpt"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("GoB"));
  }

  void ToolbarButtons() {
    Env env;
    QStringList order;
    QStringList tooltips;
    QList<QImage> pictures;
    for (QAction* action : env.W().Toolbar()->actions()) {
      if (action->isSeparator()) {
        order << QStringLiteral("|");
      } else if (action->data().toString().isEmpty()) {
        order << QStringLiteral("_");  // the placeholder
      } else {
        order << action->data().toString();
        tooltips << action->toolTip();
        QVERIFY(action->text().isEmpty());
        const QPixmap picture = action->icon().pixmap(16, 16);
        QCOMPARE(picture.size(), QSize(16, 16));
        pictures << picture.toImage();
      }
    }
    QCOMPARE(order.join(QLatin1Char(' ')),
             QStringLiteral("save refresh | stop | net opera ie4 _ pref exit help"));
    QCOMPARE(tooltips, QStringList({"Save File", "Refresh list", "Stop current process",
                                    "Add Book marks to hosts file", "Add Hot list to hosts file",
                                    "Add Favourites to hosts file", "Click to set preferences",
                                    "Exit", "Help"}));
    for (int i = 0; i < pictures.size(); ++i) {
      for (int j = i + 1; j < pictures.size(); ++j) QVERIFY(pictures[i] != pictures[j]);
    }
    // Every button shows inside the window.
    for (QAction* action : env.W().Toolbar()->actions()) {
      if (action->isSeparator()) continue;
      QWidget* button = env.W().Toolbar()->widgetForAction(action);
      QVERIFY(button != nullptr && button->isVisible());
      QVERIFY(button->geometry().right() < env.W().width());
    }
  }

  void SaveWritesTheListAndClearsSaved() {
    Env env;
    env.ManualAdd("added.example", "10.0.0.1");
    env.Click("save");
    QCOMPARE(env.Core().Saved(), 0);
    QCOMPARE(ReadAll(env.Hosts()), std::string(kFixture) + "10.0.0.1  added.example\n");
  }

  void RefreshReadsTheFileAgain() {
    Env env;
    WriteAll(env.Hosts(), "10.1.2.3  fresh.example\n");
    env.Core().Hosts().Append("10.9.9.9  unsaved.example");
    env.Click("refresh");
    QCOMPARE(env.List1Rows(), QStringList{QStringLiteral("10.1.2.3  fresh.example")});
    QCOMPARE(env.Find<QGroupBox>("Frame1")->title(), QStringLiteral("Hosts file entries"));
  }

  void StopRequestsAndResetsProgress() {
    Env env;
    env.W().Controls().progress->SetValue(40.4f);
    QCOMPARE(env.Find<QProgressBar>("ProBar1")->value(), 40);
    env.Click("stop");
    QCOMPARE(env.Find<QProgressBar>("ProBar1")->value(), 0);
    QVERIFY(env.StopStands());
  }

  void HelpShowsTheHelpFile() {
    Env env;
    env.Click("help");
    HelpWindow* help = env.program->Shell().Help();
    QVERIFY(help != nullptr && help->isVisible());
    // The program's icon; beside the main window or centred on it, on the
    // screen.
    QCOMPARE(help->windowIcon().cacheKey(), env.W().windowIcon().cacheKey());
    const QRect main = env.W().frameGeometry();
    const QRect placed = help->frameGeometry();
    const bool beside = (placed.left() > main.right() || placed.right() < main.left()) &&
                        placed.top() <= main.bottom() && placed.bottom() >= main.top();
    const bool centred = (placed.center() - main.center()).manhattanLength() <= 2;
    QVERIFY2(beside || centred, qPrintable(QStringLiteral("%1,%2 %3x%4")
                                               .arg(placed.x())
                                               .arg(placed.y())
                                               .arg(placed.width())
                                               .arg(placed.height())));
    QVERIFY(help->screen()->availableGeometry().contains(placed));
    QVERIFY(help->PlainText().contains(QStringLiteral("Tarvolin")));
    QVERIFY(help->PlainText().contains(QStringLiteral("Verify all")));
    QVERIFY(env.ended == 0 && env.W().isVisible());

    // A missing file is reported in the help window itself.
    env.program->Shell().HelpContents("c:\\windows\\missing.hlp");
    QVERIFY(help->isVisible());
    QVERIFY(help->PlainText().contains(QStringLiteral("could not be opened")));
    QVERIFY(help->PlainText().contains(env.windows.filePath(QStringLiteral("missing.hlp"))));
    env.program->Shell().HelpQuit();
    QVERIFY(!help->isVisible());
  }

  void PrefShowsPreferencesAndHidesTheWindow() {
    Env env;
    env.Click("pref");
    QCOMPARE(env.preferences_shown, 1);
    QVERIFY(env.W().isHidden());
  }

  void ExitMovesTheAsideFileBackAndEnds() {
    Env env;
    QVERIFY(QFile::rename(env.Hosts(), env.Aside()));
    env.Click("exit");
    QCOMPARE(env.ended, 1);
    QVERIFY(!QFile::exists(env.Aside()));
    QCOMPARE(ReadAll(env.Hosts()), std::string(kFixture));
    QVERIFY(QtMessageBox::TakeShownForTesting().empty());
  }

  void ImportKeysOpenTheDialog() {
    Env env;
    env.Click("net");
    env.Click("opera");
    env.Click("ie4");
    QCOMPARE(env.dialogs.size(), std::size_t{3});
    QCOMPARE(env.dialogs[0].name_filters, QStringList{"Bookmark (*.htm)"});
    QCOMPARE(env.dialogs[1].name_filters, QStringList{"Opera HotList (*.adr)"});
    // The favourites import sets no filter of its own: the last one stays.
    QCOMPARE(env.dialogs[2].name_filters, QStringList{"Opera HotList (*.adr)"});
  }

  // Each toolbar action runs its own command and no other: triggered alone
  // in a fresh window, it leaves exactly its command's mark.
  void EachToolbarActionRunsExactlyItsCommand() {
    // Every mark any toolbar command leaves, after the list gained an
    // entry the file does not hold.
    const auto marks = [](Env& env) {
      QStringList seen;
      if (ReadAll(env.Hosts()) != kFixture) seen << "save";
      if (!env.List1Rows().contains(QStringLiteral("10.9.9.9  unsaved.example"))) seen << "refresh";
      // (After the end no command runs, a merge neither.)
      if (env.ended == 0 && env.StopStands()) seen << "stop";
      for (const QtFileDialog::Request& request : env.dialogs) {
        seen << QStringLiteral("dialog %1").arg(request.name_filters.join(u';'));
      }
      if (env.preferences_shown != 0) seen << "pref";
      if (env.ended != 0) seen << "exit";
      if (env.program->Shell().Help() != nullptr) seen << "help";
      return seen;
    };
    const std::vector<std::pair<QString, QStringList>> expected = {
        {"save", {"save"}},
        {"refresh", {"refresh"}},
        {"stop", {"stop"}},
        {"net", {"dialog Bookmark (*.htm)"}},
        {"opera", {"dialog Opera HotList (*.adr)"}},
        {"ie4", {"dialog "}},
        {"pref", {"pref"}},
        {"exit", {"exit"}},
        {"help", {"help"}},
    };
    // Every action of the toolbar is among them, in this order.
    QStringList keys, expected_keys;
    {
      Env env;
      for (const QAction* action : env.W().Toolbar()->actions()) {
        if (!action->data().toString().isEmpty()) keys << action->data().toString();
      }
    }
    for (const auto& row : expected) expected_keys << row.first;
    QCOMPARE(keys, expected_keys);
    for (const auto& [key, mark] : expected) {
      Env env;
      env.Core().Hosts().Append("10.9.9.9  unsaved.example");
      QVERIFY2(marks(env).isEmpty(), qPrintable(key));
      QAction* action = env.W().ToolbarAction(key);
      QVERIFY2(action != nullptr, qPrintable(key));
      action->trigger();
      QCOMPARE(marks(env), mark);
    }
  }

  // Every toolbar command from the keyboard, while the main window is
  // active: the key triggers the button's own action once, so the core gets
  // the button's key, and a disabled button refuses its key too.
  void ToolbarShortcutsRunTheButtonsCommands() {
    struct Row {
      const char* key;
      QKeyCombination keys;
      std::function<void(Env&)> prepare;
      std::function<bool(Env&)> done;
    };
    const auto opened_a_dialog = [](Env& env) { return env.dialogs.size() == 1; };
    const Row rows[] = {
        {"save", Qt::CTRL | Qt::Key_S, [](Env& env) { env.ManualAdd("added.example", "10.0.0.1"); },
         [](Env& env) { return env.Core().Saved() == 0; }},
        {"refresh", QKeyCombination(Qt::Key_F5),
         [](Env& env) { env.Core().Hosts().Append("10.9.9.9  unsaved.example"); },
         [](Env& env) { return env.List1Rows().size() == 3; }},
        {"stop", QKeyCombination(Qt::Key_Escape), nullptr,
         [](Env& env) { return env.StopStands(); }},
        {"net", Qt::CTRL | Qt::SHIFT | Qt::Key_N, nullptr, opened_a_dialog},
        {"opera", Qt::CTRL | Qt::SHIFT | Qt::Key_O, nullptr, opened_a_dialog},
        {"ie4", Qt::CTRL | Qt::SHIFT | Qt::Key_F, nullptr, opened_a_dialog},
        {"pref", Qt::CTRL | Qt::Key_Comma, nullptr,
         [](Env& env) { return env.preferences_shown == 1; }},
        {"exit", Qt::CTRL | Qt::Key_Q, nullptr, [](Env& env) { return env.ended == 1; }},
        {"help", QKeyCombination(Qt::Key_F1), nullptr,
         [](Env& env) { return env.program->Shell().Help() != nullptr; }},
    };
    for (const Row& row : rows) {
      for (const bool enabled : {false, true}) {
        Env env;
        QAction* action = env.W().ToolbarAction(QLatin1String(row.key));
        QCOMPARE(action->shortcut(), QKeySequence(row.keys));
        QCOMPARE(action->shortcutContext(), Qt::WindowShortcut);
        if (row.prepare) row.prepare(env);
        action->setEnabled(enabled);
        QSignalSpy dispatched(env.W().Toolbar(), &QToolBar::actionTriggered);
        env.W().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&env.W()));
        // From a text box, which keeps its own keys.
        auto* site = env.Find<QLineEdit>("SiteAddressT");
        site->setFocus();
        QTest::keyClick(site, row.keys.key(), row.keys.keyboardModifiers());
        QVERIFY2(dispatched.size() == (enabled ? 1 : 0), row.key);
        if (enabled) QCOMPARE(dispatched[0][0].value<QAction*>(), action);
        QVERIFY2(row.done(env) == enabled, row.key);
        QCOMPARE(site->text(), QString());
      }
    }
  }

  // While Verify all runs, the keys of the commands the core refuses then
  // are refused as their buttons are; the stop key stops the run.
  void ToolbarShortcutsDuringARunAreRefusedAsTheButtons() {
    Env env;
    env.network->table["www.example.com"] = "192.0.2.99";
    env.W().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&env.W()));
    QSignalSpy dispatched(env.W().Toolbar(), &QToolBar::actionTriggered);
    const QStringList rows_before = env.List1Rows();
    bool pressed = false;
    env.network->before_answer = [&](const std::string&) {
      if (pressed) return;
      pressed = true;
      QWidget* focus = QApplication::focusWidget();
      for (const QKeyCombination keys :
           {Qt::CTRL | Qt::Key_S, QKeyCombination(Qt::Key_F5), Qt::CTRL | Qt::SHIFT | Qt::Key_N,
            Qt::CTRL | Qt::SHIFT | Qt::Key_O, Qt::CTRL | Qt::SHIFT | Qt::Key_F}) {
        QTest::keyClick(focus, keys.key(), keys.keyboardModifiers());
      }
      QCOMPARE(dispatched.size(), 5);
      // Aside, the rest of it in its place, and no save wrote it.
      QCOMPARE(ReadAll(env.Hosts()),
               std::string("127.0.0.1\tlocalhost\n# a comment, with commas\n"));
      // The imports refused: the core is busy.
      QVERIFY(env.dialogs.empty());
      QCOMPARE(env.Find<QGroupBox>("Frame1")->title(), QStringLiteral("Host file entries"));
      QCOMPARE(env.List1Rows(), rows_before);
      QTest::keyClick(focus, Qt::Key_Escape);
    };
    auto* verify_all = env.Find<QRadioButton>("VerifyAllOpt");
    QTest::mouseClick(verify_all, Qt::LeftButton, {}, QPoint(6, verify_all->height() / 2));
    QTest::mouseClick(env.Find<QPushButton>("GoB"), Qt::LeftButton);
    QVERIFY(pressed);
    QCOMPARE(dispatched.size(), 6);
    QCOMPARE(ReadAll(env.Hosts()), std::string(kFixture));
    QtMessageBox::TakeShownForTesting();
    // The run is over: an import opens its dialog again; the stop key's
    // request stands until the next run or merge.
    env.Click("net");
    QCOMPARE(env.dialogs.size(), std::size_t{1});
    QVERIFY(env.StopStands());
  }

  // A box shown while the main window is hidden (the start-up's "0" boxes,
  // the Preferences question) has no parent, yet carries the program's icon.
  void BoxesWithoutAParentCarryTheProgramsIcon() {
    Env env;
    const QIcon program = env.W().windowIcon();
    QVERIFY(!program.isNull());
    for (const int flags : {core::kMbOkCritical, core::kMbYesNoQuestion}) {
      const auto box =
          QtMessageBox::Build("The hosts file could not be found", flags, "0", nullptr);
      QCOMPARE(box->windowIcon().cacheKey(), program.cacheKey());
    }
  }

  // What a screen reader reads: every toolbar button by its tooltip, which
  // stays its description; each text box by its label; the lists by the
  // frame's caption as it changes; the progress bar by its own name.
  void ControlsHaveAccessibleNames() {
    Env env;
    const auto name = [](QWidget* widget) {
      return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
    };
    for (QAction* action : env.W().Toolbar()->actions()) {
      if (action->isSeparator() || action->data().toString().isEmpty()) continue;
      QWidget* button = env.W().Toolbar()->widgetForAction(action);
      QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(button);
      QCOMPARE(reader->text(QAccessible::Name), action->toolTip());
      QCOMPARE(reader->text(QAccessible::Description), action->toolTip());
      QCOMPARE(button->toolTip(), action->toolTip());  // the key shows nowhere
      QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }
    struct Labelled {
      const char* field;
      const char* label;
      const char* text;
    };
    for (const Labelled& l : {Labelled{"SiteAddressT", "Label1", "Enter site (www.example.com)"},
                              Labelled{"IpNumberT", "Label2", "Ip number of site"}}) {
      QWidget* field = env.Find<QWidget>(l.field);
      QCOMPARE(name(field), QLatin1String(l.text));
      // The label first; the frame around them is a label too.
      const auto labels =
          QAccessible::queryAccessibleInterface(field)->relations(QAccessible::Label);
      QVERIFY(!labels.isEmpty());
      QCOMPARE(labels[0].first->object(), env.Find<QLabel>(l.label));
      QCOMPARE(env.Find<QLabel>(l.label)->text(), QLatin1String(l.text));  // no access key
    }
    QCOMPARE(name(env.Find<QWidget>("ProBar1")), QStringLiteral("Progress"));
    for (const char* caption :
         {core::kCaptionHostsDesign, core::kCaptionStaged, core::kCaptionHosts}) {
      if (caption != core::kCaptionHostsDesign) env.W().Controls().frame1->SetCaption(caption);
      for (const char* list : {"List1", "List2"}) {
        QCOMPARE(name(env.Find<QWidget>(list)), QLatin1String(caption));
      }
    }
  }

  // An option's access key selects it and runs its command at once, as a
  // click does: the keys typed next find the window as the command left it.
  void OptionAccessKeysRunAtOnce() {
    struct Row {
      Qt::Key key;
      const char* option;
      core::Option selected;
    };
    for (const Row& row : {Row{Qt::Key_V, "VerifyAllOpt", core::Option::kVerifyAll},
                           Row{Qt::Key_F, "FindIpOpt", core::Option::kFindIp},
                           Row{Qt::Key_D, "DeleteOpt", core::Option::kDelete},
                           Row{Qt::Key_M, "ManualOpt", core::Option::kManual}}) {
      Env env;
      env.W().activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&env.W()));
      env.Find<QLineEdit>("SiteAddressT")->setFocus();
      QTest::keyClick(QApplication::focusWidget(), row.key, Qt::AltModifier);
      QVERIFY2(env.Find<QRadioButton>(row.option)->isChecked(), row.option);
      QCOMPARE(env.W().Controls().options->Selected(), row.selected);
      QCOMPARE(QApplication::focusWidget(), env.Find<QWidget>(row.option));
      if (row.selected != core::Option::kManual) continue;
      // Alt+M, Shift+Tab and an address typed at once: every character
      // arrives in the address field, which the command has unlocked.
      QVERIFY(env.Find<QPushButton>("AddB")->isEnabled());
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
      QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("10.9.9.9"));
      QCOMPARE(env.Find<QLineEdit>("IpNumberT")->text(), QStringLiteral("10.9.9.9"));
    }
  }

  void TrayFlashesAndItsClickRestores() {
    Env env;
    QtTrayIcon& tray = env.W().Tray();
    QCOMPARE(tray.Icon()->toolTip(), QStringLiteral("Tarvolin"));
    QCOMPARE(tray.Icon()->objectName(), QStringLiteral("TrayIcon1"));
    tray.SetFlashing(true);
    QVERIFY(tray.IsFlashing());
    QTRY_VERIFY_WITH_TIMEOUT(tray.ShowsFlashPicture(), 2500);
    QTRY_VERIFY_WITH_TIMEOUT(!tray.ShowsFlashPicture(), 2500);

    env.W().showMinimized();
    QTRY_VERIFY(env.W().isMinimized());
    // Only the left click counts.
    emit tray.Icon()->activated(QSystemTrayIcon::Context);
    QVERIFY(tray.IsFlashing());
    QVERIFY(env.W().isMinimized());
    emit tray.Icon()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(!tray.IsFlashing());
    QVERIFY(!tray.ShowsFlashPicture());
    QTRY_VERIFY(!env.W().isMinimized());
    QVERIFY(env.W().isVisible());

    // A click with nothing to undo changes nothing.
    emit tray.Icon()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(env.W().isVisible() && !env.W().isMinimized() && !tray.IsFlashing());
  }

  void TrayClickLeavesAShownWindowAsItIs() {
    Env env;
    env.Click("help");
    HelpWindow* help = env.program->Shell().Help();
    help->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(help));
    emit env.W().Tray().Icon()->activated(QSystemTrayIcon::Trigger);
    QTest::qWait(50);
    QCOMPARE(QApplication::activeWindow(), help);
    QVERIFY(env.W().isVisible() && !env.W().isMinimized());
  }

  void TrayClickLeavesAHiddenWindowHidden() {
    Env env;
    env.Click("pref");
    emit env.W().Tray().Icon()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(env.W().isHidden());
  }

  void FrameCloseWithNothingUnsaved() {
    Env env;
    env.Click("help");
    QVERIFY(QFile::rename(env.Hosts(), env.Aside()));
    QVERIFY(env.W().close());
    QCOMPARE(env.ended, 1);
    QVERIFY(QtMessageBox::TakeShownForTesting().empty());
    QVERIFY(!env.program->Shell().Help()->isVisible());
    QCOMPARE(ReadAll(env.Hosts()), std::string(kFixture));
    QVERIFY(!QFile::exists(env.Aside()));
  }

  void FrameCloseAsksAndSavesOnYes() {
    Env env;
    env.ManualAdd("added.example", "10.0.0.1");
    QtMessageBox::AnswerNextForTesting(core::kIdYes);
    QVERIFY(env.W().close());
    const auto shown = QtMessageBox::TakeShownForTesting();
    QCOMPARE(shown.size(), std::size_t{1});
    QCOMPARE(shown[0].text, QLatin1String(kSaveQuestion));
    QCOMPARE(shown[0].flags, 36);
    QCOMPARE(shown[0].title, QStringLiteral("Tarvolin"));
    QVERIFY(ReadAll(env.Hosts()).find("10.0.0.1  added.example\n") != std::string::npos);
    QCOMPARE(env.ended, 1);
  }

  void FrameCloseAsksAndDropsOnNo() {
    Env env;
    env.ManualAdd("added.example", "10.0.0.1");
    QtMessageBox::AnswerNextForTesting(core::kIdNo);
    QVERIFY(env.W().close());
    QCOMPARE(QtMessageBox::TakeShownForTesting().size(), std::size_t{1});
    QCOMPARE(ReadAll(env.Hosts()), std::string(kFixture));
    QCOMPARE(env.ended, 1);
  }

  void ListClickFillsTheFields() {
    Env env;
    QListView* list = env.Find<QListView>("List1");
    QLineEdit* site = env.Find<QLineEdit>("SiteAddressT");
    QLineEdit* ip = env.Find<QLineEdit>("IpNumberT");
    env.ClickRow(2);
    QCOMPARE(site->text(), QStringLiteral("www.example.com"));
    QCOMPARE(ip->text(), QStringLiteral("192.0.2.10"));

    // Delete answered No clears both fields and leaves the row highlighted:
    // a click on it fills them again.
    env.Find<QRadioButton>("DeleteOpt")->click();
    QtMessageBox::AnswerNextForTesting(core::kIdNo);
    env.Find<QPushButton>("GoB")->click();
    QVERIFY(site->text().isEmpty() && ip->text().isEmpty());
    QCOMPARE(list->selectionModel()->selectedRows().size(), 1);
    env.ClickRow(2);
    QCOMPARE(site->text(), QStringLiteral("www.example.com"));
    QCOMPARE(ip->text(), QStringLiteral("192.0.2.10"));

    // Delete answered Yes: a click on whichever row is highlighted then fills
    // the fields, and Go deletes it.
    QtMessageBox::AnswerNextForTesting(core::kIdYes);
    env.Find<QPushButton>("GoB")->click();
    QCOMPARE(env.List1Rows().size(), 2);
    const QModelIndexList highlighted = list->selectionModel()->selectedRows();
    const int row = highlighted.isEmpty() ? 0 : highlighted.constFirst().row();
    env.ClickRow(row);
    QCOMPARE(site->text(), env.List1Rows()[row].section(QLatin1Char(' '), 1).trimmed());
    QtMessageBox::AnswerNextForTesting(core::kIdYes);
    env.Find<QPushButton>("GoB")->click();
    QCOMPARE(env.List1Rows().size(), 1);
    for (const auto& shown : QtMessageBox::TakeShownForTesting()) {
      QVERIFY2(shown.text != QLatin1String("There is nothing to delete"), "nothing deleted");
    }

    // A change of the list moves no selection of the user's into the fields.
    site->clear();
    env.Core().Hosts().Append("10.0.0.1  added.example");
    env.Core().Hosts().Remove(0);
    QVERIFY(site->text().isEmpty());
    QCOMPARE(list->model()->rowCount(), 1);
  }

  // Delete takes the entry picked in the list whatever the address field
  // holds (a bare host name leaves it empty, and Delete locks it); with
  // nothing picked, a typed host, the address field playing no part.
  void DeleteOfAPickedBareHostAndOfATypedHost() {
    Env env;
    QLineEdit* site = env.Find<QLineEdit>("SiteAddressT");
    QLineEdit* ip = env.Find<QLineEdit>("IpNumberT");
    // The favourites import appends its host as a bare name.
    const QString favourite = env.windows.filePath(QStringLiteral("docs.url"));
    WriteAll(favourite, "[InternetShortcut]\r\nURL=https://docs.example.io/guide/\r\n");
    QtFileDialog::SetChooserForTesting(
        [&](const QtFileDialog::Request&) { return std::optional<QString>(favourite); });
    env.Click("ie4");
    QCOMPARE(env.List1Rows().size(), 4);
    QCOMPARE(env.List1Rows().last(), QStringLiteral("docs.example.io"));

    env.Find<QRadioButton>("DeleteOpt")->click();
    env.ClickRow(3);
    QCOMPARE(site->text(), QStringLiteral("docs.example.io"));
    QVERIFY(ip->text().isEmpty());
    QVERIFY(ip->isReadOnly());
    QtMessageBox::AnswerNextForTesting(core::kIdYes);
    env.Find<QPushButton>("GoB")->click();
    QCOMPARE(env.List1Rows().size(), 3);
    QVERIFY(!env.List1Rows().contains(QStringLiteral("docs.example.io")));

    site->setFocus();
    QTest::keyClicks(site, "WWW.Example.com");
    QVERIFY(ip->text().isEmpty());
    QtMessageBox::AnswerNextForTesting(core::kIdYes);
    env.Find<QPushButton>("GoB")->click();
    QCOMPARE(env.List1Rows().size(), 2);
    QVERIFY(!env.List1Rows().join('\n').contains(QStringLiteral("www.example.com")));

    std::vector<QString> texts;
    for (const auto& shown : QtMessageBox::TakeShownForTesting()) texts.push_back(shown.text);
    QCOMPARE(texts, (std::vector<QString>(2, "Are you sure you wish to delete this entry ?")));
    QCOMPARE(env.Core().Saved(), 1);
  }

  // After an import the caption asks for Add to merge: Add merges whichever
  // option is selected, Manual add too, and stays enabled until it does.
  void AddMergesTheStagedHostsWithManualAddSelected() {
    Env env;
    const QString hot_list = env.windows.filePath(QStringLiteral("hotlist.adr"));
    WriteAll(hot_list,
             "Opera Hotlist version 2.0\n\n#URL\n\tNAME=Shop\n"
             "\tURL=https://shop.example.org:8443/cart/\n");
    QtFileDialog::SetChooserForTesting(
        [&](const QtFileDialog::Request&) { return std::optional<QString>(hot_list); });
    env.network->table["shop.example.org"] = "192.0.2.44";
    env.Click("opera");
    QCOMPARE(env.Find<QGroupBox>("Frame1")->title(), QLatin1String(core::kCaptionStaged));
    QVERIFY(env.Find<QListView>("List2")->isVisible());

    for (const char* option : {"FindIpOpt", "DeleteOpt", "VerifyAllOpt", "ManualOpt"}) {
      env.Find<QRadioButton>(option)->click();
      QVERIFY2(env.Find<QPushButton>("AddB")->isEnabled(), option);
    }
    env.Find<QPushButton>("AddB")->click();
    QVERIFY(QtMessageBox::TakeShownForTesting().empty());
    QCOMPARE(env.List1Rows().last(), QStringLiteral("192.0.2.44  shop.example.org"));
    QVERIFY(env.Find<QListView>("List1")->isVisible());
    QVERIFY(!env.Find<QListView>("List2")->isVisible());
    QCOMPARE(env.Find<QGroupBox>("Frame1")->title(), QLatin1String(core::kCaptionHosts));
    QVERIFY(!env.Find<QPushButton>("AddB")->isEnabled());
  }

  void FocusAloneSelectsNothing() {
    Env env;
    QListView* list = env.Find<QListView>("List1");
    QLineEdit* site = env.Find<QLineEdit>("SiteAddressT");
    env.W().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&env.W()));
    site->setFocus();
    QTest::keyClicks(site, "typed.example");
    // Find Ip, Go, then the list (Add is disabled).
    for (int i = 0; i < 3; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), list);
    QCOMPARE(site->text(), QStringLiteral("typed.example"));
    QVERIFY(env.Find<QLineEdit>("IpNumberT")->text().isEmpty());
    QVERIFY(list->selectionModel()->selectedRows().isEmpty());

    // The user's own keys in the list pick an entry.
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(site->text(), QStringLiteral("www.example.com"));
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(site->text(), QStringLiteral("a comment, with commas"));
    QCOMPARE(env.Find<QLineEdit>("IpNumberT")->text(), QStringLiteral("#"));
  }

  void LongEntriesNeverScrollTheList() {
    Env env;
    const std::string long_host(200, 'x');
    WriteAll(env.Hosts(), "127.0.0.1 localhost\n10.0.0.1  " + long_host + ".example\n");
    env.Click("refresh");
    QListView* list = env.Find<QListView>("List1");
    QCOMPARE(env.List1Rows()[0], QStringLiteral("127.0.0.1 localhost"));
    QCOMPARE(list->textElideMode(), Qt::ElideNone);
    QTest::qWait(50);  // the batched layout
    // The long entry (cut at the list's edge) does not make the list scroll
    // sideways.
    QVERIFY(!list->horizontalScrollBar()->isVisible());
    QVERIFY(list->visualRect(list->model()->index(0, 0)).width() >= list->viewport()->width() - 2);
  }

  void CaptionsShowWholeInOneFont() {
    Env env;
    QtFileDialog::SetChooserForTesting([](const QtFileDialog::Request&) {
      return std::optional<QString>(qEnvironmentVariable("TARVOLIN_TEST_DATA") +
                                    QStringLiteral("/bookmarks/bookmark.htm"));
    });
    env.Click("net");
    QTRY_VERIFY(env.Find<QListView>("List2")->isVisible());
    auto* frame1 = env.Find<QGroupBox>("Frame1");
    QCOMPARE(frame1->title(), QLatin1String(core::kCaptionStaged));
    const QFont font = env.W().font();
    for (const char* name : {"Frame1", "Frame2", "Label1", "Label2", "VerifyAllOpt", "FindIpOpt",
                             "DeleteOpt", "ManualOpt", "GoB", "AddB"}) {
      QWidget* captioned = env.Find<QWidget>(name);
      QCOMPARE(captioned->font(), font);
      QString caption;
      if (auto* frame = qobject_cast<QGroupBox*>(captioned)) caption = frame->title();
      if (auto* label = qobject_cast<QLabel*>(captioned)) caption = label->text();
      if (auto* button = qobject_cast<QAbstractButton*>(captioned)) caption = button->text();
      caption.remove(QLatin1Char('&'));
      const int needed = QFontMetrics(font).horizontalAdvance(caption);
      QVERIFY2(needed <= captioned->width(), name);
      QVERIFY2(captioned->geometry().right() < captioned->parentWidget()->width(), name);
    }
  }

  // The status bar's word that a save waits for another program shows
  // whole, in the window's font, over the bar and below the lists' frame,
  // and goes with the wait.
  void TheStatusBarsWordsShowWhole() {
    Env env;
    auto* text = env.Find<QLabel>("StatusBar1_text");
    QVERIFY(!text->isVisible());
    core::Caption* status = env.W().Controls().status;
    status->SetCaption(core::kStatusWaitingForWriter);
    QVERIFY(text->isVisible());
    QCOMPARE(text->text(), QLatin1String(core::kStatusWaitingForWriter));
    QCOMPARE(text->font(), env.W().font());
    QVERIFY(text->heightForWidth(text->width()) <= text->height());
    QVERIFY(text->geometry().top() > env.Find<QGroupBox>("Frame1")->geometry().bottom());
    QVERIFY(text->geometry().bottom() < env.W().height());
    QVERIFY(text->geometry().intersects(env.Find<QStatusBar>("StatusBar1")->geometry()));
    status->SetCaption("");
    QVERIFY(!text->isVisible());
  }

  // A box breaks its lines at blanks only, and lays them out as given: a
  // path stays whole on its line, never broken after its first "/" nor
  // inside a word.
  void BoxesBreakNoPath() {
    const std::string folder = "/home/someone/.local/state/tarvolin/backups";
    const std::string text = "No backup of the hosts file /etc/hosts could be made in " + folder +
                             ": Read-only file system. The hosts file is saved without one.";
    for (const int flags : {core::kMbOkExclamation, core::kMbOkCritical}) {
      const auto box = QtMessageBox::Build(text, flags, "Tarvolin", nullptr);
      box->show();
      QVERIFY(QTest::qWaitForWindowExposed(box.get()));
      auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      QVERIFY(label != nullptr);
      QVERIFY(!label->wordWrap());
      QCOMPARE(QString(label->text()).remove(QLatin1Char('\n')), QString::fromStdString(text));
      const QStringList lines = label->text().split(QLatin1Char('\n'));
      QVERIFY(lines.size() > 1);
      int whole = 0;
      for (const QString& line : lines) {
        whole += line.contains(QString::fromStdString(folder + ":"));
        QVERIFY(!line.trimmed().endsWith(QLatin1Char('/')));
        QVERIFY(label->fontMetrics().horizontalAdvance(line.trimmed()) <= label->width());
      }
      QCOMPARE(whole, 1);
    }
  }

  void OptionClicksReachTheCore() {
    Env env;
    QRadioButton* manual = env.Find<QRadioButton>("ManualOpt");
    QTest::mouseClick(manual, Qt::LeftButton, {}, QPoint(6, manual->height() / 2));
    QVERIFY(manual->isChecked());
    QVERIFY(env.Find<QPushButton>("AddB")->isEnabled());
    QVERIFY(!env.Find<QPushButton>("GoB")->isEnabled());
    QVERIFY(!env.Find<QLineEdit>("IpNumberT")->isReadOnly());
    QRadioButton* find_ip = env.Find<QRadioButton>("FindIpOpt");
    QTest::mouseClick(find_ip, Qt::LeftButton, {}, QPoint(6, find_ip->height() / 2));
    QVERIFY(find_ip->isChecked() && !manual->isChecked());
    QVERIFY(!env.Find<QPushButton>("AddB")->isEnabled());
    QVERIFY(env.Find<QPushButton>("GoB")->isEnabled());
    QVERIFY(env.Find<QLineEdit>("IpNumberT")->isReadOnly());
    QCOMPARE(env.W().Controls().options->Selected(), core::Option::kFindIp);
  }

  void ManyEntriesShowAtOnce() {
    Env env;
    std::vector<std::string> many;
    many.reserve(300000);
    for (int i = 0; i < 300000; ++i)
      many.push_back("10.0.0.1  host" + std::to_string(i) + ".example");
    QElapsedTimer clock;
    clock.start();
    env.Core().Hosts().AppendAll(many);
    QListView* list = env.Find<QListView>("List1");
    list->scrollToBottom();
    QCoreApplication::processEvents();
    QCOMPARE(list->model()->rowCount(), 300003);
    QCOMPARE(list->model()->index(300002, 0).data().toString(),
             QStringLiteral("10.0.0.1  host299999.example"));
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
  }

  // Lines another program appends below what the list shows are within the
  // list's reach at once, moving nothing in sight, and the list shows them
  // wherever it is brought to them: scrolled to its end, a key pressed, the
  // program scrolling to one, the list already showing its end.
  void RowsAppendedBelowTheViewShowWhenNeeded() {
    Env env;
    std::vector<std::string> many;
    for (int i = 0; i < 3000; ++i)
      many.push_back("10.0.0.1  host" + std::to_string(i) + ".example");
    env.Core().Hosts().AppendAll(many);
    auto* list = env.Find<QListView>("List1");
    QScrollBar* bar = list->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 2900);
    const int laid_out = bar->maximum();
    const auto append = [&env](int i) {
      env.Core().Hosts().Append("10.9.0.1  appended" + std::to_string(i) + ".example");
      QCoreApplication::processEvents();
    };
    const auto last = [list] { return list->model()->index(list->model()->rowCount() - 1, 0); };
    const auto shows = [list](const QModelIndex& index) {
      const QRect place = list->visualRect(index);
      return place.isValid() && list->viewport()->rect().contains(place);
    };

    for (int i = 0; i < 5; ++i) append(i);
    QCOMPARE(bar->maximum(), laid_out + 5);
    QCOMPARE(bar->value(), 0);
    QVERIFY(shows(list->model()->index(0, 0)));

    // The user scrolls to the end: the appended rows show.
    bar->setValue(bar->maximum());
    QTRY_VERIFY(shows(last()));

    // Showing the end, the list shows an appended row at once.
    append(5);
    QTRY_COMPARE(bar->maximum(), laid_out + 6);

    // Back at the top: End goes to the last appended row and shows it.
    list->scrollToTop();
    append(6);
    append(7);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(list->currentIndex().row(), last().row());
    QTRY_VERIFY(shows(last()));

    // The program scrolls to an appended row.
    list->scrollToTop();
    append(8);
    list->scrollTo(last());
    QTRY_VERIFY(shows(last()));
    QCOMPARE(last().data().toString(), QStringLiteral("10.9.0.1  appended8.example"));
  }

  // A long list scrolls by whole rows, row n standing n rows below the first;
  // a click picks the row under the mouse wherever the list stands, a click
  // below the last row picks nothing, and the keys move the highlight by a
  // row, a page or to either end, always into sight.
  void LongListPlacesRowsAndMovesByRowsPagesAndEnds() {
    Env env;
    auto* list = env.Find<QListView>("List1");
    auto* site = env.Find<QLineEdit>("SiteAddressT");
    // Below the last row of the short list: the highlight stays, nothing is
    // picked.
    const QPoint below(5, list->viewport()->height() - 2);
    QCOMPARE(list->indexAt(below), QModelIndex());
    env.ClickRow(1);
    site->clear();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
    QCOMPARE(list->currentIndex().row(), 1);
    QVERIFY(site->text().isEmpty());

    std::vector<std::string> many;
    for (int i = 0; i < 1000; ++i)
      many.push_back("10.0.0.1  host" + std::to_string(i) + ".example");
    env.Core().Hosts().AppendAll(many);
    QCoreApplication::processEvents();
    const QAbstractItemModel* model = list->model();
    const int rows = model->rowCount();
    const int height = list->visualRect(model->index(0, 0)).height();
    QVERIFY(height > 0);
    const int page = list->viewport()->height() / height;
    QVERIFY(page > 2);
    QScrollBar* bar = list->verticalScrollBar();
    QCOMPARE(bar->maximum(), rows - page);
    QCOMPARE(bar->pageStep(), page);

    bar->setValue(500);
    QCOMPARE(list->visualRect(model->index(503, 0)).top(), 3 * height);
    QCOMPARE(list->indexAt(QPoint(5, 3 * height + 1)).row(), 503);
    env.ClickRow(503);
    QCOMPARE(list->currentIndex().row(), 503);
    QCOMPARE(site->text(), model->index(503, 0).data().toString().section(QLatin1Char(' '), -1));

    const auto shows = [list](int row) {
      const QRect place = list->visualRect(list->model()->index(row, 0));
      return place.isValid() && list->viewport()->rect().contains(place);
    };
    struct Move {
      int from;
      Qt::Key key;
      int to;
    };
    const int last = rows - 1;
    for (const Move& move :
         {Move{503, Qt::Key_Down, 504}, Move{503, Qt::Key_Up, 502},
          Move{503, Qt::Key_PageDown, 503 + page - 1}, Move{503, Qt::Key_PageUp, 503 - (page - 1)},
          Move{503, Qt::Key_Home, 0}, Move{503, Qt::Key_End, last}, Move{503, Qt::Key_Left, 503},
          Move{503, Qt::Key_Right, 503}, Move{0, Qt::Key_Up, 0}, Move{0, Qt::Key_PageUp, 0},
          Move{last, Qt::Key_Down, last}, Move{last - 1, Qt::Key_PageDown, last}}) {
      list->setCurrentIndex(model->index(move.from, 0));
      QTest::keyClick(list, move.key);
      QCOMPARE(list->currentIndex().row(), move.to);
      QVERIFY(list->selectionModel()->isRowSelected(move.to, QModelIndex()));
      QVERIFY(shows(move.to));
    }
  }

  void TextFieldsKeepTheBytesTheyShow() {
    Env env;
    core::TextField* site = env.W().Controls().site;
    const std::string latin1 = "caf\xe9.example";
    site->SetText(latin1);
    QCOMPARE(env.Find<QLineEdit>("SiteAddressT")->text(), QStringLiteral("caf\u00e9.example"));
    QCOMPARE(site->Text(), latin1);
    env.Find<QLineEdit>("SiteAddressT")->setText(QStringLiteral("caf\u00e9.test"));
    QCOMPARE(site->Text(), std::string("caf\xc3\xa9.test"));
    QCOMPARE(EntryListModel::DisplayText("a\tb"), QStringLiteral("a       b"));
  }

  // A loop that yields once a pass sets the site field each pass, far faster
  // than a screen shows: every text is given back at once and the last one
  // shows within a frame; the user's keys go to the text set last; texts set
  // outside such a loop, and an empty text, show at once.
  void SiteFieldShowsTheLastTextOfALoopWithinAFrame() {
    Env env;
    core::TextField* site = env.W().Controls().site;
    auto* edit = env.Find<QLineEdit>("SiteAddressT");
    for (int i = 0; i < 200; ++i) {
      site->SetText("host" + std::to_string(i) + ".example");
      QCOMPARE(site->Text(), "host" + std::to_string(i) + ".example");
      env.program->Loop().Yield();
    }
    QTRY_COMPARE_WITH_TIMEOUT(edit->text(), QStringLiteral("host199.example"),
                              10 * QtTextField::kFrameMs);

    site->SetText("a.example");
    env.program->Loop().Yield();
    site->SetText("b.example");
    QTest::keyClicks(edit, QStringLiteral("x"));
    QCOMPARE(edit->text(), QStringLiteral("b.examplex"));
    QCOMPARE(site->Text(), std::string("b.examplex"));

    site->SetText("c.example");
    QCOMPARE(edit->text(), QStringLiteral("c.example"));
    site->SetText("d.example");
    QCOMPARE(edit->text(), QStringLiteral("d.example"));
    env.program->Loop().Yield();
    site->SetText("");
    QVERIFY(edit->text().isEmpty());
  }

  // Every row takes the size of the last one: a changed entry elsewhere moves
  // nothing, a changed last entry lays the rows out again.
  void ListRowsTakeTheSizeOfTheLastEntry() {
    Env env;
    auto* list = env.Find<QListView>("List1");
    QTest::qWait(100);  // laid out
    const auto row_width = [list] { return list->visualRect(list->model()->index(0, 0)).width(); };
    const int width = row_width();
    const std::string longer = "10.0.0.1  " + std::string(400, 'x') + ".example";
    env.Core().Hosts().Replace(1, longer);
    QCoreApplication::processEvents();
    QCOMPARE(list->model()->index(1, 0).data().toString(), QString::fromStdString(longer));
    QCOMPARE(row_width(), width);
    env.Core().Hosts().Replace(2, longer);
    QTRY_VERIFY(row_width() > width);
  }

  void ProgressRounds() {
    Env env;
    core::ProgressBar* progress = env.W().Controls().progress;
    QProgressBar* bar = env.Find<QProgressBar>("ProBar1");
    progress->SetValue(33.5f);
    QCOMPARE(bar->value(), 34);
    progress->SetValue(99.4f);
    QCOMPARE(bar->value(), 99);
    progress->SetValue(100.0f);
    QCOMPARE(bar->value(), 100);
    progress->SetVisible(true);
    QVERIFY(bar->isVisible());
  }

  void MessageBoxesByValue() {
    struct Case {
      int flags;
      QMessageBox::Icon icon;
      QMessageBox::StandardButtons buttons;
    };
    for (const Case& c : std::initializer_list<Case>{
             {0, QMessageBox::NoIcon, QMessageBox::Ok},
             {16, QMessageBox::Critical, QMessageBox::Ok},
             {4, QMessageBox::NoIcon, QMessageBox::Yes | QMessageBox::No},
             {36, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No},
             {48, QMessageBox::Warning, QMessageBox::Ok},
             {64, QMessageBox::Information, QMessageBox::Ok}}) {
      const auto box = QtMessageBox::Build("one\rtwo ", c.flags, "0", nullptr);
      QCOMPARE(box->icon(), c.icon);
      QCOMPARE(box->standardButtons(), c.buttons);
      QCOMPARE(box->windowTitle(), QStringLiteral("0"));
      QCOMPARE(box->text(), QStringLiteral("one\ntwo "));
      // Escape closes a box with one OK button; a Yes/No box must be answered.
      const bool asks = c.buttons != QMessageBox::Ok;
      box->show();
      QTest::keyClick(box.get(), Qt::Key_Escape);
      QCOMPARE(box->isVisible(), asks);
      if (asks) {
        QVERIFY(!box->close());
        QVERIFY(box->isVisible());
        QVERIFY(!box->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        box->button(QMessageBox::Yes)->click();
        QVERIFY(!box->isVisible());
        QCOMPARE(box->clickedButton(), box->button(QMessageBox::Yes));
      }
    }
    QtMessageBox boxes;
    QtMessageBox::AnswerNextForTesting(core::kIdYes);
    QCOMPARE(boxes.Show("q", 4, "Tarvolin"), int{core::kIdYes});
    QCOMPARE(boxes.Show("q", 36, "Tarvolin"), int{core::kIdNo});
    QCOMPARE(boxes.Show("m", 48, "Tarvolin"), int{core::kIdOk});
    QCOMPARE(QtMessageBox::TakeShownForTesting().size(), std::size_t{3});
  }

  void ExitQuestionWaitsForAnAnswer() {
    Env env;
    env.ManualAdd("added.example", "10.0.0.1");
    QtMessageBox::SetRecordingForTesting(false);
    QString asked;
    bool open_after_escape = false;
    bool open_after_close = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      asked = box->text();
      QTest::keyClick(box, Qt::Key_Escape);
      open_after_escape = box->isVisible();
      open_after_close = !box->close() && box->isVisible();
      box->button(QMessageBox::Yes)->click();
    });
    env.Click("exit");
    QtMessageBox::SetRecordingForTesting(true);
    // Broken into lines after blanks, the question's own words.
    QCOMPARE(asked.remove(QLatin1Char('\n')), QLatin1String(kSaveQuestion));
    QVERIFY(open_after_escape);
    QVERIFY(open_after_close);
    // Yes, the one answer given, saved the change.
    QCOMPARE(env.ended, 1);
    QVERIFY(ReadAll(env.Hosts()).find("10.0.0.1  added.example") != std::string::npos);
  }

  void BookmarkFilterShowsHtmAndHtmlFiles() {
    QTemporaryDir dir;
    for (const char* name :
         {"bookmark.htm", "bookmarks.html", "OLD.HTM", "notes.txt", "list.adr", "page.hta"}) {
      WriteAll(dir.filePath(QLatin1String(name)), "x");
    }
    const auto dialog = QtFileDialog::Build(
        "Bookmark (*.htm)|*.htm", dir.filePath(QStringLiteral("bookmark.htm")), nullptr, QString());
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types != nullptr);
    QCOMPARE(types->count(), 1);
    QCOMPARE(types->currentText(), QStringLiteral("Bookmark (*.htm)"));
    dialog->show();
    auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
    QVERIFY(view != nullptr);
    auto shown = [view] {
      QStringList names;
      const QModelIndex root = view->rootIndex();
      for (int i = 0; i < view->model()->rowCount(root); ++i) {
        const QModelIndex item = view->model()->index(i, 0, root);
        if (!view->isRowHidden(i) && (item.flags() & Qt::ItemIsEnabled))
          names << item.data().toString();
      }
      names.sort(Qt::CaseInsensitive);
      return names;
    };
    QTRY_COMPARE_WITH_TIMEOUT(shown(), QStringList({"bookmark.htm", "bookmarks.html", "OLD.HTM"}),
                              10000);
    dialog->reject();

    const auto opera = QtFileDialog::Build("Opera HotList (*.adr)|*.adr", QString(), nullptr, {});
    QCOMPARE(opera->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->currentText(),
             QStringLiteral("Opera HotList (*.adr)"));
  }

  void FileDialogFiltersAndName() {
    QCOMPARE(QtFileDialog::NameFilters("Bookmark (*.htm)|*.htm"), QStringList{"Bookmark (*.htm)"});
    QCOMPARE(QtFileDialog::NameFilters("Sound file (*.wav)|*.wav"),
             QStringList{"Sound file (*.wav)"});
    QCOMPARE(QtFileDialog::NameFilters("Pages|*.htm;*.html|All|*.*"),
             QStringList({"Pages (*.htm *.html)", "All (*.*)"}));
    QVERIFY(QtFileDialog::NameFilters("").isEmpty());

    QtFileDialog dialog;
    std::optional<QString> answer = QStringLiteral("/data/first.htm");
    QString offered;
    QtFileDialog::SetChooserForTesting([&](const QtFileDialog::Request& request) {
      offered = request.file_name;
      return answer;
    });
    QVERIFY(dialog.ShowOpen());
    QCOMPARE(dialog.FileName(), std::string("/data/first.htm"));
    answer.reset();
    QVERIFY(!dialog.ShowOpen());
    QCOMPARE(offered, QStringLiteral("/data/first.htm"));
    QCOMPARE(dialog.FileName(), std::string("/data/first.htm"));
    QtFileDialog::SetChooserForTesting({});
  }

  void WaitUntilTurnsTheLoop() {
    QtEventLoop loop;
    bool timer_fired = false;
    QTimer::singleShot(30, [&] { timer_fired = true; });
    loop.WaitUntil([&] { return timer_fired; });
    QVERIFY(timer_fired);
    // Work on another thread that does not wake the loop is still seen.
    std::atomic<bool> done{false};
    std::thread worker([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      done = true;
    });
    loop.WaitUntil([&] { return done.load(); });
    worker.join();
    QVERIFY(done);
  }

  // Last: it runs the application's event loop to its end.
  void ExitEndsTheEventLoop() {
    Env env(false);
    env.ManualAdd("added.example", "10.0.0.1");
    QtMessageBox::AnswerNextForTesting(core::kIdNo);
    QTimer::singleShot(0, &env.W(), [&env] { env.Click("exit"); });
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    safety.start(10000);
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(env.W().isHidden());
    QCOMPARE(QtMessageBox::TakeShownForTesting().size(), std::size_t{1});
    // After the end the frame no longer asks.
    QVERIFY(env.W().close());
    QVERIFY(QtMessageBox::TakeShownForTesting().empty());
  }
};

}  // namespace
}  // namespace tarvolin::ui

QTEST_MAIN(tarvolin::ui::MainWindowTest)
#include "main_window_test.moc"
