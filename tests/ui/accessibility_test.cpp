// What a screen reader finds in the three windows (main, Preferences, Help),
// walked through their accessibility interfaces: each is a window, and every
// visible control under it has a name. A separator needs none, nor a plain
// area that only holds others (a scroll area's viewport); the etched rule
// under the toolbar is drawn by the window and is no object at all.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QListView>
#include <QTest>
#include <QWidget>
#include <string>

#include "tests/support/fakes.h"
#include "tests/support/program_env.h"
#include "ui/help_window.h"
#include "ui/preferences_provider.h"
#include "ui/qt_message_box.h"
#include "ui/twips.h"

namespace tarvolin::ui {
namespace {

// The visible objects under iface, with their role, that have no name.
void Unnamed(QAccessibleInterface* iface, const QString& path, QStringList& found) {
  for (int i = 0; i < iface->childCount(); ++i) {
    QAccessibleInterface* child = iface->child(i);
    if (child == nullptr || child->state().invisible) continue;
    const QString where = path + "/" +
                          (child->object() ? child->object()->objectName() : QString()) + "[" +
                          QString::number(child->role()) + "]";
    const bool needs_name =
        child->role() != QAccessible::Separator && child->role() != QAccessible::Client;
    if (needs_name && child->text(QAccessible::Name).isEmpty()) {
      found << where;
    }
    Unnamed(child, where, found);
  }
}

void ExpectAWindowWithNamedControls(QWidget* window, const QString& title) {
  QVERIFY(window->isVisible());
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(window);
  QVERIFY(iface != nullptr);
  QCOMPARE(iface->role(), QAccessible::Window);
  QCOMPARE(iface->text(QAccessible::Name), title);
  QStringList unnamed;
  Unnamed(iface, window->objectName(), unnamed);
  QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
}

}  // namespace

class AccessibilityTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QtMessageBox::SetRecordingForTesting(true); }

  void EachWindowIsAWindowAndNamesItsControls() {
    std::string hosts = "127.0.0.1  localhost\n";
    for (int i = 0; i < 200; ++i) hosts += "10.0.0.1  site" + std::to_string(i) + ".example\n";
    testing::ProgramEnv env(hosts);  // enough entries for the list to scroll
    ExpectAWindowWithNamedControls(&env.W(), QStringLiteral("Tarvolin V 4.0"));
    const auto name = [](QWidget* widget) {
      return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
    };
    QCOMPARE(name(env.Find<QWidget>("Toolbar1")), QStringLiteral("Toolbar"));
    QCOMPARE(name(env.Find<QWidget>("StatusBar1")), QStringLiteral("Status"));
    // The toolbar holds its buttons and, between their groups, separators.
    QAccessibleInterface* toolbar =
        QAccessible::queryAccessibleInterface(env.Find<QWidget>("Toolbar1"));
    int separators = 0;
    for (int i = 0; i < toolbar->childCount(); ++i) {
      const QAccessible::Role role = toolbar->child(i)->role();
      if (toolbar->child(i)->state().invisible) continue;
      QVERIFY(role == QAccessible::Separator || role == QAccessible::PushButton);
      separators += role == QAccessible::Separator ? 1 : 0;
    }
    QCOMPARE(separators, 3);
    // The rule is still there to see: its two lines across the window.
    const Twips twips = Twips::ForScreen();
    const QImage shown = env.W().grab().toImage();
    for (const int x : {0, shown.width() / 2, shown.width() - 1}) {
      QCOMPARE(shown.pixel(x, twips.Y(480)), env.W().palette().color(QPalette::Dark).rgb());
      QCOMPARE(shown.pixel(x, twips.Y(500)), env.W().palette().color(QPalette::Base).rgb());
    }

    testing::FakeMessageBox messages;
    testing::FakeEventLoop loop;
    testing::FakeSound sound;
    PreferencesProvider preferences([] { return std::string("c:\\windows\\tarvolin.ini"); }, [] {},
                                    messages, loop, sound);
    preferences.ShowWindow();
    ExpectAWindowWithNamedControls(preferences.Window(), QStringLiteral("Preferences"));

    env.W().ToolbarAction(QStringLiteral("help"))->trigger();
    HelpWindow* help = env.program->Shell().Help();
    QVERIFY(help != nullptr);
    ExpectAWindowWithNamedControls(help, QStringLiteral("Tarvolin Help"));
    QCOMPARE(name(help->findChild<QWidget*>(QStringLiteral("HelpText"))), QStringLiteral("Help"));
  }

  // A reader finds the list's entries as its children, each where the list
  // shows it, also when the list has scrolled.
  void AReaderFindsTheListsRowsWhereTheyShow() {
    std::string hosts = "127.0.0.1  localhost\n";
    for (int i = 0; i < 200; ++i) hosts += "10.0.0.1  site" + std::to_string(i) + ".example\n";
    testing::ProgramEnv env(hosts);
    auto* list = env.Find<QListView>("List1");
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
    QVERIFY(iface != nullptr);
    QCOMPARE(iface->role(), QAccessible::List);
    QCOMPARE(iface->childCount(), 201);
    list->scrollTo(list->model()->index(151, 0), QAbstractItemView::PositionAtTop);
    for (const int row : {0, 151, 152}) {
      QAccessibleInterface* cell = iface->child(row);
      QVERIFY(cell != nullptr);
      QCOMPARE(cell->text(QAccessible::Name), list->model()->index(row, 0).data().toString());
      const QRect place = list->visualRect(list->model()->index(row, 0));
      QCOMPARE(cell->rect(), QRect(list->viewport()->mapToGlobal(place.topLeft()), place.size()));
      QCOMPARE(cell->state().invisible, row == 0);
    }
  }
};

}  // namespace tarvolin::ui

QTEST_MAIN(tarvolin::ui::AccessibilityTest)
#include "accessibility_test.moc"
