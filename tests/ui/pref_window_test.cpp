// The Preferences window on the offscreen platform: its controls, the
// start-up fill, the edits, Save, and Exit or the frame close.
#include "ui/pref_window.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/fakes.h"
#include "ui/preferences_provider.h"
#include "ui/twips.h"

namespace tarvolin::ui {
namespace {

using tarvolin::testing::FakeEventLoop;
using tarvolin::testing::FakeFileDialog;
using tarvolin::testing::FakeMessageBox;
using tarvolin::testing::FakeSound;

// The exact question Exit asks while the preferences are unsaved, compared whole, including the
// space before the question mark and the trailing space, so any change to the window's wording
// must be repeated here.
const char* const kQuestion =
    "You have not saved your preferences yet, do you wish to save them now ? ";

// While it lives, this thread is refused what the permissions refuse, also
// as root: without the capabilities that pass over them.
class PermissionsApply {
 public:
  // Reads the thread's capability sets into saved_, then writes back a copy whose effective set
  // lacks the two DAC override capabilities, so file mode bits bind even for root; only word 0
  // changes because both capability numbers are below 32.
  PermissionsApply() {
    syscall(SYS_capget, &header_, saved_);
    __user_cap_data_struct fewer[2] = {saved_[0], saved_[1]};
    fewer[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    syscall(SYS_capset, &header_, fewer);
  }
  // Puts back the sets read at construction; the permitted set was never lowered, so the effective
  // bits may be raised again.
  ~PermissionsApply() { syscall(SYS_capset, &header_, saved_); }
  // Copying is deleted so that exactly one destructor restores the saved sets.
  PermissionsApply(const PermissionsApply&) = delete;
  PermissionsApply& operator=(const PermissionsApply&) = delete;

 private:
  // Version 3 uses two data structs for the capability bits; pid 0 names the calling thread.
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
};

// A provider as the main window holds it, over pre-answered fakes.
struct Env {
  QTemporaryDir dir;
  // The provider is handed the same file spelled with a backslash (see its first callback), while
  // the tests read, write and check existence through this slash path; every INI check here relies
  // on the two naming one file.
  std::string native_ini = dir.path().toStdString() + "/tarvolin.ini";
  FakeMessageBox messages;
  FakeEventLoop loop;
  FakeSound sound;
  // Counts calls of the provider's second callback; each Exit or frame close in these tests is
  // expected to make exactly one.
  int mains_shown = 0;
  // Each dialog the factory makes gets a copy of this queue, so a test must fill it before the
  // window that browses is created.
  std::deque<std::optional<std::string>> choices;
  // Points into a dialog owned by whoever took the unique_ptr, so it is only usable while that
  // window lives.
  FakeFileDialog* dialog = nullptr;  // the current window's ComD1
  // Declared after every member it captures or refers to, so those are built before it and
  // destroyed after it.
  PreferencesProvider provider{[this] { return dir.path().toStdString() + "\\tarvolin.ini"; },
                               [this] { ++mains_shown; },
                               messages,
                               loop,
                               sound,
                               [this](QWidget*) {
                                 // Records the new dialog in dialog before handing ownership away,
                                 // so tests can inspect its filter later.
                                 auto made = std::make_unique<FakeFileDialog>();
                                 made->choices = choices;
                                 dialog = made.get();
                                 return made;
                               }};

