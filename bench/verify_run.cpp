// Verify all as the program runs it: the real socket layer, resolver, files
// and event loop. Meant for the test bed (tests/netbed/run-in-bed.sh), whose
// name server answers from a table after a delay; the hosts file is
// DIR/hosts, c:\windows being DIR.
//
//   bench_verify DIR            the main window's controls stood in for
//   bench_verify --window DIR   the real main window, shown (on the offscreen
//                               platform in the benchmark), its site field,
//                               progress bar and list drawn as the run goes
//
// Prints "elapsed_ms entries replaced".
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/net_session.h"
#include "platform/files.h"
#include "tests/support/fakes.h"
#include "ui/program.h"
#include "ui/qt_event_loop.h"
#include "ui/qt_message_box.h"

namespace {

using namespace tarvolin;

// Times Verify all over the core's list as read; the result line or 1.
int TimeVerifyAll(core::MainCore& core, const std::function<bool()>& messages_shown) {
  const std::size_t count = core.Hosts().Count();
  std::vector<std::string> before;
  for (std::size_t i = 0; i < count; ++i) before.push_back(core.Hosts().At(i));

  const auto start = std::chrono::steady_clock::now();
  const bool ran = core.VerifyAll();
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

  std::size_t replaced = 0;
  for (std::size_t i = 0; i < count; ++i) replaced += core.Hosts().At(i) != before[i] ? 1 : 0;
  if (!ran || messages_shown()) {
    std::cerr << "bench_verify: the run did not complete\n";
    return 1;
  }
  std::printf("%.1f %zu %zu\n", ms, count, replaced);
  return 0;
}

int WithStandIns(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  testing::CoreFixture f;
  ui::QtEventLoop loop;
  platform::PosixFileSystem files;
  net::NetSession network(loop, f.messages);
  core::MainCore core(f.Controls(),
                      f.Services({.files = &files, .loop = &loop, .network = &network}));
  core.StartUp();
  f.options.selected = core::Option::kVerifyAll;
  return TimeVerifyAll(core, [&f] { return !f.messages.shown.empty(); });
}

int WithTheWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  ui::QtMessageBox::SetRecordingForTesting(true);
  platform::PosixFileSystem files;
  testing::FakePreferences preferences;
  testing::FakeSound sound;
  ui::Program program;
  net::NetSession network(program.Loop(), program.Messages());
  program.CreateCore(
      {.files = &files, .network = &network, .preferences = &preferences, .sound = &sound});
  program.Start();
  // The window is drawn and its list laid out before the run starts, as when
  // a user presses Go.
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  if (!program.Window().isVisible() || !ui::QtMessageBox::TakeShownForTesting().empty()) {
    std::cerr << "bench_verify: the window did not start\n";
    return 1;
  }
  return TimeVerifyAll(program.Core(),
                       [] { return !ui::QtMessageBox::TakeShownForTesting().empty(); });
}

}  // namespace

int main(int argc, char** argv) {
  const bool window = argc == 3 && std::string_view(argv[1]) == "--window";
  if (argc != 2 && !window) {
    std::cerr << "usage: bench_verify [--window] DIR (inside the test bed)\n";
    return 2;
  }
  const char* inside = std::getenv("NETBED_INSIDE");
  if (inside == nullptr || std::string_view(inside) != "1") {
    std::cerr << "bench_verify: runs only inside the test bed\n";
    return 2;
  }
  setenv("TARVOLIN_WINDOWS_DIR", argv[argc - 1], 1);
  return window ? WithTheWindow(argc, argv) : WithStandIns(argc, argv);
}
