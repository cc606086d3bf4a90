// The program's list follows the hosts file when another program changes it
// (appended to, or replaced by a rename), while the list holds no change of
// its own; on the offscreen platform over real files.
#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "tests/support/fakes.h"
#include "tests/support/program_env.h"
#include "ui/program.h"
#include "ui/qt_message_box.h"

namespace tarvolin::ui {
namespace {

void WriteAll(const QString& path, const std::string& bytes) {
  std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << bytes;
}

class HostsWatcherTest : public QObject {
  Q_OBJECT

 private:
  struct Env : tarvolin::testing::ProgramEnv {
    Env() : ProgramEnv("127.0.0.1 localhost\n") {}
    // The rows List1 shows, trimmed.
    QStringList Rows() {
      QStringList rows;
      for (const QString& row : List1Rows()) rows << row.trimmed();
      return rows;
    }
  };

 private slots:
  void init() { QtMessageBox::SetRecordingForTesting(true); }
  void cleanup() {
    QtMessageBox::TakeShownForTesting();
    QtMessageBox::SetRecordingForTesting(false);
  }

  void followsAnAppendAndAReplaceByRename() {
    Env env;
    QCOMPARE(env.Rows(), QStringList{QStringLiteral("127.0.0.1 localhost")});

    std::ofstream(env.Hosts().toStdString(), std::ios::binary | std::ios::app)
        << "10.8.0.1 vpn.internal\n";
    QTRY_COMPARE_WITH_TIMEOUT(env.Rows().size(), 2, 2000);
    QCOMPARE(env.Rows().at(1), QStringLiteral("10.8.0.1 vpn.internal"));

    // An editor writes a new file and renames it over the old one, twice:
    // the second change is seen too.
    for (const char* line : {"172.17.0.2 container.test", "172.17.0.3 second.test"}) {
      const QString temp = env.windows.filePath(QStringLiteral("hosts.new"));
      WriteAll(temp, std::string("127.0.0.1 localhost\n") + line + "\n");
      QVERIFY(QFile::remove(env.Hosts()) || true);
      QVERIFY(QDir().rename(temp, env.Hosts()));
      QTRY_COMPARE_WITH_TIMEOUT(env.Rows().size(), 2, 2000);
      QTRY_COMPARE_WITH_TIMEOUT(env.Rows().at(1), QString::fromLatin1(line), 2000);
    }
    QVERIFY(QtMessageBox::TakeShownForTesting().empty());
  }

  // Another program appends a line every 100 ms, more often than the file
  // settles: the list still follows it within about a second of its first
  // change, and again while it goes on.
  void followsAWriterThatNeverPauses() {
    Env env;
    using Clock = std::chrono::steady_clock;
    constexpr int kLines = 30;
    std::atomic<bool> started{false};
    std::atomic<bool> writing{true};
    Clock::time_point first;
    std::thread writer([&] {
      for (int i = 0; i < kLines; ++i) {
        std::ofstream(env.Hosts().toStdString(), std::ios::binary | std::ios::app)
            << "10.9.0." << i << " writer" << i << ".test\n";
        if (i == 0) {
          first = Clock::now();
          started = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      writing = false;
    });
    // When the list grew, in ms since the first append, while the writer ran.
    std::vector<long long> grew;
    qsizetype rows = env.Rows().size();
    while (writing) {
      QTest::qWait(10);
      const qsizetype now = env.Rows().size();
      if (now != rows && started && writing) {
        grew.push_back(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - first).count());
      }
      rows = now;
    }
    writer.join();
    QVERIFY2(grew.size() >= 2, "the list did not follow while the writer kept writing");
    // A second and some leeway for a loaded machine.
    QVERIFY2(grew.front() <= 1500, qPrintable(QString::number(grew.front())));
    QTRY_COMPARE_WITH_TIMEOUT(env.Rows().size(), kLines + 1, 2000);
    QCOMPARE(env.Rows().last(), QStringLiteral("10.9.0.29 writer29.test"));
  }

  void keepsTheUsersUnsavedChange() {
    Env env;
    // A manual add: the list now holds a change of the user's.
    auto* manual = env.program->Window().findChild<QWidget*>(QStringLiteral("ManualOpt"));
    QVERIFY(manual != nullptr);
    QTest::mouseClick(manual, Qt::LeftButton);
    env.program->Window()
        .findChild<QLineEdit*>(QStringLiteral("SiteAddressT"))
        ->setText(QStringLiteral("mine.test"));
    env.program->Window()
        .findChild<QLineEdit*>(QStringLiteral("IpNumberT"))
        ->setText(QStringLiteral("10.0.0.9"));
    env.program->Core().AddToList();
    QCOMPARE(env.Rows().size(), 2);

    WriteAll(env.Hosts(), "127.0.0.1 localhost\n10.8.0.1 vpn.internal\n");
    QTest::qWait(HostsWatcher::kSettleMs * 3);
    QCOMPARE(env.Rows(), (QStringList{QStringLiteral("127.0.0.1 localhost"),
                                      QStringLiteral("10.0.0.9  mine.test")}));
  }
};

}  // namespace
}  // namespace tarvolin::ui

QTEST_MAIN(tarvolin::ui::HostsWatcherTest)
#include "hosts_watcher_test.moc"