  // Binary mode writes the text byte for byte and truncates any earlier content.
  void WriteIni(const std::string& text) { std::ofstream(native_ini, std::ios::binary) << text; }
  // Returns the whole file as raw bytes, or an empty string when it cannot be opened.
  std::string ReadIni() const {
    std::ifstream in(native_ini, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Aborts with a message instead of dereferencing null when the provider holds no window, as
  // after Exit until the next show or read.
  PrefWindow& W() {
    PrefWindow* w = provider.Window();
    if (w == nullptr) qFatal("no Preferences window");
    return *w;
  }
  template <typename T>
  T* Find(const char* name) {
    // findChild searches all descendants, so controls inside frame2 are found as well as those
    // placed directly on the window.
    T* child = W().findChild<T*>(QString::fromLatin1(name));
    if (child == nullptr) qFatal("no control %s", name);
    return child;
  }
  // Runs the deletions the window's unload left for the event loop.
  static void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  // True only when all four sound controls match on, so one call checks both the enabled and the
  // disabled state.
  bool SoundControlsEnabled(bool on) {
    return Find<QLineEdit>("SoundFileT")->isEnabled() == on &&
           Find<QPushButton>("BrowseB")->isEnabled() == on &&
           Find<QLabel>("Label1")->isEnabled() == on &&
           Find<QPushButton>("Test")->isEnabled() == on;
  }
};

}  // namespace

// Every slot builds its own Env, so no window, file or fake answer carries over between tests.
class PrefWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Without an INI file, Load creates the window hidden with the defaults and writes nothing.
  void startUpWithoutIniFileFillsAHiddenWindow() {
    Env env;
    env.provider.Load();
    QVERIFY(env.provider.Window() != nullptr);
    QVERIFY(!env.W().isVisible());
    QVERIFY(env.Find<QRadioButton>("SoundDis")->isChecked());
    QVERIFY(!env.Find<QRadioButton>("SoundEn")->isChecked());
    QVERIFY(!env.Find<QCheckBox>("Flash")->isChecked());
    QCOMPARE(env.Find<QLineEdit>("SoundFileT")->text(), QString());
    QVERIFY(env.SoundControlsEnabled(false));
    QCOMPARE(env.W().Logic().PrefsClean(), true);
    // Load is expected to yield to the event loop exactly once.
    QCOMPARE(env.loop.yields, 1);
    QVERIFY(!QFile::exists(QString::fromStdString(env.native_ini)));
    QVERIFY(!env.provider.SoundEnabled());
    QVERIFY(!env.provider.FlashEnabled());
    QCOMPARE(env.provider.SoundFile(), std::string());
  }

  // The three keys live in the [verify] section; the backslash in the path is kept as written.
  void startUpWithSoundAndFlashOn() {
    Env env;
    env.WriteIni("[verify]\nsndenabled=1\nsoundfile=c:\\ding.wav\nflhenabled=1\n");
    env.provider.Load();
    QVERIFY(env.Find<QRadioButton>("SoundEn")->isChecked());
    QVERIFY(env.Find<QCheckBox>("Flash")->isChecked());
    QCOMPARE(env.Find<QLineEdit>("SoundFileT")->text(), QStringLiteral("c:\\ding.wav"));
    QVERIFY(env.SoundControlsEnabled(true));
    QCOMPARE(env.W().Logic().PrefsClean(), true);
    QVERIFY(env.provider.SoundEnabled());
    QVERIFY(env.provider.FlashEnabled());
    QCOMPARE(env.provider.SoundFile(), std::string("c:\\ding.wav"));
  }

  // All places are given in twips and converted by Twips::ForScreen, so the expectations follow
  // the screen's resolution.
  void controlsHaveTheirNamesCaptionsAndPlaces() {
    Env env;
    env.provider.ShowWindow();
    PrefWindow& w = env.W();
    QVERIFY(w.isVisible());
    QCOMPARE(w.windowTitle(), QStringLiteral("Preferences"));
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    const Twips twips = Twips::ForScreen();
    QCOMPARE(w.size(), QSize(twips.X(3495), twips.Y(2835)));

    auto* frame2 = env.Find<QGroupBox>("frame2");
    QCOMPARE(frame2->title(), QStringLiteral("General settings"));
    QCOMPARE(frame2->geometry(), twips.Rect(0, 0, 3495, 2295));
    struct Expect {
      const char* name;
      QString caption;
      QRect place;
      bool in_frame;
    };
    // One row per control: name, caption, designed place in twips, and whether its parent is
    // frame2 or the window itself; the double space in Flash's caption is compared exactly.
    const Expect expected[] = {
        {"Flash", "Flash Icon when verify  finished", twips.Rect(120, 360, 2655, 195), true},
        {"SoundEn", "Enable verify finished sound", twips.Rect(120, 720, 2895, 195), true},
        {"SoundDis", "Disable verify finished sound", twips.Rect(120, 960, 2895, 195), true},
        {"Label1", "Selected sound", twips.Rect(120, 1320, 1215, 255), true},
        {"SoundFileT", "", twips.Rect(120, 1560, 2415, 285), true},
        {"BrowseB", "&Browse", twips.Rect(2640, 1560, 735, 255), true},
        {"Test", "&Test", twips.Rect(2640, 1920, 735, 255), true},
        {"SaveB", "&Save", twips.Rect(0, 2400, 975, 375), false},
        {"ExitB", "&Exit", twips.Rect(1200, 2400, 855, 375), false},
    };
    // Every caption shows whole in the window's one font: a control whose
    // caption is wider than its designed place grows to the right, within the
    // frame's inner edge (where Browse and Test end).
    const int inner_right = twips.X(3495 - 120);
    // Top-left and height must match exactly and width may only grow; for example inner_right is
    // twips.X(3375), where Browse and Test end (2640 + 735), so a grown control must stop left of
    // it.
    for (const auto& e : expected) {
      QWidget* control = env.Find<QWidget>(e.name);
      QString caption;
      if (auto* b = qobject_cast<QAbstractButton*>(control)) caption = b->text();
      if (auto* l = qobject_cast<QLabel*>(control)) caption = l->text();
      if (auto* t = qobject_cast<QLineEdit*>(control)) caption = t->text();
      QCOMPARE(caption, e.caption);
      QCOMPARE(control->font(), w.font());
      QCOMPARE(control->parentWidget(), e.in_frame ? static_cast<QWidget*>(frame2) : &w);
      const QRect place = control->geometry();
      QCOMPARE(place.topLeft(), e.place.topLeft());
      QCOMPARE(place.height(), e.place.height());
      QVERIFY2(place.width() >= e.place.width(), e.name);
      QVERIFY2(place.width() == e.place.width() || place.right() < inner_right, e.name);
      // Push buttons are left out of the size hint check; other captioned controls must be wide
      // enough for their caption.
      if (!caption.isEmpty() && !qobject_cast<QPushButton*>(control)) {
        QVERIFY2(control->sizeHint().width() <= place.width(), e.name);
      }
    }
    // One 8-point font for the window, which the loop above already required of every control.
    QCOMPARE(w.font().pointSizeF(), 8.0);

    // The Tab order.
    const QStringList order = {"Flash",   "SoundEn", "SoundDis", "SoundFileT",
                               "BrowseB", "SaveB",   "ExitB",    "Test"};
    // Walks the focus chain from Flash for at most 40 steps, keeping only the first visit of each
    // listed name, so frames, the label and other widgets in the chain are ignored; Test is
    // expected last, after ExitB.
    QStringList seen;
    QWidget* at = env.Find<QWidget>("Flash");
    for (int i = 0; i < 40 && seen.size() < order.size(); ++i, at = at->nextInFocusChain()) {
      if (order.contains(at->objectName()) && !seen.contains(at->objectName())) {
        seen << at->objectName();
      }
    }
    QCOMPARE(seen, order);
  }

