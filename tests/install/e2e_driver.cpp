// The installed program as a user works it, for the end-to-end polkit test:
// the same program as "tarvolin" (the window, the core, the real file system
// that asks for rights, the real resolver and preferences), started the same
// way, and worked through its real controls on the offscreen platform. Copied
// beside the installed program, it finds the installed helper as the program
// does.
//
//   tarvolin-e2e add IP SITE   Manual add, the save key, then the Preferences
//                              window's Save with the icon's flash checked
//   tarvolin-e2e exit-yes IP SITE
//                              Manual add, then the exit key answered Yes
//   tarvolin-e2e verify        Verify all
//
// It reports on its standard output, one line each: "ini PATH" (the INI
// file's path), "ready N" (entries read), "message TEXT" for every message
// box in the order shown, "entry TEXT" for every entry of the list at the
// end, "open" or "ended" (whether the program is still open), and "done".
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <string>

#include "core/main_core.h"
#include "ui/program.h"
#include "ui/qt_message_box.h"
#include "ui/system_program.h"

namespace {

using namespace tarvolin;

void Report(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void ReportMessages() {
  for (const auto& shown : ui::QtMessageBox::TakeShownForTesting()) {
    QString text = shown.text;
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    Report("message " + text.toStdString());
  }
}

template <typename W>
W& Control(ui::Program& program, const char* name) {
  W* widget = program.Window().findChild<W*>(QLatin1String(name));
  if (widget == nullptr) {
    Report(std::string("no control ") + name);
    std::fflush(stdout);
    _exit(2);
  }
  return *widget;
}

void ManualAdd(ui::Program& program, const char* ip, const char* site) {
  Control<QRadioButton>(program, "ManualOpt").click();
  Control<QLineEdit>(program, "SiteAddressT").setText(QString::fromUtf8(site));
  Control<QLineEdit>(program, "IpNumberT").setText(QString::fromUtf8(ip));
  Control<QPushButton>(program, "AddB").click();
}

// The Preferences window's Save with the icon's flash checked: the first
// save of the settings.
void SavePreferences(ui::Program& program) {
  Control<QToolButton>(program, "Toolbar1_pref").click();
  QWidget* pref = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QLatin1String("Pref") && widget->isVisible()) pref = widget;
  }
  QCheckBox* flash = pref ? pref->findChild<QCheckBox*>(QStringLiteral("Flash")) : nullptr;
  QPushButton* save = pref ? pref->findChild<QPushButton*>(QStringLiteral("SaveB")) : nullptr;
  if (flash == nullptr || save == nullptr) {
    Report("no Preferences window");
    _exit(2);
  }
  flash->setChecked(true);
  save->click();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const bool adds = mode == "add" || mode == "exit-yes";
  if (!(adds && argc == 4) && !(mode == "verify" && argc == 2)) {
    std::fputs("usage: tarvolin-e2e add IP SITE | exit-yes IP SITE | verify\n", stderr);
    return 2;
  }

  ui::HostsReadAhead hosts_ahead;
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  ui::GuardAsideHostsFile();
  ui::QtMessageBox::SetRecordingForTesting(true);

  ui::SystemProgram tarvolin(hosts_ahead);
  ui::Program& program = tarvolin.Get();
  program.Start();
  Report("ini " + program.Core().IniPath());
  Report("ready " + std::to_string(program.Core().Hosts().Count()));
  ReportMessages();

  QTimer::singleShot(0, [&] {
    if (mode == "add") {
      ManualAdd(program, argv[2], argv[3]);
      Control<QToolButton>(program, "Toolbar1_save").click();
      SavePreferences(program);
    } else if (mode == "exit-yes") {
      ManualAdd(program, argv[2], argv[3]);
      ui::QtMessageBox::AnswerNextForTesting(core::kIdYes);
      Control<QToolButton>(program, "Toolbar1_exit").click();
    } else {
      Control<QRadioButton>(program, "VerifyAllOpt").click();
      Control<QPushButton>(program, "GoB").click();
    }
    ReportMessages();
    const core::EntryList& hosts = program.Core().Hosts();
    for (std::size_t i = 0; i < hosts.Count(); ++i) Report("entry " + hosts.At(i));
    Report(program.Shell().Ended() ? "ended" : "open");
    Report("done");
    std::fflush(stdout);
    _exit(0);
  });
  return QApplication::exec();
}
