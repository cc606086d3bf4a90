// The real main window in a process of its own, for the kill tests: it starts
// as the program does (the aside-file recovery and the termination handlers
// first, then the window and its start-up) over the real file system, with
// doubles for the network, the preferences and the sound, and then works
// through the real controls until it is killed.
//
//   fault_harness start          start-up, then end
//   fault_harness save [COUNT]   saves generation after generation of a
//                                200,000-line list (COUNT of them, else until killed)
//   fault_harness save-shared [COUNT]
//                                the same, but before each save another
//                                program's line is appended to the file, so
//                                that every save merges
//   fault_harness verify MS      Verify all, each look-up taking MS milliseconds
//   fault_harness verify-edited MS
//                                the same after an unsaved change of the list:
//                                a Manual add of "10.0.0.99  unsaved.example"
//   fault_harness verify-end exit|close
//                                Verify all over the real resolver, ended half a
//                                second in by the exit key or the window's close
//                                (answered No when it asks); "ending" is told
//                                just before
//   fault_harness save-once [merge] [show] [escape]
//                                adds the entry "10.0.0.99  saved.example" by hand and
//                                saves once, keeping backups in the folder that
//                                TARVOLIN_FAULT_BACKUPS names, if any; merge:
//                                another program's line is appended to the file
//                                first. Every box is told, "box FLAGS TEXT", then
//                                "saved" or "unsaved"; with show the boxes are
//                                shown for real, and each is told as it opens
//                                ("box-open FLAGS TEXT"), until a signal ends the
//                                program; with escape, the Escape key is pressed
//                                as soon as the status bar says that the save
//                                waits ("status TEXT", then "escaped")
//
// It tells what it is doing on its standard output, one line per step:
// "ready N" (N entries read), "saving G", "saved G", "looking-up NAME",
// "verified", "ending", and "told TEXT" for the message that a merge with another
// program's changes was made. Any other message box ends it with code 3 and
// the line "message TEXT".
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/backups.h"
#include "core/main_core.h"
#include "net/net_session.h"
#include "platform/backup_store.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "tests/fault/harness/generations.h"
#include "ui/program.h"
#include "ui/qt_message_box.h"
#include "ui/system_program.h"