  // A screen reader names the sound file field by its label.
  void soundFileFieldIsNamedByItsLabel() {
    // Load alone creates the window, so the field can be queried without showing it.
    Env env;
    env.provider.Load();
    QWidget* field = env.Find<QWidget>("SoundFileT");
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(field);
    QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("Selected sound"));
    const auto labels = reader->relations(QAccessible::Label);
    QVERIFY(!labels.isEmpty());
    QCOMPARE(labels[0].first->object(), env.Find<QLabel>("Label1"));
  }

  // Tab and Shift+Tab enter the sound options at the selected one, and the
  // next Tab leaves them.
  void tabEntersTheSoundOptionsAtTheSelectedOne() {
    // With sound disabled, Tab from SoundDis passes over the disabled sound controls to SaveB;
    // with sound enabled it reaches SoundFileT.
    struct Row {
      const char* ini;
      const char* selected;
      const char* after;  // the next control Tab reaches
    };
    for (const Row& row : {Row{"[verify]\nsndenabled=0\n", "SoundDis", "SaveB"},
                           Row{"[verify]\nsndenabled=1\n", "SoundEn", "SoundFileT"}}) {
      Env env;
      env.WriteIni(row.ini);
      env.provider.ShowWindow();
      env.W().activateWindow();
      // Keyboard focus and key clicks need an active window, otherwise focusWidget could be null.
      QVERIFY(QTest::qWaitForWindowActive(&env.W()));
      env.Find<QWidget>("Flash")->setFocus();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget()->objectName(), QLatin1String(row.selected));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget()->objectName(), QLatin1String(row.after));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
      QCOMPARE(QApplication::focusWidget()->objectName(), QLatin1String(row.selected));
      // Moving through the options with Tab neither changes the checked one nor dirties the
      // preferences.
      QVERIFY(env.Find<QRadioButton>(row.selected)->isChecked());
      QCOMPARE(env.W().Logic().PrefsClean(), true);
    }
  }

  // sndenabled is absent here, so sound starts disabled; enabling marks the preferences changed,
  // and disabling again keeps the file name typed in the field.
  void optionsEnableAndDisableTheSoundControls() {
    Env env;
    env.WriteIni("[verify]\nsoundfile=a.wav\n");
    env.provider.ShowWindow();
    env.Find<QRadioButton>("SoundEn")->click();
    QVERIFY(env.SoundControlsEnabled(true));
    QCOMPARE(env.W().Logic().PrefsClean(), false);
    env.Find<QRadioButton>("SoundDis")->click();
    QVERIFY(env.SoundControlsEnabled(false));
    QCOMPARE(env.Find<QLineEdit>("SoundFileT")->text(), QStringLiteral("a.wav"));
  }

