// The main window on a real X display (Xvfb): what it puts on the screen.
// The screen's own pixels are read back, so this checks that the controls
// were really drawn where the layout puts them.
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <memory>

#include "platform/files.h"
#include "tests/support/fakes.h"
#include "ui/program.h"
#include "ui/qt_message_box.h"

namespace tarvolin::ui {
namespace {

using tarvolin::testing::FakeNetwork;
using tarvolin::testing::FakePreferences;
using tarvolin::testing::FakeSound;

int Distance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
         std::abs(qBlue(a) - qBlue(b));
}

class MainWindowXcbTest : public QObject {
  Q_OBJECT

 private slots:
  void WindowDrawsItsControls() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QtMessageBox::SetRecordingForTesting(true);
    QTemporaryDir windows;
    qputenv("TARVOLIN_WINDOWS_DIR", windows.path().toLocal8Bit());
    std::ofstream(windows.filePath(QStringLiteral("hosts")).toStdString())
        << "127.0.0.1 localhost\n192.0.2.10  www.example.com\n";

    platform::PosixFileSystem files;
    FakePreferences preferences;
    FakeSound sound;
    Program program(false);
    FakeNetwork network(program.Loop(), program.Messages());
    int ended = 0;
    program.Shell().SetEnder([&ended] { ++ended; });
    program.CreateCore(
        {.files = &files, .network = &network, .preferences = &preferences, .sound = &sound});
    program.Start();
    Main& window = program.Window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(300);

    const QImage shot =
        window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(!shot.isNull());
    const qreal scale = shot.width() / qreal(window.width());
    auto at = [&](QWidget* w, QPoint p) {
      const QPoint in_window = w->mapTo(&window, p);
      return shot.pixel(int(in_window.x() * scale), int(in_window.y() * scale));
    };
    const QRgb background = window.palette().color(QPalette::Window).rgb();

    // Frame2 holds drawn controls: many colours, much of it not background.
    auto* frame2 = window.findChild<QGroupBox*>(QStringLiteral("Frame2"));
    QSet<QRgb> colours;
    int marked = 0;
    for (int y = 0; y < frame2->height(); ++y) {
      for (int x = 0; x < frame2->width(); ++x) {
        const QRgb pixel = at(frame2, QPoint(x, y));
        colours.insert(pixel);
        if (Distance(pixel, background) > 60) ++marked;
      }
    }
    QVERIFY2(colours.size() >= 8, qPrintable(QString::number(colours.size())));
    QVERIFY2(marked > frame2->width() * frame2->height() / 10, qPrintable(QString::number(marked)));

    // The site field is filled with the tooltip background.
    auto* site = window.findChild<QLineEdit*>(QStringLiteral("SiteAddressT"));
    const QRgb tooltip = site->palette().color(QPalette::Base).rgb();
    QVERIFY(Distance(at(site, site->rect().center()), tooltip) < 30);

    // Go shows its caption: dark pixels in its middle.
    auto* go = window.findChild<QPushButton*>(QStringLiteral("GoB"));
    int dark = 0;
    for (int x = 0; x < go->width(); ++x) {
      if (qGray(at(go, QPoint(x, go->height() / 2))) < 100) ++dark;
    }
    QVERIFY(dark > 0);

    // The hosts list shows its two entries as text on its first rows.
    auto* list = window.findChild<QListView*>(QStringLiteral("List1"));
    const QRect row = list->visualRect(list->model()->index(1, 0));
    int ink = 0;
    for (int x = row.left(); x < row.left() + 80; ++x) {
      if (qGray(at(list->viewport(), QPoint(x, row.center().y()))) < 128) ++ink;
    }
    QVERIFY(ink > 0);
    QCOMPARE(ended, 0);
  }
};

}  // namespace
}  // namespace tarvolin::ui

QTEST_MAIN(tarvolin::ui::MainWindowXcbTest)
#include "main_window_xcb_test.moc"