namespace {

using namespace tarvolin;

void Report(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

[[noreturn]] void End(int code) {
  std::fflush(stdout);
  _exit(code);
}

// Ends the harness when the program has shown any message box but the one
// that tells of a merge with another program's changes.
void NoMessages() {
  for (const auto& box : ui::QtMessageBox::TakeShownForTesting()) {
    const std::string text = box.text.toStdString();
    if (box.flags == core::kMbOkInformation && text.find("another program") != std::string::npos) {
      Report("told " + text);
      continue;
    }
    Report("message " + text);
    End(3);
  }
}

// A name server that answers every name, each with an address of its own
// and ms milliseconds late; the event loop keeps turning meanwhile, as with
// the real one.
class SlowNetwork : public core::Network {
 public:
  SlowNetwork(core::EventLoop& loop, int ms) : loop_(loop), delay_(ms) {}
  void StartSockets() override {}
  void EndSockets() override {}
  int16_t IsDialUpConnected() override { return -1; }
  void LookUpHost(const std::function<std::string()>& site_text,
                  const std::function<bool()>& /*find_ip*/, core::LookupState& state) override {
    loop_.Yield();
    Report("looking-up " + std::string(core::TrimBlanks(site_text())));
    const auto until = std::chrono::steady_clock::now() + delay_;
    loop_.WaitUntil(
        [this, until] { return abandoned_ || std::chrono::steady_clock::now() >= until; });
    if (abandoned_) {
      state.problem = true;
      return;
    }
    state.problem = false;
    state.ip_number =
        "10.99." + std::to_string(answers_ / 250) + "." + std::to_string(answers_ % 250);
    ++answers_;
    loop_.Yield();
  }
  void AbandonLookups(bool abandon) override { abandoned_ = abandon; }

 private:
  core::EventLoop& loop_;
  std::chrono::milliseconds delay_;
  bool abandoned_ = false;
  int answers_ = 1;
};

class QuietPreferences : public core::Preferences {
 public:
  void Load() override {}
  bool SoundEnabled() override { return false; }
  std::string SoundFile() override { return {}; }
  bool FlashEnabled() override { return false; }
};

class NoSound : public core::Sound {
 public:
  void PlaySync(const std::string&) override {}
};

template <typename W>
W& Control(ui::Program& program, const char* name) {
  W* widget = program.Window().findChild<W*>(QLatin1String(name));
  if (widget == nullptr) {
    Report(std::string("no control ") + name);
    End(2);
  }
  return *widget;
}

// Each generation replaces every line of the one before, as the user's edit;
// with shared, another program appends its line of the generation to the
// file just before the save.
void SaveGenerations(ui::Program& program, long count, bool shared) {
  core::MainCore& core = program.Core();
  long g = core.Hosts().Empty() ? -1 : fault::GenerationOf(core.Hosts().At(0));
  if (g < 0 || core.Hosts().Count() < fault::kGenerationLines) {
    Report("not a generation file");
    End(2);
  }
  const std::string hosts = platform::ToNativePath(core.HostsPath());
  QToolButton& save = Control<QToolButton>(program, "Toolbar1_save");
  for (long done = 0; count < 0 || done < count; ++done) {
    ++g;
    const std::vector<std::string> entries = fault::GenerationEntries(g);
    for (std::size_t i = 0; i < entries.size(); ++i) core.ReplaceEntry(i, entries[i]);
    if (shared) fault::AppendOtherLine(hosts, g);
    Report("saving " + std::to_string(g));
    save.click();
    NoMessages();
    Report("saved " + std::to_string(g));
    QCoreApplication::processEvents();
  }
  End(0);
}

// A Manual add of site with the address ip through the window's controls,
// which leaves the list unsaved; its box is not told.
void ManualAdd(ui::Program& program, const char* site, const char* ip) {
  Control<QRadioButton>(program, "ManualOpt").click();
  Control<QLineEdit>(program, "SiteAddressT").setText(QString::fromLatin1(site));
  Control<QLineEdit>(program, "IpNumberT").setText(QString::fromLatin1(ip));
  Control<QPushButton>(program, "AddB").click();
  ui::QtMessageBox::TakeShownForTesting();
}

void VerifyAll(ui::Program& program, bool edited) {
  if (edited) ManualAdd(program, "unsaved.example", "10.0.0.99");
  Control<QRadioButton>(program, "VerifyAllOpt").click();
  Control<QPushButton>(program, "GoB").click();
  NoMessages();
  Report("verified");
  // Ended meanwhile (a signal): the event loop returns with its code.
  if (!program.Shell().Ended()) End(0);
}

// A box's line: its flags and its text on one line.
std::string BoxLine(int flags, const QString& text) {
  // A box breaks its lines after a blank, which stays at the line's end.
  QString one_line = text;
  one_line.replace(QStringLiteral(" \n"), QStringLiteral(" "));
  one_line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return std::to_string(flags) + " " + one_line.toStdString();
}

int FlagsOf(const QMessageBox& box) {
  switch (box.icon()) {
    case QMessageBox::Critical:
      return core::kMbOkCritical;
    case QMessageBox::Warning:
      return core::kMbOkExclamation;
    case QMessageBox::Information:
      return core::kMbOkInformation;
    default:
      return core::kMbOk;
  }
}

// One save of an added entry, told as save-once says.
void SaveOnce(ui::Program& program, const std::vector<std::string>& options) {
  const auto has = [&options](const char* option) {
    return std::find(options.begin(), options.end(), option) != options.end();
  };
  core::MainCore& core = program.Core();
  const std::string hosts = platform::ToNativePath(core.HostsPath());
  if (has("merge")) fault::AppendOtherLine(hosts, 1);
  ManualAdd(program, "saved.example", "10.0.0.99");
  if (has("show")) {
    ui::QtMessageBox::SetRecordingForTesting(false);
    // Each box as it opens; the box's text as the window lays it out.
    auto* watch = new QTimer(&program.Window());
    QObject::connect(watch, &QTimer::timeout, [] {
      static const QWidget* told = nullptr;
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || box == told) return;
      told = box;
      Report("box-open " + BoxLine(FlagsOf(*box), box->text()));
    });
    watch->start(10);
  }
  if (has("escape")) {
    auto* status = program.Window().findChild<QLabel*>(QStringLiteral("StatusBar1_text"));
    auto* watch = new QTimer(&program.Window());
    QObject::connect(watch, &QTimer::timeout, [&program, status, watch] {
      if (status == nullptr || !status->isVisible()) return;
      // The window's keys reach it while it is the active one.
      if (!program.Window().isActiveWindow()) {
        program.Window().activateWindow();
        return;
      }
      watch->stop();
      Report("status " + status->text().toStdString());
      QWidget* focus = QApplication::focusWidget();
      QTest::keyClick(focus != nullptr ? focus : &program.Window(), Qt::Key_Escape);
      Report("escaped");
    });
    watch->start(10);
  }
  Control<QToolButton>(program, "Toolbar1_save").click();
  for (const auto& box : ui::QtMessageBox::TakeShownForTesting()) {
    Report("box " + BoxLine(box.flags, box.text));
  }
  Report(core.Saved() == 0 ? "saved" : "unsaved");
  // Ended meanwhile (a signal): the event loop returns with its code.
  if (!program.Shell().Ended()) End(0);
}

}  // namespace