  // Starting from no file, Save writes the keys in the order sndenabled, soundfile, flhenabled;
  // the leading space in the typed name makes the value come back quoted.
  void editsSaveTheThreeKeysInOrder() {
    Env env;
    env.provider.ShowWindow();
    env.Find<QRadioButton>("SoundEn")->click();
    env.Find<QCheckBox>("Flash")->click();
    QTest::keyClicks(env.Find<QLineEdit>("SoundFileT"), " c:\\a.wav");
    QCOMPARE(env.W().Logic().PrefsClean(), false);
    env.Find<QPushButton>("SaveB")->click();
    QCOMPARE(env.W().Logic().PrefsClean(), true);
    QCOMPARE(env.ReadIni(),
             std::string("[verify]\nsndenabled=1\nsoundfile=\" c:\\a.wav\"\nflhenabled=1\n"));
    QVERIFY(env.messages.shown.empty());
    // A successful Save shows no message and leaves the window open.
    QVERIFY(env.W().isVisible());
  }

  // A Save into a folder that may not be written says which file and why;
  // the preferences stay unsaved, so Exit asks as before.
  void saveIntoAReadOnlyFolderSaysWhyAndStaysUnsaved() {
    // The folder is made read and execute only; PermissionsApply makes that refusal hold even when
    // the tests run as root.
    Env env;
    env.provider.ShowWindow();
    env.Find<QCheckBox>("Flash")->click();
    const QString folder = env.dir.path();
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    {
      PermissionsApply as_a_user;
      env.Find<QPushButton>("SaveB")->click();
    }
    // Write permission comes back before any check, so a failing check, which returns from the
    // slot, does not leave the folder unwritable when QTemporaryDir removes it.
    QVERIFY(QFile::setPermissions(
        folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QCOMPARE(env.messages.shown.size(), std::size_t{1});
    // The message names the file by its slash path and ends with the system's reason text.
    QCOMPARE(env.messages.shown[0].text, "The preferences could not be saved in the file " +
                                             env.native_ini + ": Permission denied.");
    QCOMPARE(env.messages.shown[0].flags, int(core::kMbOkExclamation));
    QCOMPARE(env.messages.shown[0].title, std::string("Tarvolin"));
    QCOMPARE(env.W().Logic().PrefsClean(), false);
    QVERIFY(!QFile::exists(QString::fromStdString(env.native_ini)));

    // Answering No lets Exit go on, and the main window is shown once.
    env.messages.answers.push_back(core::kIdNo);
    env.Find<QPushButton>("ExitB")->click();
    QCOMPARE(env.messages.shown.size(), std::size_t{2});
    QCOMPARE(env.messages.shown[1].text, std::string(kQuestion));
    QCOMPARE(env.mains_shown, 1);
  }

  // The first Browse takes the queued path and the second gets nullopt, a cancel that leaves the
  // field as it was; Test with the field still empty plays nothing, so played ends with a single
  // entry.
  void browseAndTest() {
    Env env;
    env.choices = {"/sounds/chime.wav", std::nullopt};
    env.WriteIni("[verify]\nsndenabled=1\n");
    env.provider.ShowWindow();
    env.Find<QPushButton>("Test")->click();  // empty field: nothing
    env.Find<QPushButton>("BrowseB")->click();
    QCOMPARE(env.dialog->filter, std::string("Sound file (*.wav)|*.wav"));
    QCOMPARE(env.Find<QLineEdit>("SoundFileT")->text(), QStringLiteral("/sounds/chime.wav"));
    env.Find<QPushButton>("BrowseB")->click();  // cancelled
    QCOMPARE(env.Find<QLineEdit>("SoundFileT")->text(), QStringLiteral("/sounds/chime.wav"));
    QCOMPARE(env.W().Logic().PrefsClean(), false);
    env.Find<QPushButton>("Test")->click();
    QCOMPARE(env.sound.played, std::vector<std::string>{"/sounds/chime.wav"});
  }

  // answer 0 queues no answer, for rows where no question is expected; the saved text keeps
  // flhenabled where the file had it and adds the other two keys after it.
  void exitQuestionAndTheMainWindowBack_data() {
    QTest::addColumn<bool>("change");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("through_frame");
    QTest::addColumn<QString>("ini_after");
    const QString before = "[verify]\nflhenabled=0\n";
    const QString saved = "[verify]\nflhenabled=1\nsndenabled=0\nsoundfile=\n";
    QTest::newRow("clean Exit") << false << 0 << false << before;
    QTest::newRow("Exit, No") << true << int(core::kIdNo) << false << before;
    QTest::newRow("Exit, Yes") << true << int(core::kIdYes) << false << saved;
    QTest::newRow("clean frame close") << false << 0 << true << before;
    QTest::newRow("frame close, No") << true << int(core::kIdNo) << true << before;
    QTest::newRow("frame close, Yes") << true << int(core::kIdYes) << true << saved;
  }

  void exitQuestionAndTheMainWindowBack() {
    QFETCH(bool, change);
    QFETCH(int, answer);
    QFETCH(bool, through_frame);
    QFETCH(QString, ini_after);
    Env env;
    env.WriteIni("[verify]\nflhenabled=0\n");
    env.provider.Load();
    env.provider.ShowWindow();
    if (change) env.Find<QCheckBox>("Flash")->click();
    if (answer != 0) env.messages.answers.push_back(answer);
    QPointer<PrefWindow> old = &env.W();
    if (through_frame) {
      // close() returns false because the close event is refused and the window leaves through the
      // Exit path instead.
      QVERIFY(!old->close());  // the window goes through Exit instead
    } else {
      env.Find<QPushButton>("ExitB")->click();
    }
    if (change) {
      QCOMPARE(env.messages.shown.size(), std::size_t{1});
      QCOMPARE(env.messages.shown[0].text, std::string(kQuestion));
      QCOMPARE(env.messages.shown[0].flags, 4);
      QCOMPARE(env.messages.shown[0].title, std::string("Tarvolin"));
    } else {
      QVERIFY(env.messages.shown.empty());
    }
    QCOMPARE(QString::fromStdString(env.ReadIni()), ini_after);
    QCOMPARE(env.mains_shown, 1);
    // The provider lets go of the window at once, but the object lives on until its deferred
    // deletion runs, which Settle then forces.
    QVERIFY(env.provider.Window() == nullptr);
    QVERIFY(!old->isVisible());
    Env::Settle();
    QVERIFY(old.isNull());

    // The next use makes a new window from the INI file.
    env.provider.ShowWindow();
    // The new window reads the INI again, so Flash is checked only in the rows where Yes saved it.
    QVERIFY(env.W().isVisible());
    QCOMPARE(env.Find<QCheckBox>("Flash")->isChecked(), answer == core::kIdYes);
    QCOMPARE(env.W().Logic().PrefsClean(), true);
  }

  // After Exit, reading a value creates the window again, hidden, as Load does.
  void readingAfterExitCreatesTheWindowHidden() {
    Env env;
    env.WriteIni("[verify]\nsndenabled=1\nflhenabled=1\nsoundfile=caf\xE9.wav\n");
    env.provider.ShowWindow();
    env.Find<QPushButton>("ExitB")->click();
    Env::Settle();
    QVERIFY(env.provider.Window() == nullptr);
    QVERIFY(env.provider.SoundEnabled());
    QVERIFY(env.provider.Window() != nullptr);
    QVERIFY(!env.W().isVisible());
    // Bytes that are not UTF-8 come back as they were read.
    QCOMPARE(env.provider.SoundFile(), std::string("caf\xE9.wav"));
    // Saving writes the non-UTF-8 byte back unchanged.
    env.Find<QPushButton>("SaveB")->click();
    QVERIFY(env.ReadIni().find("soundfile=caf\xE9.wav\n") != std::string::npos);
  }

  // The first yield inside the load shows and closes the window being loaded; the exited flag
  // keeps any later yield from doing it again.
  void exitDuringTheLoadsYieldWaitsForTheLoad() {
    Env env;
    bool exited = false;
    env.loop.on_yield = [&] {
      if (exited) return;
      exited = true;
      env.provider.ShowWindow();  // finds the window being loaded
      env.W().Logic().CloseWindow();
    };
    // The read still yields the default, the main window is shown once, and the provider holds no
    // window afterwards; Settle deletes the closed window before Env is destroyed.
    QVERIFY(!env.provider.SoundEnabled());
    QCOMPARE(env.mains_shown, 1);
    QVERIFY(env.provider.Window() == nullptr);
    Env::Settle();
  }
};

}  // namespace tarvolin::ui

// The moc include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(tarvolin::ui::PrefWindowTest)
#include "pref_window_test.moc"
