// The real main window against the real resolver, inside the test bed
// (tests/netbed/run-in-bed.sh, whose name server answers from
// tests/netbed/data/names.txt): Find Ip, then Add, writes the looked-up
// address into the hosts file in a temporary Windows directory. Outside the
// bed the test skips itself: a real look-up would reach this machine's
// resolver.
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "net/net_session.h"
#include "platform/files.h"
#include "tests/netbed/bed.h"
#include "tests/support/fakes.h"
#include "ui/program.h"
#include "ui/qt_message_box.h"

namespace tarvolin::ui {
namespace {

using tarvolin::testing::FakePreferences;
using tarvolin::testing::FakeSound;

// Reads the whole file as raw bytes, so the CRLF line ends the checks below look for reach them
// unchanged; a file that cannot be opened gives an empty string.
std::string ReadAll(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RealResolverTest : public QObject {
  Q_OBJECT

 private slots:
  // Skipping here skips every test of the class, and it happens before any message box is
  // recorded; with recording on, a box's text can be read back by the test instead of a modal
  // dialog stopping the run.
  void initTestCase() {
    if (!netbed::InsideBed()) QSKIP("runs only inside the real-resolver test bed (run-in-bed.sh)");
    QtMessageBox::SetRecordingForTesting(true);
  }

  void FindIpThenAddWritesTheNameServersAddress() {
    QTemporaryDir windows;
    QVERIFY(windows.isValid());
    // Points TARVOLIN_WINDOWS_DIR at the temporary directory whose hosts file the test checks at
    // the end; QTemporaryDir removes the directory and its contents when the test returns.
    qputenv("TARVOLIN_WINDOWS_DIR", windows.path().toLocal8Bit());
    const QString hosts = windows.filePath(QStringLiteral("hosts"));
    // Seeds the hosts file with one CRLF-ended line, which the final checks expect to find still
    // at the start, before the added line.
    std::ofstream(hosts.toStdString(), std::ios::binary) << "127.0.0.1  localhost\r\n";

    platform::PosixFileSystem files;
    FakePreferences preferences;
    FakeSound sound;
    Program program(true);
    net::NetSession network(program.Loop(), program.Messages());
    // Counts calls of the shell's ender; it must still be zero at the end, so neither the look-up
    // nor the Add asked the program to end.
    int ended = 0;
    program.Shell().SetEnder([&ended] { ++ended; });
    program.CreateCore(
        {.files = &files, .network = &network, .preferences = &preferences, .sound = &sound});
    program.Start();
    QVERIFY(program.Window().isVisible());

    // Controls are found by object name: a renamed widget makes findChild return null and the
    // check below fails.
    auto* find_ip = program.Window().findChild<QRadioButton*>(QStringLiteral("FindIpOpt"));
    auto* site = program.Window().findChild<QLineEdit*>(QStringLiteral("SiteAddressT"));
    auto* ip = program.Window().findChild<QLineEdit*>(QStringLiteral("IpNumberT"));
    auto* go = program.Window().findChild<QPushButton*>(QStringLiteral("GoB"));
    auto* add = program.Window().findChild<QPushButton*>(QStringLiteral("AddB"));
    QVERIFY(find_ip && site && ip && go && add);

    // Clicks at x 6, half way down, near the radio button's left edge rather than at the default
    // centre of the widget.
    QTest::mouseClick(find_ip, Qt::LeftButton, {}, QPoint(6, find_ip->height() / 2));
    QVERIFY(find_ip->isChecked());
    QTest::keyClicks(site, QStringLiteral("server-alpha.test"));
    QTest::mouseClick(go, Qt::LeftButton);
    // The look-up has run, the event loop turning meanwhile.
    QCOMPARE(ip->text(), QStringLiteral("10.1.2.3"));
    QVERIFY(add->isEnabled());
    // No box has been shown so far, so the single box expected after Add can only come from Add.
    QVERIFY(QtMessageBox::TakeShownForTesting().empty());

    // Add must show exactly one box, whose text starts with the line it wrote, and must then be
    // disabled.
    QTest::mouseClick(add, Qt::LeftButton);
    const auto shown = QtMessageBox::TakeShownForTesting();
    QCOMPARE(shown.size(), std::size_t{1});
    QVERIFY(shown[0].text.startsWith(QStringLiteral("10.1.2.3  server-alpha.test")));
    QVERIFY(!add->isEnabled());
    const std::string written = ReadAll(hosts);
    // On failure the file's whole content is printed as the message.
    QVERIFY2(written.starts_with("127.0.0.1  localhost"), written.c_str());
    QVERIFY2(written.ends_with("\r\n10.1.2.3  server-alpha.test\r\n"), written.c_str());
    // The expected value is written as int16_t because QCOMPARE needs both sides to be of one
    // type.
    QCOMPARE(program.Core().Saved(), int16_t{0});
    QCOMPARE(ended, 0);
  }
};

}  // namespace
}  // namespace tarvolin::ui

// QTEST_MAIN supplies main and the application object; the moc include gives the slots their
// meta-object code, since the class is declared in this .cpp.
QTEST_MAIN(tarvolin::ui::RealResolverTest)
#include "real_resolver_test.moc"
