// The main window under a real window manager with a system tray: icewm on a
// virtual X display (Xvfb). The window manager's view of the windows is read
// back with xprop.
#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <memory>

#include "platform/files.h"
#include "tests/support/fakes.h"
#include "tests/support/program_env.h"
#include "ui/program.h"
#include "ui/qt_message_box.h"
#include "ui/qt_tray_icon.h"

namespace tarvolin::ui {
namespace {

// What xprop prints for a property of a window ("-root" for the root).
QString Property(const QStringList& window, const char* name) {
  QProcess xprop;
  xprop.start(QStringLiteral("xprop"), QStringList(window) << QLatin1String(name));
  if (!xprop.waitForFinished(10000)) return {};
  return QString::fromLocal8Bit(xprop.readAllStandardOutput()).trimmed();
}

QStringList Of(const QWidget& window) {
  return {QStringLiteral("-id"), QString::number(window.winId())};
}

// The window ids a root property lists, in its order.
QList<WId> Windows(const char* name) {
  QList<WId> ids;
  static const QRegularExpression kId(QStringLiteral("0x[0-9a-f]+"));
  const QString text = Property({QStringLiteral("-root")}, name);
  const QString list = text.section(QLatin1Char('#'), 1);
  for (auto match = kId.globalMatch(list); match.hasNext();) {
    ids << match.next().captured().toULongLong(nullptr, 16);
  }
  return ids;
}

bool SkipsTaskbar(const QWidget& window) {
  return Property(Of(window), "_NET_WM_STATE")
      .contains(QLatin1String("_NET_WM_STATE_SKIP_TASKBAR"));
}

// The program over a temporary Windows directory, started and shown.
struct Env : tarvolin::testing::ProgramEnv {
  explicit Env(bool tray) : ProgramEnv("127.0.0.1 localhost\n", tray) {}
};

class TaskbarXcbTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QtMessageBox::SetRecordingForTesting(true);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home_.path());
    wm_.setProcessEnvironment(environment);
    wm_.setProgram(QStringLiteral("icewm"));
    wm_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    wm_.setStandardOutputFile(QProcess::nullDevice());
    wm_.start();
    QVERIFY2(wm_.waitForStarted(), "icewm did not start (scripts/deps.sh installs it)");
    // The window manager runs, and its taskbar holds a system tray.
    QTRY_VERIFY_WITH_TIMEOUT(
        Property({QStringLiteral("-root")}, "_NET_SUPPORTING_WM_CHECK").contains(QLatin1Char('#')),
        20000);
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 20000);
  }

  void cleanupTestCase() {
    wm_.terminate();
    if (!wm_.waitForFinished(5000)) wm_.kill();
  }

  void NoTaskbarButtonWhereATrayExists() {
    Env env(QSystemTrayIcon::isSystemTrayAvailable());
    Main& window = env.W();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(Property(Of(window), "WM_STATE").contains(QLatin1String("Normal")));
    QVERIFY(SkipsTaskbar(window));
    // An ordinary window, which the window manager lets the user minimize.
    QVERIFY(Property(Of(window), "_NET_WM_WINDOW_TYPE")
                .contains(QLatin1String("_NET_WM_WINDOW_TYPE_NORMAL")));

    // Hidden for the Preferences window and shown again: still no button.
    window.ToolbarAction(QStringLiteral("pref"))->trigger();
    QTRY_VERIFY(!Property(Of(window), "WM_STATE").contains(QLatin1String("Normal")));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(Property(Of(window), "WM_STATE").contains(QLatin1String("Normal")));
    QVERIFY(SkipsTaskbar(window));

    // Minimized, then brought back by the tray icon: still no button.
    window.showMinimized();
    QTRY_VERIFY(Property(Of(window), "WM_STATE").contains(QLatin1String("Iconic")));
    emit window.Tray().Icon()->activated(QSystemTrayIcon::Trigger);
    QTRY_VERIFY(Property(Of(window), "WM_STATE").contains(QLatin1String("Normal")));
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(SkipsTaskbar(window));
  }

  void TaskbarButtonWithoutATray() {
    Env env(false);
    QVERIFY(QTest::qWaitForWindowExposed(&env.W()));
    QTRY_VERIFY(Property(Of(env.W()), "WM_STATE").contains(QLatin1String("Normal")));
    QVERIFY(!SkipsTaskbar(env.W()));
  }

  void TrayClickLeavesTheWindowsAsTheyAre() {
    Env env(true);
    Main& window = env.W();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.ToolbarAction(QStringLiteral("help"))->trigger();
    QWidget* help = env.program->Shell().Help();
    QVERIFY(help != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(help));
    QTRY_COMPARE(Windows("_NET_ACTIVE_WINDOW"), QList<WId>{help->winId()});
    auto above = [&] {
      const QList<WId> stack = Windows("_NET_CLIENT_LIST_STACKING");  // bottom to top
      return stack.indexOf(help->winId()) > stack.indexOf(window.winId()) &&
             stack.contains(window.winId());
    };
    QVERIFY(above());

    emit window.Tray().Icon()->activated(QSystemTrayIcon::Trigger);
    QTest::qWait(500);
    QCOMPARE(Windows("_NET_ACTIVE_WINDOW"), QList<WId>{help->winId()});
    QVERIFY(above());
  }

 private:
  QTemporaryDir home_;
  QProcess wm_;
};

}  // namespace
}  // namespace tarvolin::ui

QTEST_MAIN(tarvolin::ui::TaskbarXcbTest)
#include "taskbar_xcb_test.moc"