// Verify all ended half a second in by the exit key or the window's close;
// the process must then end at once.
void VerifyThenEnd(ui::Program& program, const std::string& how) {
  QTimer::singleShot(500, [&program, how] {
    Report("ending");
    if (how == "close") {
      program.Window().close();
    } else {
      Control<QToolButton>(program, "Toolbar1_exit").click();
    }
  });
  Control<QRadioButton>(program, "VerifyAllOpt").click();
  Control<QPushButton>(program, "GoB").click();
  Report("verified");
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(
        "usage: fault_harness start | save [COUNT] | verify MS | verify-edited MS | "
        "verify-end exit|close | save-once [merge] [show] [escape]\n",
        stderr);
    return 2;
  }
  const std::string mode = argv[1];
  const long number = argc > 2 ? std::atol(argv[2]) : -1;
  const bool timed = mode == "verify" || mode == "verify-edited";

  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  ui::GuardAsideHostsFile();
  ui::QtMessageBox::SetRecordingForTesting(true);

  platform::PosixFileSystem files;
  QuietPreferences preferences;
  NoSound sound;
  ui::Program program(false);
  SlowNetwork slow(program.Loop(), timed ? static_cast<int>(number) : 0);
  net::NetSession real(program.Loop(), program.Messages());
  core::Network& network = mode == "verify-end" ? static_cast<core::Network&>(real) : slow;
  // Backups only in a folder the test names.
  const char* backups_folder = std::getenv("TARVOLIN_FAULT_BACKUPS");
  platform::GzipBackupStore backup_store(backups_folder != nullptr ? backups_folder : "");
  core::Backups backups(backup_store);
  program.CreateCore({.files = &files,
                      .network = &network,
                      .preferences = &preferences,
                      .sound = &sound,
                      .backups = backups_folder != nullptr ? &backups : nullptr});
  // Signals and a lost display end it as they end the program.
  ui::EndGuard end_guard(program);
  program.Start();
  NoMessages();
  Report("ready " + std::to_string(program.Core().Hosts().Count()));

  QTimer::singleShot(0, [&] {
    if (mode == "save") SaveGenerations(program, number, false);
    if (mode == "save-shared") SaveGenerations(program, number, true);
    if (mode == "verify") VerifyAll(program, false);
    if (mode == "verify-edited") VerifyAll(program, true);
    if (mode == "verify-end") VerifyThenEnd(program, argc > 2 ? argv[2] : "exit");
    if (mode == "save-once") SaveOnce(program, std::vector<std::string>(argv + 2, argv + argc));
    // The event loop returns once the program has ended.
    if (!program.Shell().Ended()) End(0);
  });
  const int code = QApplication::exec();
  Report("ended " + std::to_string(code));
  End(code);
}
